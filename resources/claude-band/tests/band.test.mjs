// The band's rules, and the script as Claude Code runs it: events on stdin, the line on stdout.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, statSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { line, nextState, plain, sessionFile, trace, memberName } from "../scripts/band.mjs";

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
