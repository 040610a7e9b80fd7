// The band's rules, and the script as Claude Code runs it: events on stdin, the line on stdout.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, readFileSync, statSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { line, nextState, plain, sessionFile, trace, memberName, actorName } from "../scripts/band.mjs";

const script = join(dirname(fileURLToPath(import.meta.url)), "..", "scripts", "band.mjs");
const made = [];
const folder = (prefix) => {
  const path = mkdtempSync(join(tmpdir(), prefix));
  made.push(path);
  return path;
};
after(() => made.forEach((path) => rmSync(path, { recursive: true, force: true })));

test("traces name the tool's work in a few words", () => {
  const cases = [
    ["Read", { file_path: "/src/app/auth.ts" }, "reading auth.ts"],
    ["Edit", { file_path: "/a/b.cpp" }, "editing b.cpp"],
    ["Write", {}, "editing"],
    ["Bash", { command: "git diff --stat HEAD~1 -- src" }, "running git diff --stat"],
    ["Bash", { command: "   " }, "running a command"],
    ["Grep", { pattern: "x" }, "searching"],
    ["Task", {}, "handing off"],
    ["mcp__thing__do", {}, "mcp__thing__do"],
    [undefined, undefined, "working"],
  ];
  for (const [tool, input, expected] of cases) {
    assert.equal(trace(tool, input), expected, String(tool));
  }
});

test("outside text reaches the terminal without control characters and cut short", () => {
  assert.equal(plain("a\u001b[31mred\u0007\nline"), "a [31mred line");
  assert.equal(plain("\u202eevil"), "evil");
  assert.equal(plain("x".repeat(80), 10), "xxxxxxxxx…");
  assert.equal(plain("👍".repeat(5), 3), "👍👍…");
});

test("a session id is a file name only when it is a plain one", () => {
  assert.equal(sessionFile("/f", "abc-123_X"), "/f/abc-123_X.json");
  for (const bad of ["../x", "a/b", "", ".", "a b", 7, null, "x".repeat(129)]) {
    assert.equal(sessionFile("/f", bad), null, String(bad));
  }
});

test("the line shows the project, who is at work and the dot", () => {
  const now = 1_000_000;
  assert.equal(line(null, now), "Tarnwick ○");
  assert.equal(line({ repo: "my-app", trace: "reading auth.ts", working: true, at: now - 1000 }, now),
               "Tarnwick · my-app · Claude reading auth.ts ●");
  assert.equal(line({ repo: "my-app", trace: "reading auth.ts", member: "Wren", working: true, at: now }, now),
               "Tarnwick · my-app · Wren reading auth.ts ●");
  // A trace that went quiet is not shown as work.
  assert.equal(line({ repo: "my-app", trace: "reading auth.ts", working: true, at: now - 31_000 }, now),
               "Tarnwick · my-app ○");
});

test("events move the session's state", () => {
  const home = folder("band-home-");
  mkdirSync(join(home, ".claude", "agents"), { recursive: true });
  writeFileSync(join(home, ".claude", "agents", "security-reviewer.md"),
                "---\nname: security-reviewer\ntarnwick-name: \"Wren\"\n---\nBody\n");
  const project = join(home, "work", "my-app");
  mkdirSync(join(project, ".git"), { recursive: true });
  mkdirSync(join(project, "src"));
  let state = nextState(null, { hook_event_name: "SessionStart", cwd: join(project, "src") }, 1, home);
  assert.equal(state.repo, "my-app");
  state = nextState(state, { hook_event_name: "SubagentStart", agent_type: "security-reviewer" }, 2, home);
  assert.equal(state.member, "Wren");
  state = nextState(state, { hook_event_name: "PreToolUse", tool_name: "Read", tool_input: { file_path: "x/y.ts" } },
                    3, home);
  assert.deepEqual([state.trace, state.working], ["reading y.ts", true]);
  state = nextState(state, { hook_event_name: "Stop" }, 4, home);
  assert.deepEqual([state.trace, state.member, state.working], ["", null, false]);
  assert.equal(memberName("../../etc/passwd", home), null);
  assert.equal(memberName("someone-else", home), null);
});

// A home whose crew has one member of ours, and a project in it.
function crewHome() {
  const home = folder("band-crew-");
  mkdirSync(join(home, ".claude", "agents"), { recursive: true });
  writeFileSync(join(home, ".claude", "agents", "reviewer.md"),
                "---\nname: reviewer\ntarnwick-name: \"Wren\"\n---\nBody\n");
  mkdirSync(join(home, "project"));
  return home;
}

test("an event carrying an agent type is that subagent's, one without it the main thread's", () => {
  const home = crewHome();
  const bash = { hook_event_name: "PreToolUse", tool_name: "Bash", tool_input: { command: "wc -l notes.txt" } };
  const cases = [
    // [event, member shown, trace]
    [bash, null, "running wc -l notes.txt"],
    [{ ...bash, agent_type: "reviewer", agent_id: "a1" }, "Wren", "running wc -l notes.txt"],
    [{ ...bash, agent_type: "general-purpose", agent_id: "a2" }, "general-purpose", "running wc -l notes.txt"],
    [{ ...bash, agent_type: "plugin:some-agent" }, "plugin:some-agent", "running wc -l notes.txt"],
    [{ ...bash, agent_type: "x\u001b[2J".padEnd(40, "y") }, `x [2J${"y".repeat(18)}…`, "running wc -l notes.txt"],
    [{ ...bash, agent_type: "  " }, null, "running wc -l notes.txt"],
    [{ ...bash, agent_type: 7 }, null, "running wc -l notes.txt"],
    [{ hook_event_name: "SubagentStart", agent_type: "reviewer" }, "Wren", ""],
    [{ hook_event_name: "SubagentStart", agent_type: "Explore" }, "Explore", ""],
    [{ hook_event_name: "SubagentStop", agent_type: "reviewer" }, null, ""],
  ];
  // Every case follows a subagent at work, so a member left over from it would show.
  const before = { repo: "p", trace: "reading a.ts", member: "Someone", working: true, at: 1 };
  for (const [event, member, expectedTrace] of cases) {
    const state = nextState(before, event, 2, home);
    assert.deepEqual([state.member, state.trace], [member, expectedTrace], JSON.stringify(event));
  }
  assert.equal(actorName(null, home), null);
});

test("a trace reaches the terminal without control characters and cut short", () => {
  const state = nextState(null, { hook_event_name: "PreToolUse", tool_name: "Bash",
                                  tool_input: { command: "printf \u001b]0;title\u0007 \u001b[2J" } }, 1, "/nowhere");
  assert.equal(state.trace, "running printf ]0;title [2J");
  const long = nextState(null, { hook_event_name: "PreToolUse", tool_name: "Read",
                                 tool_input: { file_path: `/a/${"n".repeat(100)}.ts` } }, 1, "/nowhere");
  assert.equal(Array.from(long.trace).length, 60);
});

test("an agent definition that is not a regular file names no one and never holds the hook up", () => {
  const home = folder("band-odd-");
  const agents = join(home, ".claude", "agents");
  mkdirSync(join(agents, "folder.md"), { recursive: true });
  assert.equal(spawnSync("mkfifo", [join(agents, "piped.md")]).status, 0);
  assert.equal(memberName("folder", home), null);
  // Opening a pipe without a writer would wait for one.
  assert.equal(memberName("piped", home), null);
  // Only the head of a definition is read.
  writeFileSync(join(agents, "late.md"), `---\nname: late\n${"#".repeat(9000)}\ntarnwick-name: "Late"\n---\n`);
  assert.equal(memberName("late", home), null);
});

// The hook payloads Claude Code really sent in print mode (recorded by tools/agent-fixtures), replayed through the
// band as Claude Code would run it: only the events hooks.json registers, SessionEnd forgetting the session.
const agentLogs = process.env.TARNWICK_AGENT_LOGS;
const registered = Object.keys(JSON.parse(readFileSync(join(dirname(script), "..", "hooks", "hooks.json"),
                                                       "utf8")).hooks);

function replay(scenario, home) {
  const events = readFileSync(join(agentLogs, scenario, "hooks.jsonl"), "utf8").trim().split("\n")
    .map((text) => JSON.parse(text))
    .filter((event) => registered.includes(event.hook_event_name));
  let state = null;
  return events.map((event, step) => {
    const now = 1_000 * (step + 1);
    // The recorded project folder is the fixture's placeholder; the replay's is a real one of the same name.
    const cwd = typeof event.cwd === "string" ? event.cwd.replace(/^\/home\/user(?=\/|$)/, home) : event.cwd;
    const here = { ...event, cwd };
    state = event.hook_event_name === "SessionEnd" ? null : nextState(state, here, now, home);
    const who = event.agent_type ? `${event.hook_event_name}(${event.agent_type})` : event.hook_event_name;
    return [who, line(state, now)];
  });
}

const replays = [
  ["claude-tools", true, [
    ["SessionStart", "Tarnwick · project ○"],
    ["PreToolUse", "Tarnwick · project · Claude reading notes.txt ●"],
    ["Stop", "Tarnwick · project ○"],
    ["SessionEnd", "Tarnwick ○"],
  ]],
  ["claude-subagent", true, [
    ["SessionStart", "Tarnwick · project ○"],
    ["PreToolUse", "Tarnwick · project · Claude handing off ●"],
    ["SubagentStart(reviewer)", "Tarnwick · project ●"],
    ["PreToolUse(reviewer)", "Tarnwick · project · Wren running wc -l /home/user/project/notes.txt ●"],
    ["SubagentStop(reviewer)", "Tarnwick · project ●"],
    ["Stop", "Tarnwick · project ○"],
    ["SessionEnd", "Tarnwick ○"],
  ]],
  // In print mode the main thread's turn ends while the background reviewer is still at work.
  ["claude-background", true, [
    ["SessionStart", "Tarnwick · project ○"],
    ["PreToolUse", "Tarnwick · project · Claude handing off ●"],
    ["SubagentStart(reviewer)", "Tarnwick · project ●"],
    ["Stop", "Tarnwick · project ○"],
    ["PreToolUse(reviewer)", "Tarnwick · project · Wren running wc -l /home/user/project/notes.txt ●"],
    ["SubagentStop(reviewer)", "Tarnwick · project ●"],
    ["Stop", "Tarnwick · project ○"],
    ["SessionEnd", "Tarnwick ○"],
  ]],
  // Without the crew's definition the reviewer is shown by its agent type.
  ["claude-background", false, [
    ["SessionStart", "Tarnwick · project ○"],
    ["PreToolUse", "Tarnwick · project · Claude handing off ●"],
    ["SubagentStart(reviewer)", "Tarnwick · project ●"],
    ["Stop", "Tarnwick · project ○"],
    ["PreToolUse(reviewer)", "Tarnwick · project · reviewer running wc -l /home/user/project/notes.txt ●"],
    ["SubagentStop(reviewer)", "Tarnwick · project ●"],
    ["Stop", "Tarnwick · project ○"],
    ["SessionEnd", "Tarnwick ○"],
  ]],
];

test("the recorded hook payloads of real sessions show who is at work after each step",
     { skip: agentLogs ? false : "TARNWICK_AGENT_LOGS is not set: it names tests/usage/fixtures/agent-logs" }, () => {
  for (const [scenario, withCrew, expected] of replays) {
    const home = withCrew ? crewHome() : folder("band-nocrew-");
    mkdirSync(join(home, "project"), { recursive: true });
    assert.deepEqual(replay(scenario, home), expected, `${scenario}${withCrew ? "" : " without the crew"}`);
  }
});

test("the script records events privately and draws the line", () => {
  const runtime = folder("band-run-");
  const project = folder("band-project-");
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  const run = (verb, event) =>
    spawnSync(process.execPath, [script, verb], { input: JSON.stringify(event), env, encoding: "utf8" });
  const session = "s-1";
  let result = run("record", { session_id: session, hook_event_name: "PreToolUse", cwd: project, tool_name: "Bash",
                               tool_input: { command: "make test" } });
  assert.equal(result.status, 0);
  assert.equal(result.stdout, "");
  const own = readdirSync(runtime).find((name) => name.startsWith("tarnwick-band-"));
  assert.ok(own);
  assert.equal(statSync(join(runtime, own)).mode & 0o777, 0o700);
  assert.equal(statSync(join(runtime, own, `${session}.json`)).mode & 0o777, 0o600);
  result = run("line", { session_id: session, workspace: { current_dir: project } });
  assert.match(result.stdout, /^Tarnwick · band-project-\w+ · Claude running make test ●\n$/);
  // Bad input never fails the session's hook.
  result = spawnSync(process.execPath, [script, "record"], { input: "not json", env, encoding: "utf8" });
  assert.equal(result.status, 0);
  result = run("forget", { session_id: session });
  assert.equal(result.status, 0);
  result = run("line", { session_id: session, workspace: { current_dir: project } });
  assert.match(result.stdout, /^Tarnwick · band-project-\w+ ○\n$/);
});
