#!/usr/bin/env python3
"""Checks the shell start-up clean-up's outputs that the shell_startup fuzz target kept.

    scripts/check-shell-outputs.py [--seconds SECONDS] OUTPUTS

OUTPUTS holds one folder per input with input.sh (the user's file) and output.sh (the file once the telemetry
exports are taken out). Properties, each judged by the shells themselves:
- syntax: a file `bash -n` accepts is still accepted once cleaned, and so for `dash -n`;
- behaviour: apart from the exports taken out, the file run before and after gives the same trace under
  `bash -x`. Each run is a fresh process without network, as an unprivileged user, in an empty folder, with an
  empty environment, standard input from the null device, a time limit, and every outside command replaced by
  a stub on PATH that does nothing (and a handler for names that are not commands). A file whose trace differs
  between two runs of its own (the time, a process id, a random number) or that uses a variable it loses
  later on is passed over, and so is a clean-up that replaced the former product's block (it drops lines).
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
UNSTABLE = ("RANDOM", "SRANDOM", "SECONDS", "EPOCHREALTIME", "EPOCHSECONDS", "BASHPID", "PPID", "$$", "LINENO",
            "BASH_COMMAND")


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
        file.write("command_not_found_handle() { return 0; }\n")
    os.chmod(prelude, 0o644)
    return stubs, prelude


def trace(script, root, stubs, prelude):
    """The file's bash -x trace and output, run as described above; None when it did not end in time."""
    box = os.path.join(root, "box")
    shutil.rmtree(box, ignore_errors=True)
    os.mkdir(box)
    os.chmod(box, 0o777)
    copy = os.path.join(root, "script.sh")
    shutil.copyfile(script, copy)
    os.chmod(copy, 0o644)
    environment = {"PATH": stubs, "HOME": box, "BASH_ENV": prelude, "LC_ALL": "C", "PS4": "+ "}
    command = [shutil.which("unshare"), "-n", shutil.which("setpriv"), f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
               "/bin/bash", "-x", copy]
    try:
        result = subprocess.run([shutil.which("timeout"), "-s", "KILL", "5"] + command, cwd=box, env=environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=10)
    except subprocess.TimeoutExpired:
        return None
    finally:
        subprocess.run(["chmod", "-R", "u+rwX", box], stderr=subprocess.DEVNULL)
        shutil.rmtree(box, ignore_errors=True)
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
    if before == after:
        return ""
    before_lines, after_lines = before.split(b"\n"), after.split(b"\n")
    if len(before_lines) != len(after_lines) or not syntax_ok("bash", source):
        counts["passed over"] += 1
        return ""
    names = removed_names(before_lines, after_lines)
    kept_text = b"\n".join(line for line, new in zip(before_lines, after_lines) if line == new)
    if not names or any(name.encode() in kept_text for name in names) or \
            any(word.encode() in before for word in UNSTABLE):
        counts["passed over"] += 1
        return ""
    if not counts["sandbox"]:
        counts["passed over"] += 1
        return ""
    first, second = trace(source, root, stubs, prelude), trace(source, root, stubs, prelude)
    if first is None or first != second:
        counts["passed over"] += 1
        return ""
    cleaned_run = trace(cleaned, root, stubs, prelude)
    if cleaned_run is None:
        return "the cleaned file did not end in time, the user's did"
    expected = without_exports(first[0].split(b"\n"), names)
    got = cleaned_run[0].split(b"\n")
    if got != expected and b"&" in before and sorted(got) == sorted(expected):
        # A job put in the background ("&") runs beside the rest: its lines may come in another order.
        counts["passed over"] += 1
        return ""
    if got != expected or cleaned_run[1] != first[1]:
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
    counts = {"checked": 0, "traced": 0, "passed over": 0, "sandbox": True}
    failures = []
    try:
        stubs, prelude = make_stubs(root)
        # Fuzzed files are only ever run in the sandbox; where it cannot be had (no network namespace, no
        # change of user), the behaviour is not checked at all.
        probe = os.path.join(root, "probe.sh")
        with open(probe, "w") as file:
            file.write("echo sandbox\n")
        if trace(probe, root, stubs, prelude) != (b"+ echo sandbox\nsandbox\n", 0):
            counts["sandbox"] = False
            print("shell: the sandbox (unshare -n, setpriv) is not available here: behaviour not checked")
        for name in folders:
            if time.monotonic() > deadline:
                break
            problem = check(os.path.join(outputs, name), root, stubs, prelude, counts)
            counts["checked"] += 1
            if problem:
                failures.append((name, problem))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"shell: {counts['checked']} of {len(folders)} outputs checked by bash -n and dash -n, "
          f"{counts['traced']} run before and after under bash -x alike, {counts['passed over']} not run "
          f"(a trace of its own differs, a lost variable is used, or lines were dropped), {len(failures)} broken")
    for name, problem in failures:
        print(f"shell: {name}: {problem}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
