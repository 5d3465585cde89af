#!/usr/bin/env python3
"""The size of the classes under a source folder, in lines: the class's
declaration (from "class Name" to its closing brace) plus its out-of-line
member definitions (from the line that names Name:: to the body's closing
brace). Comments and strings are blanked first, so that braces in them do
not count; comment lines above a definition are not counted.

Usage: class-lines.py <folder> [Name...]
  with names: the figures of those classes;
  without: every class of at least $MIN lines (default 1000), largest first.

scripts/check-sizes.py measures the classes of the build's size check with
measure_classes().
"""
import collections
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".cpp", ".hpp")

# Comments, raw strings, strings and character literals; a quote after a letter
# or digit is a digit separator (1'000), not a literal.
BLANKED = re.compile(r"""//[^\n]*|/\*.*?(?:\*/|\Z)|R"([^(\s]*)\(.*?(?:\)\1"|\Z)|"(?:[^"\\\n]|\\.)*(?:"|$)|"""
                     r"""(?<![0-9A-Za-z])'(?:[^'\\\n]|\\.)*(?:'|$)""", re.S | re.M)
CLASS_HEAD = re.compile(r"(?:template\s*<[^{}]*?>\s*)?(?:class|struct)\s+(?:\w+_EXPORT\s+|alignas\([^)]*\)\s+)?"
                        r"(\w+)\s*(?:final\s*)?(?::[^{}]*)?$")
MEMBER_HEAD = re.compile(r"\b(\w+)(?:<[^<>]*>)?::(~?\w+|operator\s*\S+)\s*\(")
NAMESPACE_HEAD = re.compile(r'\bnamespace\b[^;{}]*$|extern\s+"\s*"\s*$')
PUNCTUATION = re.compile(r"[{};]")


def sources(root, endings=SOURCE_ENDINGS):
    """The paths of the files under root whose names end in one of endings, in
    the order of their folders and names."""
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        for name in sorted(names):
            if name.endswith(endings):
                yield os.path.join(folder, name)


def strip(text):
    """The text with comments and the contents of strings and character
    literals blanked, every line where it was."""
    def blank(match):
        found = match.group(0)
        if found[0] in "\"'":
            return found[0] + " " * (len(found) - 2) + found[-1] if len(found) > 1 else found
        return re.sub(r"[^\n]", " ", found)
    return BLANKED.sub(blank, text)


def closing_braces(text):
    """Position of each "{" -> the position of the "}" that closes it (the end of
    the text for one never closed)."""
    closing = {}
    opened = []
    for match in re.finditer(r"[{}]", text):
        if match.group(0) == "{":
            opened.append(match.start())
        elif opened:
            closing[opened.pop()] = match.start()
    for position in opened:
        closing[position] = len(text) - 1
    return closing


def measure_file(text, on_class, on_member):
    """Calls on_class(name, lines, line) for each class declared at namespace
    scope and on_member(name, lines) for each out-of-line member definition of a
    class; line counts from 1."""
    text = strip(text)
    closing = closing_braces(text)
    line_of = lambda position: text.count("\n", 0, position)
    kinds = []          # the braces open around the position: "ns" a namespace, "x" anything else
    item_start = 0      # where the current namespace-scope item began
    pos = 0
    while True:
        match = PUNCTUATION.search(text, pos)
        if not match:
            break
        pos = match.start()
        c = match.group(0)
        at_namespace_scope = all(kind == "ns" for kind in kinds)
        if c == "{":
            if not at_namespace_scope:
                kinds.append("x")
                pos += 1
                continue
            head = text[item_start:pos]
            if NAMESPACE_HEAD.search(head):
                kinds.append("ns")
                pos += 1
                item_start = pos
                continue
            end = closing[pos]
            stripped_head = head.strip()
            first = item_start + len(head) - len(head.lstrip())
            found = CLASS_HEAD.match(stripped_head)
            if found and "(" not in stripped_head:
                on_class(found.group(1), line_of(end) - line_of(first) + 1, line_of(first) + 1)
            else:
                member = MEMBER_HEAD.search(stripped_head)
                if member:
                    on_member(member.group(1), line_of(end) - line_of(first + member.start()) + 1)
            pos = end + 1
            item_start = pos
            continue
        if c == "}":
            if kinds:
                kinds.pop()
            item_start = pos + 1
        elif at_namespace_scope:
            item_start = pos + 1
        pos += 1


def measure_classes(root):
    """Name -> (lines of its declarations, lines of its member definitions,
    (path, line) of its longest declaration) for the classes under root. A
    name declared in several files (each its own class) counts once for all."""
    declared = collections.Counter()
    defined = collections.Counter()
    where = {}
    longest = {}
    for path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()

        def on_class(class_name, lines, line, path=path):
            declared[class_name] += lines
            if lines > longest.get(class_name, 0):
                longest[class_name] = lines
                where[class_name] = (path, line)

        def on_member(class_name, lines):
            defined[class_name] += lines

        measure_file(text, on_class, on_member)
    return {name: (declared[name], defined[name], where.get(name))
            for name in set(declared) | set(defined)}


def main():
    classes = measure_classes(sys.argv[1])
    total = lambda name: classes[name][0] + classes[name][1] if name in classes else 0
    names = sys.argv[2:]
    if names:
        for name in names:
            declared, defined, _ = classes.get(name, (0, 0, None))
            print(name, total(name), "decl", declared, "defs", defined)
    else:
        for name in sorted(classes, key=lambda name: -total(name)):
            if total(name) >= int(os.environ.get("MIN", "1000")):
                print(total(name), name, "decl", classes[name][0], "defs", classes[name][1])


if __name__ == "__main__":
    main()
