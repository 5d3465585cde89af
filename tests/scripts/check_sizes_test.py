#!/usr/bin/env python3
"""The size check on small source trees: the ceilings of files and classes, and
an allow-list that must give its reasons and cannot go stale."""

import importlib.util
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-sizes.py")
spec = importlib.util.spec_from_file_location("check_sizes", SCRIPT)
check_sizes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_sizes)


def lines(count, text=""):
    """count lines: text, then empty lines."""
    return text + "\n" * (count - text.count("\n"))


def class_of(name, declared, defined):
    """A header declaring class name in declared lines (braces in its comments
    and strings do not count) and a source defining a member in defined lines."""
    header = f"class {name} : public TBase {{\n    // }} not the end\n    const char* fText = \"}}\";\n"
    header = lines(declared - 1, header) + "};\n"
    source = lines(defined - 1, f"void {name}::Run() {{\n") + "}\n"
    return header, source


# At the ceilings: a file of 1,000 lines and a class of 1,500 over two files.
AT_CEILING_H, AT_CEILING_CPP = class_of("TAtCeiling", 500, 1000)
TREE = {
    "core/long.cpp": lines(1000),
    "core/at_ceiling.h": AT_CEILING_H,
    "core/at_ceiling.cpp": AT_CEILING_CPP,
}
OVER_H, OVER_CPP = class_of("TOver", 600, 901)


class CheckSizes(unittest.TestCase):
    def errors(self, extra, allow_list=""):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, "src")
            for path, text in {**TREE, **extra}.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w") as file:
                    file.write(text)
            listed = os.path.join(root, "allow.txt")
            with open(listed, "w") as file:
                file.write(allow_list)
            return [error.replace(root + os.sep, "") for error in check_sizes.check(src, listed)]

    def test_what_passes_a_ceiling_fails_where_it_is(self):
        self.assertEqual(self.errors({}), [])
        self.assertEqual(
            self.errors({"core/longer.h.in": lines(1001), "gui/over.h": "\n\n" + OVER_H, "gui/over.cpp": OVER_CPP,
                         "gui/notes.txt": lines(2000)}),
            ["src/core/longer.h.in:1: error: core/longer.h.in has 1001 lines, more than 1000: split it along a "
             "seam of what it does, or name it in allow.txt with the reason",
             "src/gui/over.h:3: error: class TOver has 1501 lines (600 declaring it, 901 in its member "
             "definitions), more than 1500: give parts of it to classes it owns, or name it in allow.txt with "
             "the reason"])

    def test_an_entry_with_its_reason_lets_a_file_or_class_stay_larger(self):
        self.assertEqual(
            self.errors({"core/longer.cpp": lines(1200), "gui/over.h": OVER_H, "gui/over.cpp": OVER_CPP},
                        "# The list.\n\n# one reason\n#\n# for two entries\nfile:./core/longer.cpp\n"
                        "class:TOver\n"),
            [])

    def test_an_entry_without_reason_or_form_fails(self):
        self.assertEqual(
            self.errors({"core/longer.cpp": lines(1200), "gui/over.h": OVER_H, "gui/over.cpp": OVER_CPP},
                        "# a reason, but the blank line ends it\n\nfile:core/longer.cpp\n#\nclass:TOver\n"
                        "# a reason\nTOver\n"),
            ["src/core/longer.cpp:1: error: core/longer.cpp has 1200 lines, more than 1000: split it along a "
             "seam of what it does, or name it in allow.txt with the reason",
             "src/gui/over.h:1: error: class TOver has 1501 lines (600 declaring it, 901 in its member "
             "definitions), more than 1500: give parts of it to classes it owns, or name it in allow.txt with "
             "the reason",
             "allow.txt:3: error: \"file:core/longer.cpp\" gives no reason: say in a comment above it why it "
             "may stay that large",
             "allow.txt:5: error: \"class:TOver\" gives no reason: say in a comment above it why it may stay "
             "that large",
             "allow.txt:7: error: \"TOver\" is neither \"file:<path under src>\" nor \"class:<name>\""])

    def test_an_entry_no_longer_needed_fails(self):
        self.assertEqual(
            self.errors({}, "# split since\nfile:core/long.cpp\nclass:TAtCeiling\nfile:core/gone.cpp\n"
                            "class:TGone\n"),
            ["allow.txt:2: error: \"file:core/long.cpp\" is no longer needed: 1000 lines, 1000 allowed; remove "
             "the entry",
             "allow.txt:3: error: \"class:TAtCeiling\" is no longer needed: 1500 lines, 1500 allowed; remove "
             "the entry",
             "allow.txt:4: error: \"file:core/gone.cpp\" names no file under src: remove the entry",
             "allow.txt:5: error: \"class:TGone\" names no class under src: remove the entry"])


if __name__ == "__main__":
    sys.exit(unittest.main())
