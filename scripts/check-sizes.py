#!/usr/bin/env python3
"""Fails when a file under src/ passes 1,000 lines or a class passes 1,500.

A class's lines are its declaration and its out-of-line member definitions,
as scripts/class-lines.py counts them. What may stay larger is named in the
allow-list, one entry a line, "file:<path under src>" or "class:<name>",
below a comment that gives the reason; entries that follow each other share
the comment above them. An entry without a reason fails, and so does one that
is no longer needed (the file or class is within its ceiling, or gone), so
that the list says only what is true today.

Usage: check-sizes.py <src folder> <allow-list> [<stamp file>]
"""

import importlib.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_check  # noqa: E402  (beside this script, however it was loaded)

MAX_FILE_LINES = 1000
MAX_CLASS_LINES = 1500
SOURCE_ENDINGS = (".h", ".cpp", ".h.in")

_spec = importlib.util.spec_from_file_location("class_lines", os.path.join(os.path.dirname(__file__),
                                                                            "class-lines.py"))
class_lines = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(class_lines)


def read_allowances(path):
    """(entries, errors): entries maps "file:..." or "class:..." to the number of
    the line that names it; errors are (line number, text) of the entries that
    give no reason or have no form."""
    entries = {}
    errors = []
    reason = False  # whether the entries from here on have a comment above them
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            line = line.strip()
            if not line:
                reason = False
            elif line.startswith("#"):
                reason = reason or bool(line.lstrip("#").strip())
            else:
                kind, _, name = line.partition(":")
                name = name.strip()
                where = f"{path}:{number}: error:"
                if kind not in ("file", "class") or not name or " " in name:
                    errors.append((number, f"{where} \"{line}\" is neither \"file:<path under src>\" nor "
                                           f"\"class:<name>\""))
                elif not reason:
                    errors.append((number, f"{where} \"{line}\" gives no reason: say in a comment above it why "
                                           f"it may stay that large"))
                else:
                    entries[f"{kind}:{os.path.normpath(name) if kind == 'file' else name}"] = number
    return entries, errors


def file_lines(src):
    """Path relative to src -> its number of lines, for the sources under src."""
    lines = {}
    for path in class_lines.sources(src, SOURCE_ENDINGS):
        with open(path, "rb") as text:
            lines[os.path.relpath(path, src)] = sum(1 for _ in text)
    return lines


def check(src, allow_list):
    """The error lines: sources and classes over their ceilings the list does
    not name, then the list's own faults, in its order."""
    allowed, list_errors = read_allowances(allow_list)
    errors = []
    files = file_lines(src)
    for relative, lines in sorted(files.items()):
        if lines > MAX_FILE_LINES and f"file:{relative}" not in allowed:
            errors.append(f"{os.path.join(src, relative)}:1: error: {relative} has {lines} lines, more than "
                          f"{MAX_FILE_LINES}: split it along a seam of what it does, or name it in {allow_list} "
                          f"with the reason")
    classes = class_lines.measure_classes(src)
    for name, (declared, defined, where) in sorted(classes.items()):
        lines = declared + defined
        if lines > MAX_CLASS_LINES and f"class:{name}" not in allowed:
            path, line = where or (src, 1)
            errors.append(f"{path}:{line}: error: class {name} has {lines} lines ({declared} declaring it, "
                          f"{defined} in its member definitions), more than {MAX_CLASS_LINES}: give parts of it "
                          f"to classes it owns, or name it in {allow_list} with the reason")
    for entry, number in sorted(allowed.items(), key=lambda item: item[1]):
        kind, _, name = entry.partition(":")
        if kind == "file":
            lines = files.get(name)
            limit = MAX_FILE_LINES
        else:
            lines = sum(classes[name][:2]) if name in classes else None
            limit = MAX_CLASS_LINES
        if lines is None:
            list_errors.append((number, f"{allow_list}:{number}: error: \"{entry}\" names no {kind} under "
                                        f"{src}: remove the entry"))
        elif lines <= limit:
            list_errors.append((number, f"{allow_list}:{number}: error: \"{entry}\" is no longer needed: "
                                        f"{lines} lines, {limit} allowed; remove the entry"))
    return errors + [text for _, text in sorted(list_errors)]


def main():
    src, allow_list = sys.argv[1], sys.argv[2]
    return build_check.finish(check(src, allow_list), sys.argv[3] if len(sys.argv) > 3 else None)


if __name__ == "__main__":
    sys.exit(main())
