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

    def test_each_class_counts_on_its_own_named_by_the_class_it_is_declared_in(self):
        # Many forms with a nested TClass of 900 lines of members each, and two
        # unrelated classes TImpl of 900 lines each, one in each source file's unnamed
        # namespace: no sum of a shared name counts.
        def form(name, defined):
            header = f"class {name} : public TForm {{\n    Q_OBJECT\npublic:\n    struct TClass : TForm::TClass {{\n" \
                     f"        TForm* Create() const override;\n    }};\n    enum class TMode {{ a, b }};\n}};\n"
            source = lines(defined - 1, f"TForm* {name}::TClass::Create() const {{\n") + "}\n"
            return header, source

        tree = {}
        for name in ("TOneForm", "TTwoForm"):
            tree[f"gui/{name}.h"], tree[f"gui/{name}.cpp"] = form(name, 900)
        for path in ("core/a.cpp", "core/b.cpp"):
            tree[path] = "namespace {\n" + lines(899, "class TImpl {\n") + "};\n}\n" + \
                         lines(10, "void korvandi::TImpl::Run() {\n") + "}\n"
        self.assertEqual(self.errors(tree), [])
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as file:
                    file.write(text)
            classes = check_sizes.class_lines.measure_classes(root)
        self.assertEqual({name: lines[:2] for name, lines in classes.items()},
                         {"TOneForm": (8, 0), "TTwoForm": (8, 0), "TOneForm::TClass": (3, 900),
                          "TTwoForm::TClass": (3, 900), "TImpl@core/a.cpp": (900, 11), "TImpl@core/b.cpp": (900, 11)})
        self.assertEqual(classes["TTwoForm::TClass"][2], (os.path.join(root, "gui/TTwoForm.h"), 4))

    def test_a_nested_class_over_the_ceiling_is_named_and_allowed_by_its_full_name(self):
        header = "class TOuter {\n    class TInner;\n};\n" + lines(699, "class TOuter::TInner : public TBase {\n") + \
                 "};\n"
        source = lines(801, "void TOuter::TInner::Run() {\n") + "}\n"
        tree = {"gui/outer.h": header, "gui/outer.cpp": source}
        self.assertEqual(
            self.errors(tree),
            ["src/gui/outer.h:4: error: class TOuter::TInner has 1502 lines (700 declaring it, 802 in its member "
             "definitions), more than 1500: give parts of it to classes it owns, or name it in allow.txt with "
             "the reason"])
        self.assertEqual(self.errors(tree, "# generated\nclass:TOuter::TInner\n"), [])
        self.assertEqual(self.errors(tree, "# generated\nclass:TOuter\n"),
                         ["src/gui/outer.h:4: error: class TOuter::TInner has 1502 lines (700 declaring it, 802 in "
                          "its member definitions), more than 1500: give parts of it to classes it owns, or name it "
                          "in allow.txt with the reason",
                          "allow.txt:2: error: \"class:TOuter\" is no longer needed: 3 lines, 1500 allowed; remove "
                          "the entry"])


if __name__ == "__main__":
    sys.exit(unittest.main())
