#!/usr/bin/env python3
"""A feature is its folder: no file outside a feature's folder names the feature's type or links its target.

Reads the feature list (src/app/AppFeatureList.txt) of the source tree ROOT and searches the app's sources and
build files (src/, bench/, tools/, fuzz/, cmake/ and the top CMakeLists.txt; the tests may name a feature to check
it) for each line's type and its target, tarnwick_<name>_feature, outside src/<folder>/. A file that names one
keeps the app from being built with that line left out.

Usage: check-feature-folders.py ROOT | --self-test
Exit 0: none found; 1: some, listed; 2: the list could not be read, which must never read as a pass.
"""
import os
import re
import sys
import tempfile

SEARCHED = ("src", "bench", "tools", "fuzz", "cmake")
SUFFIXES = (".h", ".cpp", ".qml", ".txt", ".cmake", ".in", ".py", ".sh")
LIST = os.path.join("src", "app", "AppFeatureList.txt")
LINE = re.compile(r"^\s*([a-z][a-z0-9_]*)\s+([A-Za-z0-9_/-]+)\s+([A-Za-z_][A-Za-z0-9_]*)\s*$")


def read_list(root):
    features = []
    with open(os.path.join(root, LIST), encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0]
            if not line.strip():
                continue
            match = LINE.match(line)
            if not match:
                raise ValueError("not a feature line: " + line.strip())
            features.append(match.groups())
    if not features:
        raise ValueError("no feature lines")
    return features


def searched_files(root):
    top = os.path.join(root, "CMakeLists.txt")
    if os.path.isfile(top):
        yield "CMakeLists.txt"
    for folder in SEARCHED:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root)


def findings(root):
    features = read_list(root)
    patterns = [(folder, re.compile(r"\b(%s|tarnwick_%s_feature)\b" % (re.escape(kind), re.escape(name))))
                for name, folder, kind in features]
    found = []
    for path in searched_files(root):
        if path == LIST:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
            lines = file.read().splitlines()
        for folder, pattern in patterns:
            if path.startswith(os.path.join("src", folder) + os.sep):
                continue
            for number, text in enumerate(lines, 1):
                match = pattern.search(text)
                if match:
                    found.append("%s:%d: %s (of src/%s)" % (path, number, match.group(1), folder))
    return found


def check(root):
    try:
        found = findings(root)
    except (OSError, ValueError) as error:
        print("check-feature-folders.py: %s" % error, file=sys.stderr)
        return 2
    for line in found:
        print(line)
    if found:
        print("check-feature-folders.py: the files above name a feature outside its folder; ask for its part "
              "through an interface in FeatureLinks instead", file=sys.stderr)
        return 1
    return 0


def self_test():
    listing = "# name folder type\nboards  dashboard  BoardsFeature\ncrew  crew/team  CrewFeature\n"
    cases = [
        # (what, files, expected exit)
        ("clean", {"src/dashboard/BoardsFeature.h": "class BoardsFeature;",
                   "src/crew/team/CMakeLists.txt": "tarnwick_feature(crew)"}, 0),
        ("a type named outside", {"src/app/AppDelegate.cpp": "features_.find<BoardsFeature>();"}, 1),
        ("a target linked outside", {"src/crew/team/CMakeLists.txt": "LIBS tarnwick_boards_feature"}, 1),
        ("a bench tool naming one", {"bench/scan.cpp": "#include \"crew/team/CrewFeature.h\""}, 1),
        ("a longer name is not the type", {"src/app/Other.cpp": "class BoardsFeatureLike;"}, 0),
        ("the tests may name it", {"tests/app/Test.cpp": "require<CrewFeature>()"}, 0),
        ("no list", None, 2),
    ]
    failures = 0
    for what, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            if files is not None:
                os.makedirs(os.path.join(root, "src", "app"))
                with open(os.path.join(root, LIST), "w", encoding="utf-8") as file:
                    file.write(listing)
                for path, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                        file.write(text + "\n")
            with open(os.devnull, "w") as quiet:
                saved = sys.stdout, sys.stderr
                sys.stdout = sys.stderr = quiet
                try:
                    got = check(root)
                finally:
                    sys.stdout, sys.stderr = saved
        if got != expected:
            print("self-test: %s: exit %d, expected %d" % (what, got, expected), file=sys.stderr)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(self_test() if sys.argv[1] == "--self-test" else check(sys.argv[1]))
