#!/usr/bin/env python3
"""check_layers.py run on small planted trees: every kind of fault it exists for is reported
(with its exit status 1 and the file named), and a tree in order passes."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

# The check runs in this process (its main() returns the exit status): a fresh interpreter per
# case cost seconds each on a busy machine.
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

LAYERS = """# bottom to top
platform
text core
batch
outside: tests
"""

# A tree in order: every floor includes itself and the floors below; `tests` includes anything.
CLEAN = {
    "platform/Failure.h": "#pragma once\n#include <unistd.h>\n",
    "platform/Failure.cpp": '#include "platform/Failure.h"\n',
    "text/Rules.h": '#pragma once\n#include "platform/Failure.h"\n#include <string>\n',
    "text/Rules.cpp": '#include "text/Rules.h"\n#include <cstring>\n// #include "batch/Run.h"\n',
    "batch/Run.cpp": '#include "text/Rules.h"\n#include <sys/wait.h>\n',
    "tests/RunTest.cpp": '#include "batch/Run.h"\n#include "support/Files.h"\n',
    "data/man.1.in": ".TH\n",
}
CLEAN_LINKS = """platform BUILT platform
text BUILT text
text PUBLIC platform
batch BUILT batch
batch PRIVATE text
"""

# name, files added to (or replacing those of) the clean tree, links text, status, message part
CASES = [
    ("clean tree", {}, CLEAN_LINKS, 0, "every include and link in order"),
    ("upward include", {"platform/Failure.cpp": '#include "text/Rules.h"\n'}, None, 1,
     "platform/Failure.cpp:1: #include \"text/Rules.h\": text stands above platform"),
    ("upward include, angle form", {"text/Rules.cpp": "#include <batch/Run.h>\n"}, None, 1,
     "batch stands above text"),
    ("upward include, spaced directive in a subfolder",
     {"platform/posix/Io.h": '  #  include "batch/Run.h"\n'}, None, 1,
     "platform/posix/Io.h:1"),
    ("folder missing from the order", {"text/Rules.cpp": '#include "extra/Thing.h"\n'}, None, 1,
     "names no folder of the order"),
    ("include without a folder", {"batch/Run.cpp": '#include "Rules.h"\n'}, None, 1,
     "names no folder of the order"),
    ("floor includes a folder outside", {"batch/Run.cpp": '#include "tests/Helper.h"\n'}, None, 1,
     "names no folder of the order"),
    ("sources in an unlisted folder", {"extra/Thing.cpp": "int x;\n"}, None, 1,
     "extra/: holds sources but is not in the order"),
    ("core floor includes a POSIX header", {"text/Rules.cpp": "#include <iconv.h>\n"}, None, 1,
     "text is core and includes only standard C++"),
    ("core floor includes a C header in its .h form", {"text/Rules.h": "#include <string.h>\n"},
     None, 1, "text is core"),
    ("link missing", {}, CLEAN_LINKS.replace("batch PRIVATE text\n", ""), 1,
     "batch/: includes text but does not link it"),
    ("link to a floor not included", {}, CLEAN_LINKS + "batch PRIVATE platform\n", 1,
     "batch/: links platform but includes nothing of it"),
    ("header's floor linked PRIVATE", {}, CLEAN_LINKS.replace("PUBLIC platform", "PRIVATE platform"),
     1, "text/: a header includes platform but text does not link it PUBLIC"),
    ("source's floor linked PUBLIC", {}, CLEAN_LINKS.replace("PRIVATE text", "PUBLIC text"), 1,
     "batch/: links text PUBLIC but only its sources include it"),
    ("floor left out of the build", {}, CLEAN_LINKS.replace("batch BUILT batch\nbatch PRIVATE text\n", ""),
     0, "every include and link in order"),
]

# A tree with a module: `drawing` is loaded by `text` at run time, by its file name.
MODULE_LAYERS = """platform
text core
drawing module loaded by text
batch
outside: tests
"""
MODULE_FILES = {
    **CLEAN,
    "text/DrawingTable.h": '#pragma once\ninline constexpr const char* file = "libtarvelin-drawing.so";\n',
    "drawing/Pdf.cpp": '#include "text/DrawingTable.h"\n#include <cairo.h>\n',
}
MODULE_LINKS = CLEAN_LINKS + "drawing BUILT drawing\ndrawing MODULE drawing\ndrawing PRIVATE text\n"

# name, files added to (or replacing those of) the module tree, links text, status, message part
MODULE_CASES = [
    ("module in order", {}, MODULE_LINKS, 0, "every include and link in order"),
    ("floor includes a module's header", {"batch/Run.cpp": '#include "drawing/Pdf.h"\n'}, None, 1,
     "batch/Run.cpp:1: #include \"drawing/Pdf.h\": drawing is a module, loaded and never included"),
    ("floor links a module", {}, MODULE_LINKS + "batch PRIVATE drawing\n", 1,
     "batch/: links module drawing, which is loaded, never linked"),
    ("another floor loads the module", {"batch/Run.cpp": 'const char* f = "libtarvelin-drawing.so";\n'},
     None, 1, "batch/Run.cpp: loads module drawing, which only text loads"),
    ("a floor loads a file that is no module", {"text/Other.cpp": '"libtarvelin-other.so"\n'}, None,
     1, "text/Other.cpp: names libtarvelin-other.so, which is no module of the order"),
    ("loading floor names no module file", {"text/DrawingTable.h": "#pragma once\n"}, None, 1,
     "text/: loads module drawing by the order, but no source of it names libtarvelin-drawing.so"),
    ("module built as a plain library", {}, MODULE_LINKS.replace("drawing MODULE drawing\n", ""), 1,
     "drawing/: is a module by the order, but builds no MODULE target"),
    ("module target not marked in the order", {}, CLEAN_LINKS + "batch MODULE batch\n", 1,
     "batch/: builds a module, but the order does not mark it one"),
]


def run_check(files, layers=LAYERS, links=None):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "root"
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        layers_path = pathlib.Path(folder) / "Layers.txt"
        layers_path.write_text(layers, encoding="utf-8")
        argv = ["--root", str(root), "--layers", str(layers_path)]
        if links is not None:
            links_path = pathlib.Path(folder) / "links.txt"
            links_path.write_text(links, encoding="utf-8")
            argv += ["--links", str(links_path)]
        output = io.StringIO()
        with contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
            code = check_layers.main(argv)
        return code, output.getvalue()


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, links, status, message in CASES:
            with self.subTest(name):
                code, output = run_check({**CLEAN, **changes}, links=links)
                self.assertEqual(code, status, output)
                self.assertIn(message, output)

    def test_module_cases(self):
        for name, changes, links, status, message in MODULE_CASES:
            with self.subTest(name):
                code, output = run_check({**MODULE_FILES, **changes}, layers=MODULE_LAYERS,
                                         links=links)
                self.assertEqual(code, status, output)
                self.assertIn(message, output)

    def test_every_violation_is_reported(self):
        code, output = run_check({
            **CLEAN,
            "platform/Failure.cpp": '#include "text/Rules.h"\n#include "batch/Run.h"\n',
        })
        self.assertEqual(code, 1, output)
        self.assertIn("text stands above platform", output)
        self.assertIn("batch stands above platform", output)
        self.assertIn("2 violation(s)", output)

    def test_malformed_layers_file(self):
        for name, layers in [
            ("unknown mark", "platform\ntext portable\n"),
            ("floor twice", "platform\ntext\nplatform\n"),
            ("floor also outside", "platform\ntext\noutside: text\n"),
            ("module loaded by a floor above it", "platform\ndrawing module loaded by text\ntext\n"),
            ("module loaded by nothing", "platform\ndrawing module loaded by\n"),
        ]:
            with self.subTest(name):
                code, output = run_check(CLEAN, layers=layers)
                self.assertEqual(code, 2, output)

    def test_listed_floor_missing(self):
        code, output = run_check(CLEAN, layers=LAYERS.replace("batch\n", "batch\nwindow\n"))
        self.assertEqual(code, 1, output)
        self.assertIn("window/: listed in the order but missing", output)


if __name__ == "__main__":
    unittest.main()
