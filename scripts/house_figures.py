#!/usr/bin/env python3
"""The house in figures: the product's source files over 400 lines and its functions over 60.

    python3 scripts/house_figures.py [ROOT] [--file-lines N] [--function-lines N]

ROOT is the top folder of a checkout (default: this one's); an older commit can be measured
from an unpacked `git archive`. The product is the floors of ROOT/cmake/Layers.txt (the folders
tests/ and bench/ are outside it); every *.h, *.cpp, *.h.in and *.cpp.in in them counts.

How it counts. A file's lines are its newline-ended lines. For functions, comments, string and
character literals and preprocessor lines are blanked first (their lines kept), then the braces
are followed. A "{" met at namespace or class level opens a function's body when the text since
the last ";", "{" or "}" there (the head) ends in the parameters' ")", before const, noexcept,
override, final or a trailing return type, and holds no "=" outside brackets (a lambda bound to
a name, an initializer); a constructor's initializer list may stand between, its members in
parentheses or braces. A brace inside an open parenthesis of the head (a lambda as an argument)
is part of the head. Everything up to the body's matching "}" belongs to the function, lambdas
and local classes included; a member function defined in its class is named with the class. A
function's length runs from the line of its name to the line of its closing brace, both
counted. A function that a macro writes is not seen.
"""

import argparse
import pathlib
import re
import sys

SUFFIXES = (".h", ".cpp", ".h.in", ".cpp.in")
CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof"}
TRAILING = re.compile(
    r"(?:\s*(?:const|noexcept(?:\s*\([^()]*\))?|override|final|mutable|volatile|&&|&"
    r"|->\s*[\w:<>,\s*&]+?))*\s*$"
)


def floors(root):
    """The product's folders, as cmake/Layers.txt names them."""
    names = []
    for line in (root / "cmake" / "Layers.txt").read_text().splitlines():
        words = line.split("#", 1)[0].split()
        if words and words[0] != "outside:":
            names.append(words[0])
    return names


def blank_literals(text):
    """The text with comments, literals and preprocessor lines as spaces, newlines kept."""
    out = []
    i, n = 0, len(text)
    at_line_start = True

    def blank(s):
        return "".join(c if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            end = i
            # A directive runs to the first newline not escaped by a backslash.
            while end < n and not (text[end] == "\n" and text[end - 1] != "\\"):
                end += 1
            out.append(blank(text[i:end]))
            i = end
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            delimiter = text[i + 2 : text.find("(", i + 2)]
            end = text.find(")" + delimiter + '"', i)
            end = n if end < 0 else end + len(delimiter) + 2
        elif c == '"' or (c == "'" and (i == 0 or not text[i - 1].isalnum())):
            end = i + 1
            while end < n and text[end] != c:
                end += 2 if text[end] == "\\" else 1
            end += 1
        else:
            out.append(c)
            i += 1
            continue
        out.append(blank(text[i:end]))
        i = end
    return "".join(out)


def top_level(head):
    """The head, as long as it was, with the inside of every bracket pair ((), [], <>, {})
    blanked and its closing bracket written as ")"; operator symbols blanked too."""
    head = re.sub(
        r"\boperator\s*(?:\(\)|\[\]|[^\s\w(]+)",
        lambda m: "operator" + " " * (len(m.group(0)) - len("operator")),
        head,
    )
    out, depth = [], 0
    for k, ch in enumerate(head):
        if ch == ">" and k > 0 and head[k - 1] == "-":
            out.append(ch)
        elif ch in "([<{":
            depth += 1
            out.append(" ")
        elif ch in ")]>}":
            # A "->" or a comparison in a default value never makes the depth negative.
            depth = max(0, depth - 1)
            out.append(")" if depth == 0 and ch in ")}" else " ")
        else:
            out.append(ch if depth == 0 or ch == "\n" else " ")
    return "".join(out)


def classify(head):
    """What a "{" at namespace or class level opens, after `head`: ("function", name, offset
    of the name in the head), ("scope", class name or None), ("inner",) for a brace that is
    part of the head (a lambda in an argument, a member braced in an initializer list), or
    ("block",) (an initializer, an enum's values)."""
    if head.count("(") > head.count(")"):
        return ("inner",)
    flat = top_level(head)
    first_close = flat.find(")")
    initializer_list = first_close >= 0 and re.search(r"(?<!:):(?!:)", flat[first_close:])
    if initializer_list and re.search(r"[\w>]\s*$", head):
        return ("inner",)
    # "=" outside brackets: a variable, a lambda bound to a name, an initializer.
    if "=" not in flat and TRAILING.sub("", flat).endswith(")"):
        match = re.search(r"((?:[\w~]+\s*::\s*)*(?:operator|~?\w+))\s*\)", flat)
        if match and match.group(1).split("::")[-1].strip() not in CONTROL:
            name = re.sub(r"\s+", "", match.group(1))
            if name.endswith("operator"):
                name += re.match(r"\s*(\(\)|\[\]|[^\s\w(]*)", head[match.end(1) :]).group(1)
            return ("function", name, match.start())
        return ("block",)
    if re.search(r"\b(namespace|extern)\b", head):
        return ("scope", None)
    name = container_name(head)
    return ("scope", name) if name else ("block",)


def container_name(head):
    """The name of the class, struct or union whose body this head opens, or None."""
    head = re.sub(r"template\s*<.*>", " ", head, flags=re.S)
    match = re.search(r"\b(?:class|struct|union)\s+(?:\[\[.*?\]\]\s*)?(\w+)", head)
    return match.group(1) if match else None


def functions(text):
    """(name, first line, last line) of every function defined in the text."""
    code = blank_literals(text)
    found = []
    # The open braces, outermost first: ("scope", class name or None), ("function", name,
    # first line), ("inner",) or ("block",).
    stack = []
    head_start = 0
    line = 1
    for k, ch in enumerate(code):
        if ch == "\n":
            line += 1
        if ch not in "{};":
            continue
        nested = any(entry[0] != "scope" for entry in stack)
        if ch == "{" and nested:
            stack.append(("block",))
        elif ch == "{":
            head = code[head_start:k]
            entry = classify(head)
            if entry[0] == "function":
                classes = [e[1] for e in stack if e[0] == "scope" and e[1]]
                first = line - head[entry[2] :].count("\n")
                entry = ("function", "::".join(classes + [entry[1]]), first)
            stack.append(entry)
            if entry[0] != "inner":
                head_start = k + 1
        elif ch == "}" and stack:
            entry = stack.pop()
            if entry[0] == "function":
                found.append((entry[1], entry[2], line))
            if entry[0] != "inner" and not any(e[0] != "scope" for e in stack):
                head_start = k + 1
        elif ch == ";" and not nested:
            head_start = k + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--file-lines", type=int, default=400)
    parser.add_argument("--function-lines", type=int, default=60)
    args = parser.parse_args()
    root = pathlib.Path(args.root)

    long_files, long_functions = [], []
    for folder in floors(root):
        for path in sorted((root / folder).rglob("*")):
            if not path.is_file() or not path.name.endswith(SUFFIXES):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            relative = path.relative_to(root).as_posix()
            lines = text.count("\n")
            if lines > args.file_lines:
                long_files.append((lines, relative))
            for name, first, last in functions(text):
                if last - first + 1 > args.function_lines:
                    long_functions.append((last - first + 1, f"{relative}:{first}", name))

    print(f"files over {args.file_lines} lines: {len(long_files)}")
    for lines, relative in sorted(long_files, reverse=True):
        print(f"  {lines:5}  {relative}")
    print(f"functions over {args.function_lines} lines: {len(long_functions)}")
    for lines, where, name in sorted(long_functions, key=lambda f: (-f[0], f[1])):
        print(f"  {lines:5}  {name}  ({where})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
