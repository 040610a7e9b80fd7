#!/usr/bin/env node
// Runs the agents' real command-line tools, offline, against the stand-in model server and keeps what they write
// (transcripts, rollouts, hook payloads) as test fixtures, with a manifest of the usage the server sent.
//
//   node tools/agent-fixtures/make-fixtures.mjs --clis /tmp/agent-clis [--out tests/usage/fixtures/agent-logs]
//                                               [--only name,name] [--keep]
//
// See README.md beside this file.
import { spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync,
         rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startStandIn } from "./stand-in.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const HOME_PLACEHOLDER = "/home/user";
const SESSION_ID = {
  "claude-tools": "11111111-1111-4111-8111-111111111111",
  "claude-subagent": "22222222-2222-4222-8222-222222222222",
  "claude-background": "33333333-3333-4333-8333-333333333333",
  "claude-fork-parent": "44444444-4444-4444-8444-444444444444",
  "claude-fork": "55555555-5555-4555-8555-555555555555",
  "claude-error": "66666666-6666-4666-8666-666666666666",
  "claude-fork-of-fork": "77777777-7777-4777-8777-777777777777",
  "claude-fork-compacted": "88888888-8888-4888-8888-888888888888",
};
const CLAUDE_MODEL = "claude-sonnet-4-5";

function options(argv) {
  const result = { clis: null, out: resolve(here, "..", "..", "tests", "usage", "fixtures", "agent-logs"),
                   only: null, keep: false };
  for (let index = 0; index < argv.length; index += 1) {
    const flag = argv[index];
    if (flag === "--clis") {
      result.clis = resolve(argv[++index]);
    } else if (flag === "--out") {
      result.out = resolve(argv[++index]);
    } else if (flag === "--only") {
      result.only = argv[++index].split(",");
    } else if (flag === "--keep") {
      result.keep = true;
    } else {
      throw new Error(`unknown option ${flag}`);
    }
  }
  if (!result.clis) {
    throw new Error("--clis <folder where `npm install --prefix` put the two CLIs> is needed");
  }
  return result;
}

function run(command, args, { env, cwd, input = "", timeoutMs = 180_000 }) {
  return new Promise((resolvePromise) => {
    const child = spawn(command, args, { env, cwd, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => child.kill("SIGTERM"), timeoutMs);
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolvePromise({ code, signal, stdout, stderr });
    });
    child.stdin.end(input);
  });
}

/** Every file under `folder`, as paths relative to it. */
function filesUnder(folder) {
  if (!existsSync(folder)) {
    return [];
  }
  return readdirSync(folder, { recursive: true })
    .map(String)
    .filter((name) => statSync(join(folder, name)).isFile())
    .sort();
}

/** Text with the throw-away home named by the fixed placeholder, also in Claude Code's dashed folder names. */
function placeholders(text, home) {
  const dashed = (path) => path.replace(/[^A-Za-z0-9]/g, "-");
  const whole = (path) => new RegExp(`${path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?![A-Za-z0-9_.])`, "g");
  return text.replace(whole(home), HOME_PLACEHOLDER).replace(whole(dashed(home)), dashed(HOME_PLACEHOLDER));
}

/**
 * A log line with the request shape Claude Code notes for itself (its own system prompt and tool schemas, some
 * 26 KB a session) left out: the scanners pass over these lines by their type, which stays, and the fixtures are
 * no place for another program's prompts. Every other line is kept as it was written.
 */
function withoutRequestShape(line) {
  if (!line.includes('"api-request-shape"')) {
    return line;
  }
  try {
    const value = JSON.parse(line);
    if (value && value.type === "api-request-shape" && value.shape !== undefined) {
      value.shape = { elided: "the request shape Claude Code sent, left out of the fixture" };
      return JSON.stringify(value);
    }
  } catch {
    // Not JSON: kept as it is.
  }
  return line;
}

function keep(source, target, home) {
  target = placeholders(target, home);
  mkdirSync(dirname(target), { recursive: true });
  let text = placeholders(readFileSync(source, "utf8"), home);
  if (target.endsWith(".jsonl")) {
    text = text.split("\n").map(withoutRequestShape).join("\n");
  }
  writeFileSync(target, text);
}

/** A throw-away home with a small project in it, and the environment that keeps a CLI inside it and offline. */
function throwAwayHome() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "agent-fixtures-")));
  const home = join(root, "h");
  const project = join(home, "project");
  mkdirSync(project, { recursive: true });
  writeFileSync(join(project, "notes.txt"), "The fixture project's notes: three lines.\nsecond\nthird\n");
  const env = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    TERM: "dumb",
    HOME: home,
    USER: "user",
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local", "state"),
    // Inside the home, so what a CLI notes of them falls under the placeholder too.
    XDG_RUNTIME_DIR: join(home, ".run"),
    TMPDIR: join(home, ".tmp"),
    // Anything not for the stand-in goes to a closed port.
    HTTP_PROXY: "http://127.0.0.1:9",
    HTTPS_PROXY: "http://127.0.0.1:9",
    NO_PROXY: "127.0.0.1,localhost",
    no_proxy: "127.0.0.1,localhost",
  };
  for (const folder of [env.XDG_RUNTIME_DIR, env.TMPDIR]) {
    mkdirSync(folder, { recursive: true, mode: 0o700 });
  }
  return { root, home, project, env, port: 0 };
}

// --- Claude Code --------------------------------------------------------------------------------------------------

function claudeEnv(box) {
  return {
    ...box.env,
    ANTHROPIC_BASE_URL: `http://127.0.0.1:${box.port}`,
    ANTHROPIC_API_KEY: "sk-ant-fixture-0000",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_TELEMETRY: "1",
    DISABLE_ERROR_REPORTING: "1",
    DISABLE_AUTOUPDATER: "1",
    DISABLE_BUG_COMMAND: "1",
    CLAUDE_CODE_ENABLE_TELEMETRY: "0",
  };
}

/** ~/.claude: hooks that record every payload, and a crew agent of ours. */
function claudeHome(box) {
  const claude = join(box.home, ".claude");
  mkdirSync(join(claude, "agents"), { recursive: true });
  // The recorder is copied into the home, so the command Claude Code writes down names only the placeholder.
  const hooksFile = join(box.home, "hooks.jsonl");
  const recorder = join(claude, "record-hook.mjs");
  cpSync(join(here, "record-hook.mjs"), recorder);
  const command = `node "${recorder}" "${hooksFile}"`;
  const hook = [{ hooks: [{ type: "command", command, timeout: 10 }] }];
  const withMatcher = [{ matcher: "*", hooks: hook[0].hooks }];
  const hooks = { SessionStart: hook, PreToolUse: withMatcher, PostToolUse: withMatcher, SubagentStart: hook,
                  SubagentStop: hook, Stop: hook, SessionEnd: hook };
  writeFileSync(join(claude, "settings.json"), JSON.stringify({ hooks }, null, 2));
  writeFileSync(join(claude, "agents", "reviewer.md"),
                "---\nname: reviewer\ndescription: Reviews a file and reports.\ntools: Read, Bash\n" +
                  "tarnwick-name: \"Wren\"\n---\nYou review files.\n");
  return { hooksFile };
}

function claudeUsage(input, output, cacheRead, cacheCreation) {
  return { input_tokens: input, cache_creation_input_tokens: cacheCreation, cache_read_input_tokens: cacheRead,
           output_tokens: output };
}

function text(value) {
  return { type: "text", text: value };
}

function toolUse(id, name, input) {
  return { type: "tool_use", id, name, input };
}

function claudeReply(id, content, usage) {
  const toolCall = content.some((block) => block.type === "tool_use");
  return { id, content, usage, stop_reason: toolCall ? "tool_use" : "end_turn" };
}

/**
 * A request that fails: a 400, or a 529 (overloaded, which the CLI would retry but for CLAUDE_CODE_MAX_RETRIES=0).
 * In its place the CLI writes an error answer of its own.
 */
function failedRequest(status = 400) {
  const error = status === 529 ? { type: "overloaded_error", message: "The fixture's server is overloaded." }
                               : { type: "invalid_request_error", message: "The fixture's request fails here." };
  return { id: `failed_${status}`, status, error: { type: "error", error } };
}

/** The scripted conversations of the Claude Code scenarios, for a project folder. */
function claudeScripts(project) {
  const notes = join(project, "notes.txt");
  const missing = join(project, "plan.txt");
  const finalReply = (prefix, base) => (index) =>
    claudeReply(`msg_${prefix}_${String(index + 1).padStart(2, "0")}`, [text("All done.")],
                claudeUsage(base + index, 5, 2000, 0));
  return {
    // A reply of text and a tool call, the tool's result, then a closing reply.
    "claude-tools": {
      replies: [
        claudeReply("msg_fx_tools_01", [text("I'll read the notes."), toolUse("toolu_fx_tools_01", "Read",
                                                                                { file_path: notes })],
                    claudeUsage(1234, 30, 2000, 300)),
        claudeReply("msg_fx_tools_02", [text("The notes have three lines.")], claudeUsage(1250, 12, 2300, 40)),
      ],
      after: finalReply("fx_tools_extra", 1300),
    },
    // The main thread hands off to our reviewer in the foreground, then closes.
    "claude-subagent": {
      replies: [
        claudeReply("msg_fx_parent_01", [text("Handing this to the reviewer."), toolUse(
                      "toolu_fx_parent_01", "Agent",
                      { description: "Review the notes", subagent_type: "reviewer", run_in_background: false,
                        prompt: "[fixture:claude-sub] Review notes.txt and say how many lines it has." })],
                    claudeUsage(2100, 40, 3000, 500)),
        claudeReply("msg_fx_parent_02", [text("The reviewer counted three lines.")], claudeUsage(2200, 15, 3500, 60)),
      ],
      after: finalReply("fx_parent_extra", 2300),
    },
    "claude-sub": {
      replies: [
        claudeReply("msg_fx_sub_01", [text("Reading the notes."), toolUse("toolu_fx_sub_01", "Bash",
                                                                         { command: `wc -l ${notes}`,
                                                                           description: "Count lines" })],
                    claudeUsage(1234, 21, 2000, 300)),
        claudeReply("msg_fx_sub_02", [text("notes.txt has three lines.")], claudeUsage(1234, 9, 2000, 0)),
      ],
      after: finalReply("fx_sub_extra", 1400),
    },
    // The same hand-off in the background: the main thread's turn ends while the reviewer works.
    "claude-background": {
      replies: [
        claudeReply("msg_fx_bgparent_01", [text("Starting the reviewer in the background."), toolUse(
                      "toolu_fx_bgparent_01", "Agent",
                      { description: "Review the notes", subagent_type: "reviewer", run_in_background: true,
                        prompt: "[fixture:claude-bgsub] Review notes.txt and say how many lines it has." })],
                    claudeUsage(3100, 35, 4000, 700)),
        claudeReply("msg_fx_bgparent_02", [text("The reviewer is at work.")], claudeUsage(3200, 9, 4700, 80)),
      ],
      after: finalReply("fx_bgparent_extra", 3300),
    },
    // A session of two prompts in plan mode (the first reads a file that is not there: an errored tool result), then
    // forks of it: every fork's request still opens with the parent's first prompt, so the replies go on in order.
    "claude-fork-parent": {
      replies: [
        claudeReply("msg_fx_forkparent_01", [text("I'll read the plan."), toolUse("toolu_fx_forkparent_01", "Read",
                                                                                    { file_path: missing })],
                    claudeUsage(1234, 30, 2000, 300)),
        claudeReply("msg_fx_forkparent_02", [text("There is no plan file yet.")], claudeUsage(1250, 12, 2300, 40)),
        claudeReply("msg_fx_forkparent_03", [text("The plan: count the lines.")], claudeUsage(1320, 14, 2400, 50)),
        claudeReply("msg_fx_fork_01", [text("The notes have seven words.")], claudeUsage(1442, 11, 4300, 64)),
        claudeReply("msg_fx_forkfork_01", [text("Still seven words.")], claudeUsage(1510, 6, 4400, 70)),
      ],
      after: (index) => claudeReply(`msg_fx_forkafter_${String(index + 1).padStart(2, "0")}`, [text("Done.")],
                                    claudeUsage(1600 + index, 4, 800, 90)),
      summary: "[fixture:claude-fork-compacted] The user asked for the plan and the notes' words; all answered.",
    },
    // What a fork compacted by /compact goes on with: its turns open with the summary, not the first prompt.
    "claude-fork-compacted": {
      replies: [],
      after: (index) => claudeReply(`msg_fx_forkcompacted_${String(index + 1).padStart(2, "0")}`,
                                    [text("Seven words, still.")], claudeUsage(980 + index, 5, 1200, 30)),
    },
    // The hand-off of claude-subagent, whose reviewer's second request and the main thread's closing one fail.
    "claude-error": {
      replies: [
        claudeReply("msg_fx_errparent_01", [text("Handing this to the reviewer."), toolUse(
                      "toolu_fx_errparent_01", "Agent",
                      { description: "Review the notes", subagent_type: "reviewer", run_in_background: false,
                        prompt: "[fixture:claude-errsub] Review notes.txt and say how many lines it has." })],
                    claudeUsage(2100, 40, 3000, 500)),
        failedRequest(529),
      ],
      after: () => failedRequest(529),
    },
    "claude-errsub": {
      replies: [
        claudeReply("msg_fx_errsub_01", [text("Reading the notes."), toolUse("toolu_fx_errsub_01", "Bash",
                                                                            { command: `wc -l ${notes}`,
                                                                              description: "Count lines" })],
                    claudeUsage(1234, 21, 2000, 300)),
        failedRequest(400),
      ],
      after: () => failedRequest(400),
    },
    // The reviewer's first answer is held back until the main thread's turn is over, as happens in print mode.
    "claude-bgsub": {
      replies: [
        { ...claudeReply("msg_fx_bgsub_01", [text("Counting lines."), toolUse("toolu_fx_bgsub_01", "Bash",
                                                                            { command: `wc -l ${notes}`,
                                                                              description: "Count lines" })],
                         claudeUsage(1500, 22, 2500, 350)),
          delay_ms: 3000 },
        claudeReply("msg_fx_bgsub_02", [text("Three lines.")], claudeUsage(1500, 7, 2850, 0)),
      ],
      after: finalReply("fx_bgsub_extra", 1600),
    },
  };
}

const CLAUDE_SCENARIOS = [
  { name: "claude-tools", prompt: "[fixture:claude-tools] Read notes.txt and tell me how many lines it has.",
    tools: "Read", conversations: ["claude-tools"] },
  { name: "claude-subagent", prompt: "[fixture:claude-subagent] Ask the reviewer to count the lines of notes.txt.",
    tools: "Read,Bash,Agent", conversations: ["claude-subagent", "claude-sub"] },
  { name: "claude-background",
    prompt: "[fixture:claude-background] Ask the reviewer, in the background, to count the lines of notes.txt.",
    tools: "Read,Bash,Agent", conversations: ["claude-background", "claude-bgsub"] },
  // Forks as `claude --resume <id> --fork-session` makes them: of a session of two prompts in plan mode whose first
  // tool call fails, of that fork, and of the fork once /compact has compacted it. Each step's replies are its
  // session's own; the fork's copies of its parent's lines are not.
  { name: "claude-fork", tools: "Read", conversations: ["claude-fork-parent"],
    steps: [
      { session: "claude-fork-parent", mode: "plan",
        prompt: "[fixture:claude-fork-parent] Read plan.txt and tell me the plan." },
      { session: "claude-fork-parent", resume: true, mode: "plan", prompt: "Then make a plan of your own." },
      { session: "claude-fork", from: "claude-fork-parent", prompt: "Fork it." },
      { session: "claude-fork-of-fork", from: "claude-fork", prompt: "Fork the fork." },
      { session: "claude-fork", resume: true, prompt: "/compact", slashCommands: true },
      { session: "claude-fork-compacted", from: "claude-fork", prompt: "Fork it once more." },
    ] },
  { name: "claude-error", prompt: "[fixture:claude-error] Ask the reviewer to count the lines of notes.txt.",
    tools: "Read,Bash,Agent", conversations: ["claude-error", "claude-errsub"], exitCode: 1, model: CLAUDE_MODEL,
    env: { CLAUDE_CODE_MAX_RETRIES: "0" } },
];

const sum = (replies, field) => replies.reduce((total, reply) => total + (reply.usage?.[field] ?? 0), 0);

/**
 * What the server sent in one conversation, where the CLI wrote it down, and its totals counting each reply once.
 * Failed requests are no replies; a forked session's copies of its parent's lines (their requestSessionId naming
 * another session) are the parent's.
 */
function claudeConversation(sent, target, onlyFile = null) {
  const replies = sent.filter((reply) => !reply.status);
  const lines = new Map();
  let transcript = null;
  const logs = filesUnder(target).filter((name) => name.endsWith(".jsonl") && name.startsWith("projects/") &&
                                                  (!onlyFile || name.endsWith(`/${onlyFile}`)));
  for (const file of logs) {
    for (const text of readFileSync(join(target, file), "utf8").split("\n")) {
      const line = text.includes('"type":"assistant"') ? JSON.parse(text) : null;
      const copied = line?.requestSessionId !== undefined && line.requestSessionId !== line.sessionId;
      const id = line && !copied ? line.message?.id : null;
      if (id && replies.some((reply) => reply.id === id)) {
        transcript = file;
        lines.set(id, (lines.get(id) ?? 0) + 1);
      }
    }
  }
  return {
    transcript,
    replies: replies.map((reply) => ({
      id: reply.id,
      blocks: reply.content.map((block) => (block.type === "tool_use" ? `tool_use:${block.name}` : block.type)),
      transcript_lines: lines.get(reply.id) ?? 0,
      usage: reply.usage,
    })),
    totals: { messages: replies.length, input_tokens: sum(replies, "input_tokens"),
              output_tokens: sum(replies, "output_tokens"),
              cache_read_input_tokens: sum(replies, "cache_read_input_tokens"),
              cache_creation_input_tokens: sum(replies, "cache_creation_input_tokens") },
  };
}

/**
 * The steps of a forking scenario, run one after the other in one home: each a prompt to a new session, to one
 * resumed (`resume`), or to a fork of another (`from`). What each session was sent, typed and told to do is noted
 * for its manifest.
 */
async function runClaudeSteps(scenario, cli, box, server, common) {
  const sessions = {};
  let result = { code: 0 };
  for (const step of scenario.steps) {
    const id = SESSION_ID[step.session];
    const args = ["-p", step.prompt];
    if (step.from) {
      args.push("--resume", SESSION_ID[step.from], "--fork-session", "--session-id", id);
    } else if (step.resume) {
      args.push("--resume", id);
    } else {
      args.push("--session-id", id);
    }
    args.push("--permission-mode", step.mode ?? "default");
    args.push(...(step.slashCommands ? common.filter((arg) => arg !== "--disable-slash-commands") : common));
    const conversations = ["claude-fork-parent", "claude-fork-compacted"];
    const before = conversations.map((name) => server.sent(name).length);
    const began = new Date().toISOString();
    result = await run(cli, args, { env: claudeEnv(box), cwd: box.project });
    const ended = new Date().toISOString();
    const session = (sessions[step.session] ??= { session_id: id, prompts: [], plan_mode_prompts: 0, sent: [],
                                                  began_at: began, forked_from: step.from ?? null });
    session.ended_at = ended;
    if (!step.slashCommands) {
      session.prompts.push(step.prompt);
      session.plan_mode_prompts += step.mode === "plan" ? 1 : 0;
    }
    conversations.forEach((name, index) => session.sent.push(...server.sent(name).slice(before[index])));
    if (result.code !== 0) {
      break;
    }
  }
  return { result, sessions };
}

async function runClaude(scenario, cli, out, versions) {
  // The scripts name the project's real path, so the home comes first and the server learns its port after.
  const box = throwAwayHome();
  const server = await startStandIn(claudeScripts(box.project));
  box.port = server.port;
  const { hooksFile } = claudeHome(box);
  const common = ["--output-format", "json", "--model", CLAUDE_MODEL, "--tools", scenario.tools, "--allowedTools",
                  "Read", "Bash(wc:*)", "Agent", "--system-prompt", "You are a fixture session.",
                  "--system-prompt-snapshot", "off", "--disable-slash-commands"];
  let result;
  let sessions = null;
  if (scenario.steps) {
    ({ result, sessions } = await runClaudeSteps(scenario, cli, box, server, common));
  } else {
    const env = { ...claudeEnv(box), ...(scenario.env ?? {}) };
    result = await run(cli, ["-p", scenario.prompt, "--session-id", SESSION_ID[scenario.name], ...common],
                       { env, cwd: box.project });
  }
  await server.close();
  const target = join(out, scenario.name);
  rmSync(target, { recursive: true, force: true });
  const projects = join(box.home, ".claude", "projects");
  for (const file of filesUnder(projects)) {
    keep(join(projects, file), join(target, "projects", file), box.home);
  }
  if (existsSync(hooksFile)) {
    keep(hooksFile, join(target, "hooks.jsonl"), box.home);
  }
  let conversations;
  if (sessions) {
    conversations = Object.fromEntries(Object.entries(sessions).map(([name, session]) => {
      const { sent, prompts, plan_mode_prompts: planModePrompts, ...rest } = session;
      const conversation = claudeConversation(sent, target, `${session.session_id}.jsonl`);
      const toolErrors = sent.filter((reply) => reply.content?.some((block) => block.type === "tool_use" &&
                                                                    block.input?.file_path?.endsWith("plan.txt")));
      return [name, { ...rest, ...conversation, first_prompt: prompts[0], plan_mode_turns: planModePrompts,
                      tool_errors: toolErrors.length }];
    }));
  } else {
    conversations = Object.fromEntries(
      scenario.conversations.map((name) => [name, claudeConversation(server.sent(name), target)]));
  }
  const forks = sessions ? Object.values(sessions).filter((session) => session.forked_from) : [];
  const manifest = {
    cli: "claude", version: versions.claude, made_by: "tools/agent-fixtures/make-fixtures.mjs", hand_written: false,
    scenario: scenario.name, prompt: scenario.prompt ?? scenario.steps.find((step) => step.from).prompt,
    session_id: SESSION_ID[scenario.name],
    ...(forks.length ? { parent_session_id: SESSION_ID[scenario.steps.find((step) => step.from).from] } : {}),
    ...(scenario.model ? { model: scenario.model } : {}),
    exit_code: result.code, conversations, side_requests: server.side(), files: filesUnder(target),
  };
  writeFileSync(join(target, "expected.json"), placeholders(JSON.stringify(manifest, null, 2) + "\n", box.home));
  return { box, result, server };
}

// --- Codex --------------------------------------------------------------------------------------------------------

/** $CODEX_HOME/config.toml: the stand-in as the one model provider, nothing sent elsewhere. */
function codexHome(box) {
  const codexHomeFolder = join(box.home, ".codex");
  mkdirSync(codexHomeFolder, { recursive: true });
  // Short instructions keep the rollout's first line small, as --system-prompt does for Claude Code.
  const instructions = join(codexHomeFolder, "instructions.md");
  writeFileSync(instructions, "You are a fixture session.\n");
  writeFileSync(join(codexHomeFolder, "config.toml"), [
    'model = "fixture-model"',
    `model_instructions_file = "${instructions}"`,
    'model_provider = "standin"',
    'approval_policy = "never"',
    'sandbox_mode = "danger-full-access"',
    "check_for_update_on_startup = false",
    "",
    "[model_providers.standin]",
    'name = "Stand-in"',
    `base_url = "http://127.0.0.1:${box.port}/v1"`,
    'env_key = "STANDIN_API_KEY"',
    'wire_api = "responses"',
    "request_max_retries = 0",
    "stream_max_retries = 0",
    "",
    "[analytics]",
    "enabled = false",
    "",
    "[feedback]",
    "enabled = false",
    "",
    "[otel]",
    'exporter = "none"',
    "",
    "[features]",
    "plugins = false",
    "remote_plugin = false",
    "apps = false",
    "daemon_auto_start = false",
    "daemon_updates = false",
    "in_app_updates = false",
    "",
  ].join("\n"));
  return codexHomeFolder;
}

function codexUsage(input, cached, output, reasoning) {
  return { input_tokens: input, cached_tokens: cached, output_tokens: output, reasoning_tokens: reasoning };
}

function limits(primaryUsed, secondaryUsed) {
  return {
    primary: { used_percent: primaryUsed, window_minutes: 300, resets_at: 1893456000 },
    secondary: { used_percent: secondaryUsed, window_minutes: 10080, resets_at: 1894000000 },
  };
}

function codexScripts() {
  return {
    "codex-tools": {
      replies: [
        { id: "resp_fx_codex_01", usage: codexUsage(4321, 1024, 45, 0), rate_limits: limits(12.5, 3),
          output: [{ type: "function_call", id: "fc_fx_codex_01", call_id: "call_fx_codex_01",
                     name: "exec_command", arguments: JSON.stringify({ cmd: "wc -l notes.txt" }) }] },
        { id: "resp_fx_codex_02", usage: codexUsage(4400, 4096, 20, 0), rate_limits: limits(13, 3.5),
          output: [{ type: "message", id: "msg_fx_codex_02", role: "assistant", status: "completed",
                     content: [{ type: "output_text", text: "notes.txt has three lines.", annotations: [] }] }] },
      ],
    },
    // A session of two model calls, then `codex exec fork` of it with one more turn.
    "codex-fork-parent": {
      replies: [
        { id: "resp_fx_forkparent_01", usage: codexUsage(4321, 1024, 45, 0), rate_limits: limits(20, 5),
          output: [{ type: "function_call", id: "fc_fx_forkparent_01", call_id: "call_fx_forkparent_01",
                     name: "exec_command", arguments: JSON.stringify({ cmd: "wc -l notes.txt" }) }] },
        { id: "resp_fx_forkparent_02", usage: codexUsage(4400, 4096, 20, 0), rate_limits: limits(21, 5.5),
          output: [{ type: "message", id: "msg_fx_forkparent_02", role: "assistant", status: "completed",
                     content: [{ type: "output_text", text: "notes.txt has three lines.", annotations: [] }] }] },
        { id: "resp_fx_codexfork_01", usage: codexUsage(9050, 8192, 33, 0), rate_limits: limits(23, 6),
          output: [{ type: "message", id: "msg_fx_codexfork_01", role: "assistant", status: "completed",
                     content: [{ type: "output_text", text: "The notes have seven words.", annotations: [] }] }] },
      ],
    },
    "codex-429": {
      replies: [
        { status: 429, id: "429", rate_limits: limits(100, 40),
          error: { error: { type: "usage_limit_reached", message: "The usage limit has been reached",
                            plan_type: "plus", resets_at: 1893456000, resets_in_seconds: 3600 } } },
      ],
      after: () => ({ status: 429, id: "429-again", rate_limits: limits(100, 40),
                      error: { error: { type: "usage_limit_reached", message: "The usage limit has been reached",
                                        plan_type: "plus", resets_at: 1893456000, resets_in_seconds: 3600 } } }),
    },
  };
}

const CODEX_SCENARIOS = [
  { name: "codex-tools", prompt: "[fixture:codex-tools] How many lines has notes.txt?" },
  // Codex gives up on the turn and exits with 1 after a usage-limit answer.
  { name: "codex-429", prompt: "[fixture:codex-429] Say hello.", exitCode: 1 },
  // `codex exec fork <parent> <prompt>`: the parent's replies are its first two, the fork's the third.
  { name: "codex-fork", script: "codex-fork-parent", prompt: "[fixture:codex-fork-parent] How many lines has notes.txt?",
    fork: { prompt: "And how many words?", replies: 2 } },
];

/** The session id of the one rollout under `sessions` (its file name ends with it). */
function rolloutSessionId(sessions) {
  const rollouts = filesUnder(sessions).filter((name) => name.endsWith(".jsonl"));
  const match = rollouts.length === 1 ? /([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\.jsonl$/.exec(rollouts[0])
                                      : null;
  return match ? { id: match[1], file: rollouts[0] } : null;
}

const codexTotals = (replies) => ({ input_tokens: sum(replies, "input_tokens"),
                                    cached_tokens: sum(replies, "cached_tokens"),
                                    output_tokens: sum(replies, "output_tokens"),
                                    reasoning_tokens: sum(replies, "reasoning_tokens") });

async function runCodex(scenario, cli, out, versions) {
  const box = throwAwayHome();
  const server = await startStandIn(codexScripts());
  box.port = server.port;
  const codexHomeFolder = codexHome(box);
  const env = { ...box.env, CODEX_HOME: codexHomeFolder, STANDIN_API_KEY: "sk-fixture-0000",
                OPENAI_API_KEY: "", RUST_LOG: "warn" };
  const flags = ["--skip-git-repo-check", "--dangerously-bypass-approvals-and-sandbox"];
  let result = await run(cli, ["exec", ...flags, scenario.prompt], { env, cwd: box.project });
  const sessions = join(codexHomeFolder, "sessions");
  let rollouts = null;
  if (scenario.fork && result.code === 0) {
    const parent = rolloutSessionId(sessions);
    if (!parent) {
      throw new Error(`${scenario.name}: no single rollout to fork`);
    }
    result = await run(cli, ["exec", ...flags, "fork", parent.id, scenario.fork.prompt], { env, cwd: box.project });
    const fork = filesUnder(sessions).find((name) => name.endsWith(".jsonl") && name !== parent.file);
    const sent = server.sent(scenario.script);
    rollouts = {
      parent: { session_id: parent.id, file: `sessions/${parent.file}`,
                replies: sent.slice(0, scenario.fork.replies).map((reply) => reply.id),
                totals: codexTotals(sent.slice(0, scenario.fork.replies)) },
      fork: { session_id: fork ? /([0-9a-f-]{36})\.jsonl$/.exec(fork)?.[1] ?? null : null,
              file: fork ? `sessions/${fork}` : null,
              replies: sent.slice(scenario.fork.replies).map((reply) => reply.id),
              totals: codexTotals(sent.slice(scenario.fork.replies)) },
    };
  }
  await server.close();
  const target = join(out, scenario.name);
  rmSync(target, { recursive: true, force: true });
  for (const file of filesUnder(sessions)) {
    keep(join(sessions, file), join(target, "sessions", file), box.home);
  }
  const replies = server.sent(scenario.script ?? scenario.name);
  const manifest = {
    cli: "codex", version: versions.codex, made_by: "tools/agent-fixtures/make-fixtures.mjs", hand_written: false,
    scenario: scenario.name, prompt: scenario.fork?.prompt ?? scenario.prompt,
    ...(rollouts ? { parent_session_id: rollouts.parent.session_id, session_id: rollouts.fork.session_id, rollouts }
                 : {}),
    exit_code: result.code,
    replies: replies.map((reply) => ({ id: reply.id, http_status: reply.status ?? 200, usage: reply.usage ?? null,
                                       rate_limits: reply.rate_limits })),
    totals: codexTotals(replies),
    side_requests: server.side(),
    files: filesUnder(target),
  };
  writeFileSync(join(target, "expected.json"), placeholders(JSON.stringify(manifest, null, 2) + "\n", box.home));
  return { box, result, server };
}

// --- Main ---------------------------------------------------------------------------------------------------------

async function main() {
  const settings = options(process.argv.slice(2));
  const bin = join(settings.clis, "node_modules", ".bin");
  const clis = { claude: join(bin, "claude"), codex: join(bin, "codex") };
  const versions = {};
  const asked = throwAwayHome();
  for (const [name, cli] of Object.entries(clis)) {
    const env = { ...asked.env, CODEX_HOME: join(asked.home, ".codex") };
    mkdirSync(env.CODEX_HOME, { recursive: true });
    versions[name] = (await run(cli, ["--version"], { env })).stdout.trim();
  }
  rmSync(asked.root, { recursive: true, force: true });
  mkdirSync(settings.out, { recursive: true });
  const wanted = (name) => !settings.only || settings.only.includes(name);
  const runs = [];
  for (const scenario of CLAUDE_SCENARIOS.filter((item) => wanted(item.name))) {
    runs.push([scenario, await runClaude(scenario, clis.claude, settings.out, versions)]);
  }
  for (const scenario of CODEX_SCENARIOS.filter((item) => wanted(item.name))) {
    runs.push([scenario, await runCodex(scenario, clis.codex, settings.out, versions)]);
  }
  let failed = false;
  for (const [scenario, { box, result, server }] of runs) {
    writeFileSync(join(box.root, "requests.json"), JSON.stringify(server.requests, null, 2));
    console.log(`${scenario.name}: exit ${result.code}${result.signal ? ` (${result.signal})` : ""}, ` +
                `${server.requests.length} requests, ${server.side()} side requests`);
    if (result.code !== (scenario.exitCode ?? 0)) {
      failed = true;
      console.log(result.stdout.slice(-2000));
      console.log(result.stderr.slice(-2000));
    }
    if (settings.keep) {
      console.log(`  kept ${box.root} (requests.json holds what the server was asked)`);
    } else {
      rmSync(box.root, { recursive: true, force: true });
    }
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.error(error.message ?? error);
  process.exit(1);
});
