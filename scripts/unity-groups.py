#!/usr/bin/env python3
"""Puts the files of each target into unity groups in which no two files declare the same name.

Files compiled together as one unit see each other's file-level names: two helpers of one name in unnamed
namespaces of two files are a redefinition there, or worse an overload that quietly takes the other file's
helper. A name counts when a file declares it at the left margin at namespace scope (our format puts every
file-level declaration there), as a macro, or as a QML plug-in it imports, and so do the names of a header of the
file's own folder it includes; the same header, alias or using-declaration may stand in several files of a group.
Each file goes into the first group of fewer than <size> files that shares no name with it. Prints
"<target>\t<group>\t<file>" lines; a file in no line stays a unit of its own.

Usage: unity-groups.py <request> <size>, the request a "<target>\t<folder>\t<file>" line for each file;
unity-groups.py --self-test checks the rules on small files of its own.
"""

import os
import re
import sys
import tempfile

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
NAMESPACE = re.compile(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*\{\s*$")
MACRO_CALL = re.compile(r"^[A-Z][A-Z0-9_]*\s*\(")
INCLUDE = re.compile(r'^#\s*include\s+"([^"]+)"')
MACRO = re.compile(r"^#\s*define\s+(\w+)")
PLUGIN = re.compile(r"Q_IMPORT_QML_PLUGIN\s*\(\s*(\w+)\s*\)")
NAME_BEFORE = re.compile(r"((?:\w+::)*~?\w+)\s*(?:<[^<>()]*>)?\s*(?:\(|=|\{|;|\[)")


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def skeleton(text):
    """The text without comments, and with every string and character literal empty: braces and names in them are
    not the program's. Lines stay where they were."""
    def emptied(match):
        token = match.group(0)
        lines = "\n" * token.count("\n")
        return lines if token.startswith("/") else '""' + lines
    return TOKEN.sub(emptied, text)


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where a header named in quotes is looked for after the including file's own folder.
INCLUDE_ROOTS = [os.path.join(ROOT, "tests", "support"), os.path.join(ROOT, "src")]
USING_NAMESPACE = re.compile(r"^using\s+namespace\s+(?:::)?([\w:]+)\s*;")
headers = {}


def header_names(path, depth):
    """The names a header declares, with those of the headers it names in turn, each as declared."""
    if path not in headers:
        headers[path] = {}  # a header that names itself, through others, adds nothing more
        headers[path] = declared_names(path, depth)
    return headers[path]


def found_header(including, name):
    for folder in [os.path.dirname(including)] + INCLUDE_ROOTS:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


# What a header declares is a name of the whole program (no header of ours has an unnamed namespace or a static
# function): two headers that declare it, as two forward declarations of one class or two overloads of from_json
# do, name the same thing, as they do in any file that includes both. What clashes is a header's name and a file's
# own name, and two headers that each define one name (two inline printers of QString).
HEADER_NAME = "declared in a header"


def declared_only(depth, line):
    """HEADER_NAME for a header's line that declares and defines nothing ("class Clock;", "void f(int x);"): two
    headers may say it both. None for what has a body or a value: two definitions of one name clash."""
    code = line.strip()
    if "(" in code:
        # A default argument is not a value of the name.
        code = code[:code.index("(")] + code[code.rindex(")") + 1:] if ")" in code else code
    return HEADER_NAME if depth > 0 and code.endswith(";") and "{" not in code and "=" not in code else None


def declared_names(path, depth=0):
    """The file-level names of `path`: name -> None, or for an alias or a using-declaration what it names (the same
    one may stand in two files of a group), or for a header's name HEADER_NAME (two files may both see it)."""
    names = {}
    from_headers = {}
    directives = set()
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        raw_lines = text.split("\n")
        lines = skeleton(text).split("\n")
    except OSError:
        return names
    continued = False
    # The namespaces the line is in, each with the brace depth inside it: a name declared in a named one is that
    # namespace's (an unnamed one adds nothing), so a using-declaration of a header's name is that name.
    namespaces = []
    braces = 0

    file_local = set()  # the names declared in an unnamed namespace

    def key(name):
        qualifier = "::".join(part for part, _ in namespaces if part)
        qualified = qualifier + "::" + name if qualifier else name
        if any(not part for part, _ in namespaces):
            file_local.add(qualified)
        return qualified

    for number, line in enumerate(lines):
        at_namespace_scope = braces == (namespaces[-1][1] if namespaces else 0)
        braces += line.count("{") - line.count("}")
        while namespaces and braces < namespaces[-1][1]:
            namespaces.pop()
        was_continued = continued
        continued = line.rstrip().endswith("\\")
        if was_continued or not line or line[0].isspace() or not at_namespace_scope:
            continue
        if (opened := NAMESPACE.match(line)):
            namespaces.append((opened.group(1), braces))
            continue
        if (include := INCLUDE.match(raw_lines[number])):
            # A header of ours: its names come with it, and two files may both include it.
            header = found_header(path, include.group(1))
            if header and header.endswith(".h") and depth < 3:
                for name, aliased in header_names(header, depth + 1).items():
                    from_headers.setdefault(name, aliased if aliased is not None else "header " + header)
            continue
        if not namespaces and (directive := USING_NAMESPACE.match(line)):
            directives.add(directive.group(1))
            continue
        if (macro := MACRO.match(line)):
            names[macro.group(1)] = None
            continue
        for plugin in PLUGIN.finditer(line):
            names["plugin:" + plugin.group(1)] = None
        if line.startswith(("#", "}", "{", ")", "using namespace", "extern \"C\"")) or SKIPPED_MACROS.match(line) \
                or MACRO_CALL.match(line):
            continue
        if (alias := ALIAS.match(line)):
            names[key(alias.group(1))] = alias.group(2).strip().rstrip(";").strip()
            continue
        if (used := USING.match(line)):
            names[key(used.group(2))] = used.group(1) + used.group(2)
            continue
        if (declaration := TYPE_DECLARATION.match(line)):
            names[key(declaration.group(1))] = declared_only(depth, line)
            continue
        for match in NAME_BEFORE.finditer(line):
            name = match.group(1)
            if name not in KEYWORDS and not name.isdigit():
                if name.endswith("PrintTo"):
                    # GoogleTest's printers: one overload for each type, so the type is part of the name.
                    parameter = line[match.end():].split(",")[0].split(")")[0]
                    name += "(" + " ".join(re.sub(r"\w+\s*$", "", parameter).split()) + ")"
                names[key(name)] = declared_only(depth, line)
                break
    for name, aliased in from_headers.items():
        if names.get(name, aliased) is None and aliased == HEADER_NAME and name not in file_local:
            # The file defines what its header declares (a from_json of its own type, say): the program's name.
            names[name] = HEADER_NAME
        names.setdefault(name, aliased)
    # A using-directive makes the names of that namespace the file's own: a file that uses a header's name
    # unqualified clashes with another that declares the same name itself.
    for directive in directives:
        for name in from_headers:
            if name.startswith(directive + "::") and "::" not in name[len(directive) + 2:]:
                names.setdefault(name[len(directive) + 2:], name)
    return names


def compatible(first, second):
    """Whether two files that say one name each as given may share a unit: the same alias or header, or a header's
    declaration beside another header's (or the same one's) definition. A file's own name goes with nothing."""
    if first is None or second is None:
        return False
    if first == second:
        return True
    return HEADER_NAME in (first, second) and all(
        said == HEADER_NAME or said.startswith("header ") for said in (first, second))


def clash(group, names):
    return any(not compatible(said, aliased) for name, aliased in names.items() for said in group.get(name, ()))


def grouped(files, size):
    """Lists of the files of one target, each a group of at most `size` that shares no name."""
    groups = []  # [name -> what each file of the group says it is, files]
    for path in files:
        names = declared_names(path)
        for group in groups:
            if len(group[1]) < size and not clash(group[0], names):
                break
        else:
            group = [{}, []]
            groups.append(group)
        for name, aliased in names.items():
            group[0].setdefault(name, set()).add(aliased)
        group[1].append(path)
    return [members for _, members in groups if len(members) > 1]


# (what, file a, file b, header of their folder, whether a and b may share a unit)
SELF_TEST_CASES = [
    ("the same helper in two unnamed namespaces", "namespace {\nint helper() {\n    return 1;\n}\n} // namespace\n",
     "namespace {\nint helper(long x) {\n    return 2;\n}\n} // namespace\n", "", False),
    ("different helpers", "namespace {\nint one() {\n    return 1;\n}\n} // namespace\n",
     "namespace {\nint two() {\n    return 2;\n}\n} // namespace\n", "", True),
    ("a constant and a function of one name", "const QString key = QStringLiteral(\"k\");\n",
     "QString key(int n);\n", "", False),
    ("the same using-declaration", "using tarnwick::test::TempHome;\n", "using tarnwick::test::TempHome;\n", "", True),
    ("an alias of one name for two types", "using Kind = A::Kind;\n", "using Kind = B::Kind;\n", "", False),
    ("a using-declaration and a type of that name", "using tarnwick::Failure;\n", "struct Failure {\n};\n", "", False),
    ("a header's name brought in by a using-directive, and the same name declared",
     "#include \"Shared.h\"\nusing namespace tarnwick::test;\n", "namespace {\nclass Scope {};\n} // namespace\n",
     "namespace tarnwick::test {\nclass Scope {};\n} // namespace tarnwick::test\n", False),
    ("one header in both", "#include \"Shared.h\"\n", "#include \"Shared.h\"\n",
     "namespace tarnwick::test {\nclass Scope {};\n} // namespace tarnwick::test\n", True),
    ("one class forward-declared in two headers", "#include \"Shared.h\"\n", "#include \"Other.h\"\n",
     {"Shared.h": "namespace tarnwick {\nclass Clock;\n} // namespace tarnwick\n",
      "Other.h": "namespace tarnwick {\nclass Clock;\n} // namespace tarnwick\n"}, True),
    ("two files that define what their headers declare",
     "#include \"Shared.h\"\nnamespace tarnwick {\nvoid from_json(const Json &j, A &a) {\n}\n} // namespace tarnwick\n",
     "#include \"Other.h\"\nnamespace tarnwick {\nvoid from_json(const Json &j, B &b) {\n}\n} // namespace tarnwick\n",
     {"Shared.h": "namespace tarnwick {\nvoid from_json(const Json &j, A &a);\n} // namespace tarnwick\n",
      "Other.h": "namespace tarnwick {\nvoid from_json(const Json &j, B &b);\n} // namespace tarnwick\n"}, True),
    ("a file's own helper beside its header's name of the same name",
     "#include \"Shared.h\"\nnamespace tarnwick {\nnamespace {\nint helper(int x) {\n    return x;\n}\n} // namespace\n"
     "} // namespace tarnwick\n",
     "#include \"Shared.h\"\nnamespace tarnwick {\nnamespace {\nint helper(int x) {\n    return x;\n}\n} // namespace\n"
     "} // namespace tarnwick\n",
     "namespace tarnwick {\nint helper(long x);\n} // namespace tarnwick\n", False),
    ("a class defined in one header and declared in another", "#include \"Shared.h\"\n", "#include \"Other.h\"\n",
     {"Shared.h": "namespace tarnwick {\nclass Clock {\npublic:\n    int now();\n};\n} // namespace tarnwick\n",
      "Other.h": "namespace tarnwick {\nclass Clock;\nsize_t qHash(const Row &row, size_t seed = 0);\n"
                 "} // namespace tarnwick\n"},
     True),
    ("one printer defined in two headers", "#include \"Shared.h\"\n", "#include \"Other.h\"\n",
     {"Shared.h": "inline void PrintTo(const QString &text, std::ostream *out) {\n}\n",
      "Other.h": "inline void PrintTo(const QString &value, std::ostream *out) {\n}\n"}, False),
    ("a header's name and a file's own name", "#include \"Shared.h\"\n",
     "namespace tarnwick {\nnamespace {\nint helper() {\n    return 1;\n}\n} // namespace\n} // namespace tarnwick\n",
     "namespace tarnwick {\nint helper(long x);\n} // namespace tarnwick\n", False),
    ("printers of one type", "void PrintTo(const QString &text, std::ostream *out);\n",
     "void PrintTo(const QString &value, std::ostream *out);\n", "", False),
    ("printers of two types", "void PrintTo(const QString &text, std::ostream *out);\n",
     "void PrintTo(const Row &row, std::ostream *out);\n", "", True),
    ("a macro of one name", "#define CHECK_ROW(x) x\n", "#define CHECK_ROW(y) y\n", "", False),
    ("one QML plug-in imported twice", "Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)\n",
     "Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)\n", "", False),
    ("names inside bodies, strings, comments and raw strings",
     "TEST(A, B) {\n    int helper = 1;\n}\n// int helper() {\nconst char *text = R\"(\n{\nint helper() {\n)\";\n",
     "namespace {\nint helper() {\n    return 1;\n}\n} // namespace\n", "", True),
    ("members of two classes", "void First::load() {\n}\n", "void Second::load() {\n}\n", "", True),
]


def self_test():
    failures = 0
    for what, first, second, header, together in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            headers_of_case = header if isinstance(header, dict) else {"Shared.h": header}
            for name, text in [("A.cpp", first), ("B.cpp", second)] + list(headers_of_case.items()):
                with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                    out.write(text)
                paths.append(os.path.join(folder, name))
            groups = grouped(paths[:2], 6)
            shared = bool(groups) and len(groups[0]) == 2
        if shared != together:
            failures += 1
            print(f"FAIL {what}: {'one unit' if shared else 'apart'}, expected {'one unit' if together else 'apart'}")
        else:
            print(f"ok   {what}")
    return 1 if failures else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    request, size = argv[0], int(argv[1])
    targets = {}  # target -> (folder, [files])
    users = {}  # (folder, file) -> how many targets of the folder compile it
    with open(request, encoding="utf-8") as lines:
        for line in lines:
            target, folder, path = line.rstrip("\n").split("\t")
            targets.setdefault(target, (folder, []))[1].append(path)
            users[(folder, path)] = users.get((folder, path), 0) + 1
    for target, (folder, files) in targets.items():
        # A file's group is a property of the file in its folder: a file two targets of the folder compile stays
        # a unit of its own.
        own = [path for path in files if users[(folder, path)] == 1]
        for index, members in enumerate(grouped(own, size)):
            for path in members:
                print(f"{target}\t{target}_{index}\t{path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
