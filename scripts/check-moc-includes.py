#!/usr/bin/env python3
"""Each source takes its own header's moc output: Foo.cpp ends with #include "moc_Foo.cpp" where Foo.h beside it
declares a Qt meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE and their _EXPORT forms, as the moc looks for them).

Otherwise CMake's AUTOMOC compiles the moc output of every such header of a target into the one object
mocs_compilation.cpp.o, and a program that uses one class of a static library links that object and with it the
meta-object of every class of the library, so every library those classes call: a command-line tool that reads
files loaded Qt's widgets, the keyring and the X11 libraries. Included by its own source, the moc output is part
of that source's object and is linked only with it (it also compiles once with the source instead of in one long
unit). A header without a source of its name keeps its moc output in mocs_compilation, as does a source that
includes its own Foo.moc only.

Searches the sources under src/ of the source tree ROOT. An include of moc_Foo.cpp
whose Foo.h declares no meta-object is reported too: the moc would make an empty file of it, or fail.

Usage: check-moc-includes.py ROOT | --fix ROOT | --self-test
  --fix adds the missing includes at the end of the sources.
Exit 0: all present; 1: some missing or wrong, listed; 2: the tree could not be read, which must never read as a
pass.
"""
import os
import re
import sys
import tempfile

SEARCHED = "src"
# What AUTOMOC looks for in a header: the macro first on its line.
DECLARES = re.compile(r"(?:^|\n)[ \t]*(?:Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT|Q_NAMESPACE|Q_NAMESPACE_EXPORT)"
                      r"(?:[^A-Za-z0-9_]|$)")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"moc_([^"/]+)\.cpp"', re.MULTILINE)


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def sources(root):
    """(folder, base) of every source under src/."""
    top = os.path.join(root, SEARCHED)
    if not os.path.isdir(top):
        raise OSError("no folder %s" % top)
    for directory, folders, names in os.walk(top):
        folders.sort()
        for name in sorted(names):
            if name.endswith(".cpp") and not name.startswith("moc_"):
                yield directory, name[:-len(".cpp")]


def findings(root):
    """(path, what is wrong, the base whose include is missing or None) for each source."""
    found = []
    for directory, base in sources(root):
        path = os.path.join(directory, base + ".cpp")
        text = read(path)
        included = set(INCLUDE.findall(text))
        header = os.path.join(directory, base + ".h")
        declares = os.path.isfile(header) and DECLARES.search(read(header)) is not None
        if declares and base not in included:
            found.append((path, 'lacks #include "moc_%s.cpp" for the meta-object of %s.h' % (base, base), base))
        for other in sorted(included):
            other_header = os.path.join(directory, other + ".h")
            if other != base:
                found.append((path, 'includes "moc_%s.cpp", the moc output of another source\'s header' % other,
                              None))
            elif not declares and not os.path.isfile(other_header):
                found.append((path, 'includes "moc_%s.cpp" but there is no %s.h beside it' % (other, other), None))
            elif not declares:
                found.append((path, 'includes "moc_%s.cpp" but %s.h declares no meta-object' % (other, other), None))
    return found


def add_include(path, base):
    text = read(path)
    if text and not text.endswith("\n"):
        text += "\n"
    text += '\n#include "moc_%s.cpp"\n' % base
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def check(root, fix=False):
    try:
        found = findings(root)
        if fix:
            for path, _, base in found:
                if base is not None:
                    add_include(path, base)
            found = findings(root)
    except (OSError, UnicodeDecodeError) as error:
        print("check-moc-includes.py: %s" % error, file=sys.stderr)
        return 2
    for path, what, _ in found:
        print("%s: %s" % (os.path.relpath(path, root), what))
    if found:
        print("check-moc-includes.py: end each source with its header's moc output, as above (--fix adds them), "
              "so that it is linked only with that source", file=sys.stderr)
        return 1
    return 0


def self_test():
    header = "#pragma once\n#include <QObject>\nclass Foo : public QObject {\n    Q_OBJECT\n};\n"
    source = '#include "Foo.h"\n'
    own = source + '\n#include "moc_Foo.cpp"\n'
    cases = [
        # (what, files, expected exit, expected exit after --fix)
        ("included", {"src/a/Foo.h": header, "src/a/Foo.cpp": own}, 0, 0),
        ("missing", {"src/a/Foo.h": header, "src/a/Foo.cpp": source}, 1, 0),
        ("a gadget", {"src/a/Foo.h": "struct Foo {\n\tQ_GADGET\n};\n", "src/a/Foo.cpp": source}, 1, 0),
        ("a namespace", {"src/a/Foo.h": "namespace Foo {\nQ_NAMESPACE_EXPORT(FOO)\n}\n", "src/a/Foo.cpp": source},
         1, 0),
        ("a source without an end of line", {"src/a/Foo.h": header, "src/a/Foo.cpp": source.rstrip("\n")}, 1, 0),
        ("the macro in a comment", {"src/a/Foo.h": "// a Q_OBJECT of its own\n", "src/a/Foo.cpp": source}, 0, 0),
        ("a longer name", {"src/a/Foo.h": "    Q_OBJECTS\n", "src/a/Foo.cpp": source}, 0, 0),
        ("a header without a source", {"src/a/Foo.h": header, "src/a/Other.cpp": source}, 0, 0),
        ("a source in another folder", {"src/a/Foo.h": header, "src/b/Foo.cpp": source}, 0, 0),
        ("its own .moc only", {"src/a/Foo.cpp": source + '#include "Foo.moc"\n'}, 0, 0),
        ("its own .moc and a header", {"src/a/Foo.h": header, "src/a/Foo.cpp": source + '#include "Foo.moc"\n'},
         1, 0),
        ("an include with nothing to moc", {"src/a/Foo.h": "struct Foo {};\n", "src/a/Foo.cpp": own}, 1, 1),
        ("an include without a header", {"src/a/Foo.cpp": own}, 1, 1),
        ("another source's moc output", {"src/a/Foo.h": header, "src/a/Bar.h": header,
                                         "src/a/Bar.cpp": '#include "moc_Foo.cpp"\n#include "moc_Bar.cpp"\n'}, 1, 1),
        ("no sources folder", None, 2, 2),
    ]
    failures = 0
    for what, files, expected, expected_fixed in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, text in (files or {}).items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                    file.write(text)
            with open(os.devnull, "w") as quiet:
                saved = sys.stdout, sys.stderr
                sys.stdout = sys.stderr = quiet
                try:
                    got = check(root)
                    got_fixed = check(root, fix=True)
                    # A second fix adds nothing again.
                    before = {path: read(os.path.join(root, path)) for path in (files or {})}
                    check(root, fix=True)
                    again = {path: read(os.path.join(root, path)) for path in (files or {})}
                finally:
                    sys.stdout, sys.stderr = saved
        if (got, got_fixed) != (expected, expected_fixed) or before != again:
            print("self-test: %s: exit %d, after --fix %d, expected %d, %d%s" %
                  (what, got, got_fixed, expected, expected_fixed, "" if before == again else ", fixed twice"),
                  file=sys.stderr)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) == 3 and sys.argv[1] == "--fix":
        sys.exit(check(sys.argv[2], fix=True))
    if len(sys.argv) == 2 and not sys.argv[1].startswith("--"):
        sys.exit(check(sys.argv[1]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
