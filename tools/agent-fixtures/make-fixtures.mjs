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

/** A request that fails (not one the CLI retries): in its place the CLI writes an error answer of its own. */
function failedRequest() {
  return { id: "failed", status: 400, error: { type: "error", error: { type: "invalid_request_error",
                                                                       message: "The fixture's request fails here." } } };
}

/** The scripted conversations of the Claude Code scenarios, for a project folder. */
function claudeScripts(project) {
  const notes = join(project, "notes.txt");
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
    // A finished session, then a fork of it with one more prompt: the fork's request still opens with the parent's
    // first prompt, so its reply is this conversation's third.
    "claude-fork-parent": {
      replies: [
        claudeReply("msg_fx_forkparent_01", [text("I'll read the notes."), toolUse("toolu_fx_forkparent_01", "Read",
                                                                                     { file_path: notes })],
                    claudeUsage(1234, 30, 2000, 300)),
        claudeReply("msg_fx_forkparent_02", [text("The notes have three lines.")], claudeUsage(1250, 12, 2300, 40)),
        claudeReply("msg_fx_fork_01", [text("The notes have seven words.")], claudeUsage(1442, 11, 4300, 64)),
      ],
      after: finalReply("fx_fork_extra", 1500),
    },
    // The hand-off of claude-subagent, whose reviewer's second request and the main thread's closing one fail.
    "claude-error": {
      replies: [
        claudeReply("msg_fx_errparent_01", [text("Handing this to the reviewer."), toolUse(
                      "toolu_fx_errparent_01", "Agent",
                      { description: "Review the notes", subagent_type: "reviewer", run_in_background: false,
                        prompt: "[fixture:claude-errsub] Review notes.txt and say how many lines it has." })],
                    claudeUsage(2100, 40, 3000, 500)),
        failedRequest(),
      ],
      after: failedRequest,
    },
    "claude-errsub": {
      replies: [
        claudeReply("msg_fx_errsub_01", [text("Reading the notes."), toolUse("toolu_fx_errsub_01", "Bash",
                                                                            { command: `wc -l ${notes}`,
                                                                              description: "Count lines" })],
                    claudeUsage(1234, 21, 2000, 300)),
        failedRequest(),
      ],
      after: failedRequest,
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
  // `claude --resume <parent> --fork-session`: the parent's replies are its first two, the fork's the rest.
  { name: "claude-fork", sessionOf: "claude-fork-parent",
    prompt: "[fixture:claude-fork-parent] Read notes.txt and tell me how many lines it has.", tools: "Read",
    conversations: ["claude-fork-parent", "claude-fork"],
    fork: { prompt: "[fixture:claude-fork] Now say how many words the notes have." },
    sent: (server, name) => (name === "claude-fork" ? server.sent("claude-fork-parent").slice(2)
                                                    : server.sent("claude-fork-parent").slice(0, 2)) },
  { name: "claude-error", prompt: "[fixture:claude-error] Ask the reviewer to count the lines of notes.txt.",
    tools: "Read,Bash,Agent", conversations: ["claude-error", "claude-errsub"], exitCode: 1, model: CLAUDE_MODEL },
];

const sum = (replies, field) => replies.reduce((total, reply) => total + (reply.usage?.[field] ?? 0), 0);

/**
 * What the server sent in one conversation, where the CLI wrote it down, and its totals counting each reply once.
 * Failed requests are no replies; a forked session's copies of its parent's lines (their requestSessionId naming
 * another session) are the parent's.
 */
function claudeConversation(sent, target) {
  const replies = sent.filter((reply) => !reply.status);
  const lines = new Map();
  let transcript = null;
  for (const file of filesUnder(target).filter((name) => name.endsWith(".jsonl") && name.startsWith("projects/"))) {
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

async function runClaude(scenario, cli, out, versions) {
  // The scripts name the project's real path, so the home comes first and the server learns its port after.
  const box = throwAwayHome();
  const server = await startStandIn(claudeScripts(box.project));
  box.port = server.port;
  const { hooksFile } = claudeHome(box);
  const session = SESSION_ID[scenario.sessionOf ?? scenario.name];
  const common = ["--output-format", "json", "--model", CLAUDE_MODEL, "--tools", scenario.tools, "--allowedTools",
                  "Read", "Bash(wc:*)", "Agent", "--system-prompt", "You are a fixture session.",
                  "--system-prompt-snapshot", "off", "--disable-slash-commands"];
  const args = ["-p", scenario.prompt, "--session-id", session, ...common];
  let result = await run(cli, args, { env: claudeEnv(box), cwd: box.project });
  if (scenario.fork && result.code === 0) {
    result = await run(cli, ["-p", scenario.fork.prompt, "--resume", session, "--fork-session", "--session-id",
                             SESSION_ID[scenario.name], ...common], { env: claudeEnv(box), cwd: box.project });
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
  const sent = scenario.sent ?? ((standIn, name) => standIn.sent(name));
  const conversations = Object.fromEntries(
    scenario.conversations.map((name) => [name, claudeConversation(sent(server, name), target)]));
  if (scenario.fork) {
    conversations[scenario.sessionOf].session_id = session;
    conversations[scenario.name].session_id = SESSION_ID[scenario.name];
  }
  const manifest = {
    cli: "claude", version: versions.claude, made_by: "tools/agent-fixtures/make-fixtures.mjs", hand_written: false,
    scenario: scenario.name, prompt: scenario.fork?.prompt ?? scenario.prompt, session_id: SESSION_ID[scenario.name],
    ...(scenario.fork ? { parent_session_id: session } : {}), ...(scenario.model ? { model: scenario.model } : {}),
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
];

async function runCodex(scenario, cli, out, versions) {
  const box = throwAwayHome();
  const server = await startStandIn(codexScripts());
  box.port = server.port;
  const codexHomeFolder = codexHome(box);
  const env = { ...box.env, CODEX_HOME: codexHomeFolder, STANDIN_API_KEY: "sk-fixture-0000",
                OPENAI_API_KEY: "", RUST_LOG: "warn" };
  const args = ["exec", "--skip-git-repo-check", "--dangerously-bypass-approvals-and-sandbox", scenario.prompt];
  const result = await run(cli, args, { env, cwd: box.project });
  await server.close();
  const target = join(out, scenario.name);
  rmSync(target, { recursive: true, force: true });
  const sessions = join(codexHomeFolder, "sessions");
  for (const file of filesUnder(sessions)) {
    keep(join(sessions, file), join(target, "sessions", file), box.home);
  }
  const replies = server.sent(scenario.name);
  const manifest = {
    cli: "codex", version: versions.codex, made_by: "tools/agent-fixtures/make-fixtures.mjs", hand_written: false,
    scenario: scenario.name, prompt: scenario.prompt, exit_code: result.code,
    replies: replies.map((reply) => ({ id: reply.id, http_status: reply.status ?? 200, usage: reply.usage ?? null,
                                       rate_limits: reply.rate_limits })),
    totals: { input_tokens: sum(replies, "input_tokens"), cached_tokens: sum(replies, "cached_tokens"),
              output_tokens: sum(replies, "output_tokens"), reasoning_tokens: sum(replies, "reasoning_tokens") },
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
