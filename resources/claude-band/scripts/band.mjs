#!/usr/bin/env node
// The band: Claude Code's hooks call `record` with each event, which keeps the session's latest trace in a
// private folder; Claude Code's status line calls `line`, which draws the band from it. Everything shown comes
// from outside (file names, commands, folder names), so it is cut short and stripped of control characters
// before it reaches the terminal.
import { closeSync, constants, existsSync, fstatSync, lstatSync, mkdirSync, openSync, readFileSync, readSync,
         renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir, homedir } from "node:os";
import { basename, dirname, join } from "node:path";
import { pathToFileURL } from "node:url";

const WORKING_FOR_MS = 30_000;
const TRACE_LIMIT = 60;

/** The folder of this user's traces: the runtime folder, else the temporary one, never shared with others. */
export function stateFolder(env = process.env) {
  const base = env.XDG_RUNTIME_DIR && env.XDG_RUNTIME_DIR.startsWith("/") ? env.XDG_RUNTIME_DIR : tmpdir();
  const uid = typeof process.getuid === "function" ? process.getuid() : "user";
  return join(base, `tarnwick-band-${uid}`);
}

/** A session id as a file name, or null when it is not a plain one. */
export function sessionFile(folder, sessionId) {
  if (typeof sessionId !== "string" || !/^[A-Za-z0-9_-]{1,128}$/.test(sessionId)) {
    return null;
  }
  return join(folder, `${sessionId}.json`);
}

/** Text fit for one terminal line: no control, escape or direction characters, at most `limit` characters. */
export function plain(text, limit = TRACE_LIMIT) {
  const cleaned = String(text ?? "")
    .replace(/[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  const characters = Array.from(cleaned);
  return characters.length > limit ? characters.slice(0, limit - 1).join("") + "…" : cleaned;
}

function fileName(input) {
  const path = input && (input.file_path ?? input.notebook_path ?? input.path);
  return typeof path === "string" && path.length > 0 ? basename(path) : "";
}

/** What one tool call is doing, in a few words. */
export function trace(toolName, input) {
  switch (toolName) {
    case "Read":
      return fileName(input) ? `reading ${fileName(input)}` : "reading";
    case "Edit":
    case "MultiEdit":
    case "Write":
    case "NotebookEdit":
      return fileName(input) ? `editing ${fileName(input)}` : "editing";
    case "Bash": {
      const command = input && typeof input.command === "string" ? input.command : "";
      const words = command.trim().split(/\s+/).slice(0, 3).join(" ");
      return words ? `running ${words}` : "running a command";
    }
    case "Grep":
    case "Glob":
      return "searching";
    case "Task":
    case "Agent":
      return "handing off";
    case "WebFetch":
    case "WebSearch":
      return "reading the web";
    case "TodoWrite":
      return "planning";
    default:
      return typeof toolName === "string" && toolName ? toolName.toLowerCase() : "working";
  }
}

/** The first `limit` bytes of a regular file, or null: a pipe or device in its place never holds the hook up. */
function readHead(path, limit) {
  let descriptor = null;
  try {
    descriptor = openSync(path, constants.O_RDONLY | constants.O_NONBLOCK);
    if (!fstatSync(descriptor).isFile()) {
      return null;
    }
    const buffer = Buffer.alloc(limit);
    const length = readSync(descriptor, buffer, 0, limit, 0);
    return buffer.subarray(0, length).toString("utf8");
  } catch {
    return null;
  } finally {
    if (descriptor !== null) {
      closeSync(descriptor);
    }
  }
}

/** The crew member behind an agent type: the name in its definition's "tarnwick-name", if it is one of ours. */
export function memberName(agentType, home = homedir()) {
  if (typeof agentType !== "string" || !/^[A-Za-z0-9_-]{1,64}$/.test(agentType)) {
    return null;
  }
  const text = readHead(join(home, ".claude", "agents", `${agentType}.md`), 8192);
  const match = text === null ? null : /^tarnwick-name:\s*"?([^"\n]+)"?\s*$/m.exec(text);
  return match ? plain(match[1], 24) : null;
}

/**
 * Who an event is about. Claude Code marks every event of a subagent with its `agent_type`, also when the subagent
 * runs in the background after the main thread's turn has ended: that subagent is shown by its crew name, or by
 * its agent type when it is not one of ours. An event without one is the main thread's, shown as Claude (null).
 */
export function actorName(event, home = homedir()) {
  const agentType = event?.agent_type;
  if (typeof agentType !== "string" || !plain(agentType)) {
    return null;
  }
  return memberName(agentType, home) ?? plain(agentType, 24);
}

/** The next state of a session from one hook event. */
export function nextState(previous, event, now, home = homedir()) {
  const state = { repo: previous?.repo ?? "", trace: previous?.trace ?? "", member: previous?.member ?? null,
                  working: previous?.working ?? false, at: now };
  if (typeof event.cwd === "string" && event.cwd) {
    state.repo = projectName(event.cwd);
  }
  switch (event.hook_event_name) {
    case "SessionStart":
      state.trace = "";
      state.working = false;
      break;
    case "PreToolUse":
      state.member = actorName(event, home);
      state.trace = plain(trace(event.tool_name, event.tool_input));
      state.working = true;
      break;
    case "SubagentStart":
      // The trace so far was the hand-off, the main thread's own; the subagent has done nothing yet.
      state.member = actorName(event, home);
      state.trace = "";
      state.working = true;
      break;
    case "SubagentStop":
      // What the subagent was doing is over; it is not credited to the main thread.
      state.member = null;
      state.trace = "";
      break;
    case "Stop":
      state.trace = "";
      state.member = null;
      state.working = false;
      break;
    default:
      break;
  }
  return state;
}

/** The project's name: the folder holding ".git" at or above `folder`, else the folder itself. */
export function projectName(folder) {
  let here = folder;
  for (let depth = 0; depth < 64; depth += 1) {
    if (existsSync(join(here, ".git"))) {
      return plain(basename(here), 32);
    }
    const up = dirname(here);
    if (up === here) {
      break;
    }
    here = up;
  }
  return plain(basename(folder), 32);
}

/** The band's one line. */
export function line(state, now) {
  const parts = ["Tarnwick"];
  if (state?.repo) {
    parts.push(state.repo);
  }
  const who = state?.member ?? "Claude";
  const working = Boolean(state?.working) && now - (state?.at ?? 0) < WORKING_FOR_MS;
  if (state?.trace && working) {
    parts.push(`${who} ${state.trace}`);
  }
  return `${parts.join(" · ")} ${working ? "●" : "○"}`;
}

function readJSON(path) {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch {
    return null;
  }
}

function ensurePrivateFolder(folder) {
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const info = lstatSync(folder);
  if (!info.isDirectory() || info.isSymbolicLink() ||
      (typeof process.getuid === "function" && info.uid !== process.getuid())) {
    throw new Error("the band's folder is not this user's own");
  }
}

function readStdin() {
  try {
    return readFileSync(0, "utf8").slice(0, 1 << 20);
  } catch {
    return "";
  }
}

export function main(argv = process.argv.slice(2), env = process.env) {
  const event = (() => {
    try {
      const value = JSON.parse(readStdin() || "{}");
      return value && typeof value === "object" ? value : {};
    } catch {
      return {};
    }
  })();
  const folder = stateFolder(env);
  const file = sessionFile(folder, event.session_id);
  const now = Date.now();
  if (argv[0] === "line") {
    const state = file ? readJSON(file) : null;
    const cwd = event.workspace?.current_dir ?? event.cwd;
    const shown = state ?? (typeof cwd === "string" && cwd ? { repo: projectName(cwd) } : null);
    process.stdout.write(line(shown, now) + "\n");
    return;
  }
  if (!file) {
    return;
  }
  try {
    if (argv[0] === "forget") {
      rmSync(file, { force: true });
      return;
    }
    if (argv[0] === "record") {
      ensurePrivateFolder(folder);
      const state = nextState(readJSON(file), event, now);
      const temporary = `${file}.${process.pid}.tmp`;
      writeFileSync(temporary, JSON.stringify(state), { mode: 0o600 });
      renameSync(temporary, file);
    }
  } catch {
    // The band never stands in the way of the session it draws.
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main();
}
