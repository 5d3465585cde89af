#!/usr/bin/env python3
"""The size of the classes under a source folder, in lines: the class's
declaration (from "class Name" to its closing brace) plus its out-of-line
member definitions (from the line that names Name:: to the body's closing
brace). Each class counts on its own: a nested class is named by the class
it is declared in ("TFooForm::TClass"), and classes of one name declared in
several files by their name and file ("TImpl@core/a.cpp"); that is the name
the size check's allow-list gives as "class:<name>". Comments and strings are
blanked first, so that braces in them do not count; comment lines above a
definition are not counted.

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
                        r"(\w+(?:::\w+)*)\s*(?:final\s*)?(?::(?!:)[^{}]*)?$")
# A class declared in a class's body: after its access specifiers or a macro
# such as Q_OBJECT; "enum class" is no class.
NESTED_CLASS_HEAD = re.compile(r"(?<![\w:])(?:template\s*<[^{}]*?>\s*)?(?<!enum )(?:class|struct)\s+"
                               r"(?:alignas\([^)]*\)\s+)?(\w+)\s*(?:final\s*)?(?::(?!:)[^{}]*)?$")
# Class::Member( or Outer::Inner::Member(, template arguments allowed.
MEMBER_HEAD = re.compile(r"((?:\b\w+(?:<[^<>]*>)?::)+)(~?\w+|operator\s*\S+)\s*\(")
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
    scope or in a class's body, named by the classes it is declared in
    ("Outer::Inner"), and on_member(names, lines) for each out-of-line member
    definition, names the qualifiers of the member's name (["Outer", "Inner"],
    namespaces among them where the definition names them); line counts from 1."""
    text = strip(text)
    closing = closing_braces(text)
    line_of = lambda position: text.count("\n", 0, position)
    kinds = []          # the braces open around the position: "ns" a namespace, a class's name, "x" anything else
    item_start = 0      # where the current item of a namespace or class began
    pos = 0
    while True:
        match = PUNCTUATION.search(text, pos)
        if not match:
            break
        pos = match.start()
        c = match.group(0)
        at_namespace_scope = all(kind == "ns" for kind in kinds)
        at_item_scope = all(kind != "x" for kind in kinds)
        if c == "{":
            if not at_item_scope:
                kinds.append("x")
                pos += 1
                continue
            head = text[item_start:pos]
            if at_namespace_scope and NAMESPACE_HEAD.search(head):
                kinds.append("ns")
                pos += 1
                item_start = pos
                continue
            end = closing[pos]
            stripped_head = head.strip()
            first = item_start + len(head) - len(head.lstrip())
            enclosing = [kind for kind in kinds if kind != "ns"]
            if at_namespace_scope:
                found = CLASS_HEAD.match(stripped_head)
                found = found if found and "(" not in stripped_head else None
            else:
                found = NESTED_CLASS_HEAD.search(stripped_head)
                found = found if found and "(" not in found.group(0) else None
            if found:
                name = "::".join(enclosing[-1:] + [found.group(1)])
                start = first + (found.start() if enclosing else 0)
                on_class(name, line_of(end) - line_of(start) + 1, line_of(start) + 1)
                # Into the body, for the classes declared there.
                kinds.append(name)
                pos += 1
                item_start = pos
                continue
            if at_namespace_scope:
                member = MEMBER_HEAD.search(stripped_head)
                if member:
                    names = [re.sub(r"<[^<>]*>", "", part) for part in member.group(1).split("::")[:-1]]
                    on_member(names, line_of(end) - line_of(first + member.start()) + 1)
            pos = end + 1
            item_start = pos
            continue
        if c == "}":
            if kinds:
                kinds.pop()
            item_start = pos + 1
        elif at_item_scope:
            item_start = pos + 1
        pos += 1


def measure_classes(root):
    """Name -> (lines of its declaration, lines of its member definitions,
    (path, line) of its declaration) for the classes under root. Each
    definition counts on its own: a nested class is named by the class it is
    declared in ("TFooForm::TClass"), and classes of one name declared in
    several files (each its own class, in an unnamed namespace, say) are named
    with the path of each under root ("TImpl@core/a.cpp"). An out-of-line
    member definition goes to the class its qualifiers name: the one declared
    in the same file, else in a file of the same name (the class's header),
    else the first found."""
    declarations = collections.defaultdict(dict)  # name -> path -> [lines, line]
    members = []  # (qualifiers, path, lines)
    for path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()

        def on_class(class_name, lines, line, path=path):
            entry = declarations[class_name].setdefault(path, [0, line])
            entry[0] += lines

        def on_member(names, lines, path=path):
            members.append((names, path, lines))

        measure_file(text, on_class, on_member)

    def named(name, path):
        return name if len(declarations[name]) == 1 else f"{name}@{os.path.relpath(path, root)}"

    result = {named(name, path): [lines, 0, (path, line)]
              for name, paths in declarations.items() for path, (lines, line) in paths.items()}
    for names, path, lines in members:
        # The longest tail of the qualifiers that names a declared class (namespaces
        # lead); else the qualifiers from the first that is no namespace's (lower case).
        name = next(("::".join(names[i:]) for i in range(len(names)) if "::".join(names[i:]) in declarations), None)
        if name is None:
            kept = [part for i, part in enumerate(names) if any(p[:1].isupper() for p in names[:i + 1])]
            name = "::".join(kept or names[-1:])
            result.setdefault(name, [0, 0, None])[1] += lines
            continue
        paths = list(declarations[name])
        stem = os.path.splitext(path)[0]
        owner = next((p for p in paths if p == path), None) or \
            next((p for p in paths if os.path.splitext(p)[0] == stem), None) or paths[0]
        result[named(name, owner)][1] += lines
    return {name: tuple(entry) for name, entry in result.items()}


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
