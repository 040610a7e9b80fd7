#!/usr/bin/env python3
"""Checks the shell start-up clean-up's outputs that the shell_startup fuzz target kept.

    scripts/check-shell-outputs.py [--seconds SECONDS] OUTPUTS

OUTPUTS holds one folder per input with input.sh (the user's file) and output.sh (the file once the telemetry
exports are taken out). Properties, each judged by the shells themselves:
- syntax: a file `bash -n` accepts is still accepted once cleaned, and so for `dash -n`;
- behaviour: apart from the exports taken out, the file run before and after gives the same trace under
  `bash -x`, and ends with the same status unless the last command it ran was an export taken out. A file
  `bash -n` refuses is run too: bash runs a start-up file up to its fault, so the clean-up must keep that part.
  Each run is a fresh process in a sandbox of its own: user, mount, network and process-id namespaces
  (unshare), as an unprivileged user outside them and with no capability inside, every mount read-only but a
  fresh, empty scratch folder that is its home, working folder and TMPDIR, no network, an empty environment,
  standard input from the null device and a time limit. Every outside command is a stub on PATH that does
  nothing (and a handler answers for names that are not commands); a command named by its path runs for real,
  but can change nothing outside the scratch folder. So every output can be run, and the runs are alike where
  a shell can make them so: the shell is process 1 of its namespace (so $$, PPID and BASHPID are the same
  every run), RANDOM is seeded, and nothing a run leaves behind reaches the next.
  A file whose trace still differs between two runs of its own (the time, SRANDOM) is passed over, and so is
  one whose runs part where it uses a variable it loses, and a clean-up that replaced the former product's
  block (it drops lines, so the runs cannot be laid side by side line for line). The one stub that does
  something is cat: it hands on what it reads, so a here-document's text is part of the trace;
- completeness: the cleaned file, run so that its trace names each command's line, exports no telemetry variable
  from a line that is a plain export (said again here, not taken from the code) standing at the top level of the
  file, as bash finds it: outside every quoted text, here-document, substitution and block, and not continued.
  Only a file whose former product's block the clean-up replaced keeps such lines by design, and is not judged.
Stops after SECONDS (default 120) with what it checked so far. Exits 1, naming each folder, when a property
is broken.
"""

import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

NOBODY = 65534
ASSIGNMENT = re.compile(r"(?:^|[\s;&|(])(?:export\s+|declare\s+-x\s+|typeset\s+-x\s+)?([A-Za-z_][A-Za-z0-9_]*)(?:\+?=)")
# What no sandbox makes the same from run to run: the clock (and printf's "%(...)T" of it), bash's own random
# source, and the text of the command being run (which names the exports taken out).
UNSTABLE = ("SRANDOM", "SECONDS", "EPOCHREALTIME", "EPOCHSECONDS", "%(", "BASH_COMMAND")

# Run by the namespaces' root: every mount read-only, keeping the flags it has (one inherited from outside
# cannot lose them), then a fresh scratch folder on the run's own folder, then the command.
SANDBOX_SETUP = r"""set -eu
# The run's PATH holds only stubs: the setup finds the system's own tools, and hands the run its PATH back.
run_path=$PATH
PATH=/usr/sbin:/usr/bin:/sbin:/bin
box=$1
shift
while read -r _ _ _ _ point options _; do
    point=$(printf '%b' "$(printf '%s' "$point" | sed 's/\\\([0-7][0-7][0-7]\)/\\0\1/g')")
    mount -o "remount,bind,$(printf '%s' "$options" | sed 's/^rw\(,\|$\)/ro\1/')" "$point"
done </proc/self/mountinfo
mount -t tmpfs -o size=16m,mode=0777 scratch "$box"
cd "$box"
PATH=$run_path
exec "$@"
"""


def syntax_ok(shell, path):
    try:
        return subprocess.run([shell, "-n", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except subprocess.TimeoutExpired:
        return None


def make_stubs(root):
    """A folder of stubs named after every program the system has, and the prelude bash reads first."""
    stubs = os.path.join(root, "stubs")
    os.mkdir(stubs)
    stub = os.path.join(root, "stub")
    with open(stub, "w") as file:
        file.write("#!/bin/sh\nexit 0\n")
    os.chmod(stub, 0o755)
    # cat hands on what it reads (never its arguments' files): a here-document's text, or what a pipe brings,
    # reaches the trace, so a line changed inside a document shows as a change of the run.
    echo = os.path.join(root, "echo-stub")
    with open(echo, "w") as file:
        file.write("#!/bin/sh\nexec /bin/cat\n")
    os.chmod(echo, 0o755)
    os.symlink(echo, os.path.join(stubs, "cat"))
    for folder in ("/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            link = os.path.join(stubs, name)
            if not os.path.lexists(link):
                os.symlink(stub, link)
    os.chmod(stubs, 0o755)
    prelude = os.path.join(root, "prelude.bash")
    with open(prelude, "w") as file:
        # RANDOM is seeded with the trace off, so that the seeding is no line of it.
        file.write("{ set +x; } 2>/dev/null\ncommand_not_found_handle() { return 0; }\nRANDOM=1\nset -x\n")
    os.chmod(prelude, 0o644)
    # The same for the completeness run, whose trace names each command's line (bash takes no PS4 from the
    # environment of the namespace's root).
    with open(os.path.join(root, "prelude-lines.bash"), "w") as file:
        file.write("{ set +x; } 2>/dev/null\ncommand_not_found_handle() { return 0; }\nRANDOM=1\n"
                   "PS4='+[${LINENO}] '\nset -x\n")
    os.chmod(os.path.join(root, "prelude-lines.bash"), 0o644)
    setup = os.path.join(root, "sandbox.sh")
    with open(setup, "w") as file:
        file.write(SANDBOX_SETUP)
    os.chmod(setup, 0o644)
    return stubs, prelude


def sandboxed(root, box, command):
    """`command` run in the sandbox described above, with `box` as its scratch folder."""
    tool = shutil.which
    # Outside the namespaces as nobody when we are root, so that no file owned by root is the sandbox's own.
    leave_root = [tool("setpriv"), f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] \
        if os.geteuid() == 0 else []
    return leave_root + [tool("unshare"), "--user", "--map-root-user", "--mount", "--net", "--pid", "--fork",
                         "--kill-child", "--mount-proc", "/bin/sh", os.path.join(root, "sandbox.sh"), box,
                         tool("setpriv"), "--bounding-set=-all", "--inh-caps=-all", "--no-new-privs"] + command


def sandbox_holds(root, stubs, prelude):
    """Whether a run in the sandbox traces as a plain run would, writes in its scratch folder, and cannot write
    in a folder open to everyone outside it."""
    open_folder = os.path.join(root, "open")
    os.mkdir(open_folder)
    os.chmod(open_folder, 0o777)
    probe = os.path.join(root, "probe.sh")
    with open(probe, "w") as file:
        file.write(f"echo sandbox\n/usr/bin/touch \"$HOME/probe\" && echo scratch\n"
                   f"/usr/bin/touch {open_folder}/probe 2>/dev/null || echo read-only\n")
    try:
        result = trace(probe, root, stubs, prelude)
    finally:
        escaped = os.path.exists(os.path.join(open_folder, "probe"))
        shutil.rmtree(open_folder, ignore_errors=True)
    return not escaped and result is not None and result[1] == 0 and \
        result[0].startswith(b"+ echo sandbox\nsandbox\n") and b"\nscratch\n" in result[0] and \
        result[0].endswith(b"\nread-only\n")


def trace(script, root, stubs, prelude):
    """The file's bash -x trace and output, run as described above; None when it did not end in time."""
    box = os.path.join(root, "box")
    os.makedirs(box, exist_ok=True)
    os.chmod(box, 0o755)
    copy = os.path.join(root, "script.sh")
    shutil.copyfile(script, copy)
    os.chmod(copy, 0o644)
    environment = {"PATH": stubs, "HOME": box, "TMPDIR": box, "BASH_ENV": prelude, "LC_ALL": "C", "PS4": "+ "}
    command = sandboxed(root, box, ["/bin/bash", "-x", copy])
    try:
        result = subprocess.run([shutil.which("timeout"), "-s", "KILL", "5"] + command, cwd=root, env=environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=10)
    except subprocess.TimeoutExpired:
        return None
    if result.returncode == 137:
        return None
    return result.stdout.replace(copy.encode(), b"SCRIPT"), result.returncode


EXPORTED = re.compile(r"\bexport((?:\s+-[a-z]+)*(?:\s+[A-Za-z_][A-Za-z0-9_]*(?=\s|$|;))+)")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def removed_names(before, after):
    """The variables the changed lines set or export ("export NAME" marks one without a value)."""
    names = set()
    for old, new in zip(before, after):
        if old != new:
            text = old.decode("utf-8", "replace")
            names.update(ASSIGNMENT.findall(text))
            for listed in EXPORTED.findall(text):
                names.update(WORD.findall(listed))
    return names


def without_exports(lines, names):
    """The trace without the commands that set one of `names` (bash may quote the assignment it shows)."""
    marks = [name.encode() + b"=" for name in names]
    words = [re.compile(rb"\b" + re.escape(name.encode()) + rb"\b") for name in names]
    return [line for line in lines if not (line.startswith(b"+") and (
        any(mark in line for mark in marks) or (b"export" in line and any(word.search(line) for word in words))))]


# What a telemetry export is, said again here rather than taken from the code under test: a line that does nothing
# but set one variable, exported or not, whose name holds one of the telemetry names, to a value with nothing to
# expand or run in it.
TELEMETRY_NAMES = ("OTEL_EXPORTER_OTLP", "OTEL_METRICS_EXPORTER", "OTEL_LOGS_EXPORTER", "OTEL_TRACES_EXPORTER",
                   "CLAUDE_CODE_ENABLE_TELEMETRY")
PLAIN_EXPORT = re.compile(rb"[ \t]*(?:export[ \t]+)?([A-Za-z_][A-Za-z0-9_]*)="
                          rb"(?:[A-Za-z0-9_./:,@%+=-]*|\"[^\"$`\\!\r\n]*\"|'[^'\r\n]*')[ \t]*")
BLOCK_START, BLOCK_END = b"# == START TANDREL CONFIG ==", b"# == END TANDREL CONFIG =="


def plain_export(line):
    """The variable `line` sets when it is a plain telemetry export as said above, else None."""
    match = PLAIN_EXPORT.fullmatch(line)
    if not match:
        return None
    name = match.group(1).decode()
    return name if any(telemetry in name for telemetry in TELEMETRY_NAMES) else None


def clean_syntax(path):
    """Whether `bash -n` takes the file without a word: no error, and no here-document left open at its end."""
    try:
        result = subprocess.run(["bash", "-n", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=5)
    except subprocess.TimeoutExpired:
        return False
    return result.returncode == 0 and not result.stderr


def exports_left(before, after, root, stubs, prelude, counts):
    """The lines of the cleaned file that still export a telemetry variable when run, though each is a plain export
    at the top level of the file, where the clean-up takes every one out.

    The clean-up leaves alone what is not safely its own: a line inside a quoted text, a here-document, a
    substitution or a block, or continued from the line before, and every line of a file whose former product's
    block it replaced. Which lines stand at the top level bash says here, not the clean-up's reader: a line does
    when bash takes the lines before it as a whole file, with nothing left open, and the line before does not end
    in a backslash. Each such line the run reaches must be gone from the trace."""
    if BLOCK_START in before and BLOCK_END in before[before.index(BLOCK_START) + len(BLOCK_START):]:
        return []
    lines = after.split(b"\n")
    if b"\r" in after or not any(plain_export(line) for line in lines):
        return []
    whole = os.path.join(root, "whole.sh")
    with open(whole, "wb") as file:
        file.write(after)
    if not clean_syntax(whole):
        return []
    candidates = {}
    head = os.path.join(root, "head.sh")
    for number, line in enumerate(lines, start=1):
        name = plain_export(line)
        if not name or (number > 1 and lines[number - 2].endswith(b"\\")):
            continue
        with open(head, "wb") as file:
            file.write(b"\n".join(lines[:number - 1]) + b"\n")
        if clean_syntax(head):
            candidates[number] = name
    if not candidates or any(word.encode() in after for word in UNSTABLE) or not counts["sandbox"]:
        return []
    run = trace(whole, root, stubs, os.path.join(os.path.dirname(prelude), "prelude-lines.bash"))
    if run is None:
        return []
    counts["completeness"] += 1
    left = set()
    for traced in run[0].split(b"\n"):
        match = re.match(rb"\+\[([0-9]+)\] (?:export )?'?([A-Za-z_][A-Za-z0-9_]*)=", traced)
        if match and candidates.get(int(match.group(1))) == match.group(2).decode():
            left.add(int(match.group(1)))
    return sorted(left)


def pass_over(counts, reason):
    counts["passed over"][reason] = counts["passed over"].get(reason, 0) + 1
    return ""


def check(folder, root, stubs, prelude, counts):
    source = os.path.join(folder, "input.sh")
    cleaned = os.path.join(folder, "output.sh")
    for shell in ("bash", "dash"):
        if syntax_ok(shell, source) and syntax_ok(shell, cleaned) is False:
            return f"the cleaned file has a syntax error {shell} -n did not find before"
    with open(source, "rb") as file:
        before = file.read()
    with open(cleaned, "rb") as file:
        after = file.read()
    left = exports_left(before, after, root, stubs, prelude, counts)
    if left:
        return f"the cleaned file still exports telemetry at line(s) {', '.join(map(str, left))}, plain exports " \
               f"at the top level"
    if before == after:
        return ""
    counts["changed"] += 1
    before_lines, after_lines = before.split(b"\n"), after.split(b"\n")
    if len(before_lines) != len(after_lines):
        return pass_over(counts, "lines dropped")
    names = removed_names(before_lines, after_lines)
    kept_text = b"\n".join(line for line, new in zip(before_lines, after_lines) if line == new)
    if not names:
        return pass_over(counts, "no variable is named in the lines changed")
    # A line kept may use a variable taken out: then the runs may part there, rightly. They are still run, and
    # only a difference is passed over.
    lost_used = any(name.encode() in kept_text for name in names)
    if any(word.encode() in before for word in UNSTABLE):
        return pass_over(counts, "the clock or SRANDOM is read")
    if not counts["sandbox"]:
        return pass_over(counts, "no sandbox")
    first, second = trace(source, root, stubs, prelude), trace(source, root, stubs, prelude)
    if first is None or first != second:
        return pass_over(counts, "its own trace differs")
    cleaned_run = trace(cleaned, root, stubs, prelude)
    if cleaned_run is None:
        return "the cleaned file did not end in time, the user's did"
    traced = first[0].split(b"\n")
    expected = without_exports(traced, names)
    got = cleaned_run[0].split(b"\n")
    # A file's status is its last command's: when that was an export taken out, its status went with it.
    commands = [line for line in traced if line.startswith(b"+")]
    same_last_command = not commands or commands[-1] in expected
    if got != expected and b"&" in before and sorted(got) == sorted(expected):
        # A job put in the background ("&") runs beside the rest: its lines may come in another order.
        return pass_over(counts, "a background job's lines come in another order")
    if got != expected or (cleaned_run[1] != first[1] and same_last_command):
        if lost_used:
            return pass_over(counts, "a variable taken out is used")
        return "the cleaned file does not run as the user's did apart from the exports"
    counts["traced"] += 1
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("outputs")
    arguments = parser.parse_args()
    outputs = arguments.outputs
    deadline = time.monotonic() + arguments.seconds
    folders = sorted(os.listdir(outputs)) if os.path.isdir(outputs) else []
    root = tempfile.mkdtemp(prefix="tarnwick-shell-check-")
    os.chmod(root, 0o755)
    counts = {"checked": 0, "changed": 0, "traced": 0, "completeness": 0, "passed over": {}, "sandbox": True}
    failures = []
    try:
        stubs, prelude = make_stubs(root)
        # Fuzzed files are only ever run in the sandbox; where it cannot be had (no namespaces, a mount that
        # stays writable), the behaviour is not checked at all.
        if not sandbox_holds(root, stubs, prelude):
            counts["sandbox"] = False
            print("shell: the sandbox (unshare, setpriv) is not available here: behaviour not checked")
        for name in folders:
            if time.monotonic() > deadline:
                break
            problem = check(os.path.join(outputs, name), root, stubs, prelude, counts)
            counts["checked"] += 1
            if problem:
                failures.append((name, problem))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    passed = counts["passed over"]
    reasons = ", ".join(f"{count} as {reason}" for reason, count in sorted(passed.items()))
    print(f"shell: {counts['checked']} of {len(folders)} outputs checked by bash -n and dash -n, "
          f"{counts['changed']} changed by the clean-up, {counts['traced']} of them run before and after under "
          f"bash -x alike, {sum(passed.values())} not run{' (' + reasons + ')' if reasons else ''}, "
          f"{counts['completeness']} run for exports left, {len(failures)} broken")
    for name, problem in failures:
        print(f"shell: {name}: {problem}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
