#!/usr/bin/env python3
"""Puts the files of one test program into unity groups in which no two files declare the same name.

Files compiled together as one unit see each other's file-level names: two helpers of one name in unnamed
namespaces of two files are a redefinition there, or worse an overload that quietly takes the other file's
helper. A name counts when a file declares it at the left margin (our format puts every file-level declaration
there, in an unnamed namespace or not), as a macro, or as a QML plug-in it imports; a name declared in a
function's body does not; the names of a header of the file's own folder it includes count too, and the same
header, alias or using-declaration may stand in several files of a group. Each file goes into the first group of fewer than <size> files that shares no name
with it. Prints "<group> <file>" lines; a file in no line stays a unit of its own.

Usage: unity-groups.py <prefix> <size> <file>...
"""

import os
import re
import sys

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_assert", "operator",
    "const", "constexpr", "static", "inline", "struct", "class", "enum", "using", "typename", "template",
    "namespace", "extern", "auto", "void", "noexcept", "override", "final",
}
SKIPPED_MACROS = re.compile(r"^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|"
                            r"TYPED_TEST_SUITE|REGISTER_TYPED_TEST_SUITE_P|MATCHER|MATCHER_P\d?|"
                            r"Q_DECLARE_METATYPE|GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST)\b")
TYPE_DECLARATION = re.compile(r"^(?:template\s*<.*>\s*)?(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+"
                              r"(?:alignas\([^)]*\)\s+)?(\w+)")
ALIAS = re.compile(r"^(?:template\s*<.*>\s*)?using\s+(\w+)\s*=\s*(.*)")
USING = re.compile(r"^using\s+((?:\w+::)+)(\w+)\s*;")
INCLUDE = re.compile(r'^#\s*include\s+"([^"]+)"')
MACRO = re.compile(r"^#\s*define\s+(\w+)")
PLUGIN = re.compile(r"Q_IMPORT_QML_PLUGIN\s*\(\s*(\w+)\s*\)")
NAME_BEFORE = re.compile(r"(~?\w+)\s*(?:<[^<>()]*>)?\s*(?:\(|=|\{|;|\[)")


def declared_names(path, depth=0):
    """The file-level names of `path`: name -> None, or for an alias the type it names (an alias may stand in two
    files of a group if both name the same type)."""
    names = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            lines = source.read().split("\n")
    except OSError:
        return names
    in_comment = False
    continued = False
    for line in lines:
        if in_comment:
            if "*/" in line:
                in_comment = False
            continue
        if line.startswith("/*") and "*/" not in line:
            in_comment = True
            continue
        was_continued = continued
        continued = line.rstrip().endswith("\\")
        if was_continued or not line or line[0].isspace():
            continue
        if (include := INCLUDE.match(line)) and depth < 2:
            # A header of the program's own folder: its names come with it, and two files may both include it.
            header = os.path.join(os.path.dirname(path), include.group(1))
            if os.path.isfile(header) and header.endswith(".h"):
                for name, aliased in declared_names(header, depth + 1).items():
                    names.setdefault(name, aliased if aliased is not None else "header " + os.path.realpath(header))
            continue
        if (macro := MACRO.match(line)):
            names[macro.group(1)] = None
            continue
        for plugin in PLUGIN.finditer(line):
            names["plugin:" + plugin.group(1)] = None
        if line.startswith(("#", "//", "}", "{", ")", "namespace", "using namespace", "extern \"C\"", "public:",
                            "private:", "protected:")) or SKIPPED_MACROS.match(line):
            continue
        if (alias := ALIAS.match(line)):
            names[alias.group(1)] = alias.group(2).strip()
            continue
        if (used := USING.match(line)):
            # The same using-declaration may stand in any number of files; another thing of its name may not.
            names[used.group(2)] = "using " + used.group(1) + used.group(2)
            continue
        if (declaration := TYPE_DECLARATION.match(line)):
            names[declaration.group(1)] = None
            continue
        text = re.sub(r"//.*", "", line)
        text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
        for match in NAME_BEFORE.finditer(text):
            name = match.group(1)
            if name not in KEYWORDS and not name.isdigit():
                names[name] = None
                break
    return names


def clash(group, names):
    return any(name in group and (aliased is None or group[name] != aliased) for name, aliased in names.items())


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    prefix, size, files = argv[0], int(argv[1]), argv[2:]
    groups = []  # [names, files]
    for path in files:
        names = declared_names(path)
        for group in groups:
            if len(group[1]) < size and not clash(group[0], names):
                group[0].update(names)
                group[1].append(path)
                break
        else:
            groups.append([dict(names), [path]])
    for index, (_, members) in enumerate(groups):
        if len(members) < 2:
            continue
        for path in members:
            print(f"{prefix}{index} {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
