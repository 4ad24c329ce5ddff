#!/usr/bin/env python3
"""Holds the source tree to the floors of cmake/Layers.txt.

  check_layers.py --root ROOT --layers LAYERS [--links LINKS]

Every file of a floor includes (by a quoted path, or an angle path whose first part is a floor)
only its own folder and the floors below it; a quoted include names a listed floor. Every
top-level folder of ROOT that holds C or C++ sources is a floor or stands outside. A core floor
includes no angle header beyond the C++ standard library. With LINKS (written by
cmake/Layers.cmake at configure time: "FOLDER PUBLIC|PRIVATE|BUILT FOLDER" a line), each floor
the build defines links exactly the floors it includes: PUBLIC those its headers include, PRIVATE those
only its sources include.

A floor marked "module loaded by FLOOR" is a loadable module: it stands above the floor that
loads it, no other floor includes its headers or links it, its file name libtarvelin-NAME.so
appears in sources of its loading floor and of no other floor, and (with LINKS) the build makes
it a MODULE target ("FOLDER MODULE FOLDER"), while no floor not marked so is one.

Prints one line per violation and exits 1 when there is any, 0 otherwise; 2 on a malformed
layers file.
"""

import argparse
import pathlib
import re
import sys

SOURCE = re.compile(r"\.(h|hpp|hh|cpp|cc|cxx|c)(\.in)?$")
HEADER = re.compile(r"\.(h|hpp|hh)(\.in)?$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
MODULE_FILE = re.compile(r"libtarvelin-([A-Za-z0-9_]+)\.so")

# The headers of the C++20 standard library, the C ones in their <cxxx> form among them. The
# <xxx.h> forms of the C headers are left out on purpose: the core includes <cstring>, not
# <string.h>, which keeps it clear of the C library's platform extensions.
STANDARD = set(
    """
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution expected filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map memory memory_resource mutex new numbers numeric
    optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    """.split()
)


class LayersError(Exception):
    pass


def read_layers(path):
    """The floors bottom to top, the set of core floors, the folders outside and each module's
    loading floor."""
    floors, core, outside, modules = [], set(), set(), {}
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("outside:"):
            outside.update(line[len("outside:") :].split())
            continue
        words = line.split()
        is_module = len(words) == 5 and words[1:4] == ["module", "loaded", "by"]
        if not is_module and (len(words) > 2 or (len(words) == 2 and words[1] != "core")):
            raise LayersError(
                f"{path}:{number}: expected 'FOLDER', 'FOLDER core' or "
                f"'FOLDER module loaded by FLOOR': {raw}")
        if words[0] in floors or words[0] in outside:
            raise LayersError(f"{path}:{number}: {words[0]} is listed twice")
        if is_module:
            if words[4] not in floors:
                raise LayersError(
                    f"{path}:{number}: module {words[0]} is loaded by {words[4]}, "
                    "which is no floor below it")
            modules[words[0]] = words[4]
        floors.append(words[0])
        if len(words) == 2:
            core.add(words[0])
    if outside & set(floors):
        raise LayersError(f"{path}: {' '.join(sorted(outside & set(floors)))} both floor and outside")
    return floors, core, outside, modules


def sources_of(folder):
    return sorted(p for p in folder.rglob("*") if p.is_file() and SOURCE.search(p.name))


def includes_of(path):
    """(line number, delimiter, included path) for every #include of the file."""
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return  # gone since the folder was listed (a test's scratch file): nothing to check
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2).strip()


def check_tree(root, floors, core, outside, modules):
    """Violations of the include and loading rules, and per floor the floors its headers and
    sources include."""
    level = {name: i for i, name in enumerate(floors)}
    problems = []
    used = {name: {"header": set(), "source": set()} for name in floors}
    for entry in sorted(root.iterdir()):
        if not entry.is_dir() or entry.name.startswith((".", "build")):
            continue
        if entry.name not in level and entry.name not in outside and sources_of(entry):
            problems.append(f"{entry.name}/: holds sources but is not in the order")
    for floor in floors:
        folder = root / floor
        if not folder.is_dir():
            problems.append(f"{floor}/: listed in the order but missing")
            continue
        for path in sources_of(folder):
            shown = path.relative_to(root)
            kind = "header" if HEADER.search(path.name) else "source"
            problems += check_loads(path, shown, floor, modules)
            for number, delimiter, included in includes_of(path):
                first = included.split("/", 1)[0] if "/" in included else None
                closing = ">" if delimiter == "<" else '"'
                where = f"{shown}:{number}: #include {delimiter}{included}{closing}"
                if first in level:
                    if first in modules and first != floor:
                        problems.append(f"{where}: {first} is a module, loaded and never included")
                    elif level[first] > level[floor]:
                        problems.append(f"{where}: {first} stands above {floor}")
                    elif first != floor:
                        used[floor][kind].add(first)
                elif delimiter == '"' or first in outside:
                    problems.append(f"{where}: names no folder of the order")
                elif floor in core and included not in STANDARD:
                    problems.append(f"{where}: {floor} is core and includes only standard C++")
    for module, loader in modules.items():
        if not any(module in named_modules(path) for path in sources_of(root / loader)):
            problems.append(f"{loader}/: loads module {module} by the order, but no source of it "
                            f"names libtarvelin-{module}.so")
    return problems, used


def named_modules(path):
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return set()
    return set(MODULE_FILE.findall(text))


def check_loads(path, shown, floor, modules):
    """A module's file named in a source of a floor that does not load it, or of no module."""
    problems = []
    for name in sorted(named_modules(path)):
        if name not in modules:
            problems.append(f"{shown}: names libtarvelin-{name}.so, which is no module of the order")
        elif modules[name] != floor:
            problems.append(f"{shown}: loads module {name}, which only {modules[name]} loads")
    return problems


def read_links(path):
    links = {}
    for raw in path.read_text(encoding="utf-8").splitlines():
        if raw.strip():
            folder, visibility, linked = raw.split()
            entry = links.setdefault(folder, {"PUBLIC": set(), "PRIVATE": set(), "MODULE": False})
            if visibility == "MODULE":
                entry["MODULE"] = True
            elif visibility != "BUILT":
                entry[visibility].add(linked)
    return links


def check_links(floors, used, links, modules):
    problems = []
    for floor in (f for f in floors if f in links):
        linked = links[floor]
        if linked["MODULE"] and floor not in modules:
            problems.append(f"{floor}/: builds a module, but the order does not mark it one")
        if floor in modules and not linked["MODULE"]:
            problems.append(f"{floor}/: is a module by the order, but builds no MODULE target")
        for name in sorted((linked["PUBLIC"] | linked["PRIVATE"]) & set(modules)):
            if name != floor:
                problems.append(f"{floor}/: links module {name}, which is loaded, never linked")
        public = linked["PUBLIC"] - {floor}
        private = linked["PRIVATE"] - {floor} - public
        want_public = used[floor]["header"]
        want_private = used[floor]["source"] - want_public
        for name in sorted(want_public - public):
            problems.append(f"{floor}/: a header includes {name} but {floor} does not link it PUBLIC")
        for name in sorted(want_private - private - public):
            problems.append(f"{floor}/: includes {name} but does not link it")
        for name in sorted(want_private & public):
            problems.append(f"{floor}/: links {name} PUBLIC but only its sources include it")
        for name in sorted((public | private) - want_public - want_private):
            problems.append(f"{floor}/: links {name} but includes nothing of it")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=pathlib.Path)
    parser.add_argument("--layers", required=True, type=pathlib.Path)
    parser.add_argument("--links", type=pathlib.Path)
    args = parser.parse_args(argv)
    try:
        floors, core, outside, modules = read_layers(args.layers)
    except LayersError as error:
        print(error, file=sys.stderr)
        return 2
    problems, used = check_tree(args.root, floors, core, outside, modules)
    if args.links:
        problems += check_links(floors, used, read_links(args.links), modules)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} violation(s) of {args.layers}", file=sys.stderr)
        return 1
    print(f"{len(floors)} floors, every include and link in order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
