#!/usr/bin/env python3
"""Reads what the TOML edits' fuzz targets wrote with a second TOML parser, Python's tomllib.

    scripts/check-toml-outputs.py codex_config OUTPUTS
    scripts/check-toml-outputs.py vibe_hooks OUTPUTS

OUTPUTS holds one folder per input (TARNWICK_FUZZ_OUTPUTS of the target). For the Codex config edit:
whenever tomllib reads the user's file, it reads the edited file too, with an "otel" table and every other
value as the user had it, and the file with the telemetry taken out again holds the user's values without
"otel". For the Mistral Vibe hooks edit: whenever tomllib reads the user's file without the app's block and
it has no "hooks" of its own, it reads the edited file too, whose "hooks" is a list of tables and whose other
values are the user's. A file tomllib does not read to begin with is passed over (toml++ took it; the two
parsers differ at the edges of the format). Exits 1, naming each folder, when a property is broken.
"""

import math
import os
import sys
import tomllib


def same(a, b):
    """Equal values; not-a-number equals itself and zero keeps its sign."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float):
        if math.isnan(a):
            return math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    return a == b


def load(path):
    # A byte-order mark is not part of the text: the editors keep the user's, and read what follows it.
    with open(path, "rb") as file:
        return tomllib.loads(file.read().decode("utf-8-sig"))


def without(values, key):
    return {k: v for k, v in values.items() if k != key}


def check_codex(folder):
    try:
        user = load(os.path.join(folder, "input.toml"))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError, RecursionError):
        return None
    try:
        written = load(os.path.join(folder, "written.toml"))
    except tomllib.TOMLDecodeError as error:
        return f"the edited file does not parse: {error}"
    if not isinstance(written.get("otel"), dict):
        return "the edited file has no [otel] table"
    if not same(without(written, "otel"), without(user, "otel")):
        return "the edit changed a value other than otel"
    try:
        removed = load(os.path.join(folder, "removed.toml"))
    except tomllib.TOMLDecodeError as error:
        return f"the file does not parse once the telemetry is taken out: {error}"
    if not same(removed, without(user, "otel")):
        return "taking the telemetry out does not give back the user's values"
    return ""


def check_vibe(folder):
    try:
        user = load(os.path.join(folder, "user.toml"))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError, RecursionError):
        return None
    if "hooks" in user:
        return None
    try:
        written = load(os.path.join(folder, "written.toml"))
    except tomllib.TOMLDecodeError as error:
        return f"the file with the block does not parse: {error}"
    hooks = written.get("hooks")
    if not isinstance(hooks, list) or not all(isinstance(hook, dict) for hook in hooks):
        return "the block's hooks are not a list of tables"
    if not same(without(written, "hooks"), user):
        return "the block changed a value outside it"
    return ""


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("codex_config", "vibe_hooks"):
        print(__doc__, file=sys.stderr)
        return 2
    check = check_codex if sys.argv[1] == "codex_config" else check_vibe
    root = sys.argv[2]
    folders = sorted(os.listdir(root)) if os.path.isdir(root) else []
    read = passed_over = 0
    failures = []
    for name in folders:
        folder = os.path.join(root, name)
        problem = check(folder)
        if problem is None:
            passed_over += 1
        elif problem:
            failures.append((name, problem))
        else:
            read += 1
    print(f"toml: {sys.argv[1]}: {read} outputs read by tomllib as the edit promises, "
          f"{passed_over} inputs tomllib does not read passed over, {len(failures)} broken")
    for name, problem in failures:
        print(f"toml: {sys.argv[1]}: {name}: {problem}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
