#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a library its own does not link.

The libraries and what they may use come from the CMakeLists.txt files under
src/: each folder whose CMakeLists.txt makes a library (korvandi_library(),
with the folders its SUBDIRS names, or add_library()) belongs to it, and the
korvandi_* libraries of its target_link_libraries() are the ones it uses.
A file may include headers of its own library and of every library that
library links, directly or through the libraries it links (a graph, not a
line, and one without cycles). A file in a folder that belongs to no library is an error too, so
that a new folder is given its library (and its links) when it is added.

Usage: check-layers.py <src folder> [<stamp file>]
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_check  # noqa: E402  (beside this script, however it was loaded)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CALL = re.compile(r"\b(korvandi_library|add_library|target_link_libraries)\s*\(([^)]*)\)", re.S)
LIBRARY = re.compile(r"^korvandi_\w+$")
SOURCE_ENDINGS = (".h", ".cpp", ".h.in")


def read_libraries(src):
    """Folder (relative to src) -> library, and library -> the korvandi_* libraries it links."""
    folders = {}
    links = {}
    for folder, _, names in os.walk(src):
        if "CMakeLists.txt" not in names:
            continue
        relative = os.path.relpath(folder, src)
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as text:
            body = "\n".join(line.split("#", 1)[0] for line in text)
        for call, arguments in CALL.findall(body):
            words = arguments.split()
            if not words or not LIBRARY.match(words[0]):
                continue
            name = words[0]
            if call == "target_link_libraries":
                links.setdefault(name, set()).update(
                    word for word in words[1:] if LIBRARY.match(word) and word != name)
                continue
            links.setdefault(name, set())
            folders[relative] = name
            if call == "korvandi_library" and "SUBDIRS" in words:
                for word in words[words.index("SUBDIRS") + 1:]:
                    if word.isupper():
                        break
                    folders[os.path.normpath(os.path.join(relative, word))] = name
    return folders, links


def reachable(links):
    """Library -> every library it links, directly or through another."""
    closure = {}
    for library in links:
        seen = set()
        pending = list(links[library])
        while pending:
            used = pending.pop()
            if used not in seen:
                seen.add(used)
                pending.extend(links.get(used, ()))
        closure[library] = seen
    return closure


def check(src):
    """The error lines for the sources under src, in file order."""
    folders, links = read_libraries(src)
    closure = reachable(links)
    # A cycle would let each library of it include the others: the graph must have none.
    errors = [f"{os.path.join(src, folder, 'CMakeLists.txt')}:1: error: {library} links itself through "
              f"{' '.join(sorted(used for used in links[library] if library in closure.get(used, ())))}"
              for folder, library in sorted(folders.items())
              if library in closure[library] and os.path.exists(os.path.join(src, folder, "CMakeLists.txt"))]
    for folder, subfolders, names in os.walk(src):
        subfolders.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src)
            own_folder = os.path.dirname(relative)
            own = folders.get(own_folder)
            if own is None:
                errors.append(f"{path}:1: error: {relative} lies in no library; give its folder a CMakeLists.txt "
                              f"or name it in the SUBDIRS of its parent's library")
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included_folder = os.path.dirname(match.group(1))
                    included = folders.get(included_folder)
                    if included is None or included == own or included in closure[own]:
                        continue
                    errors.append(
                        f"{path}:{number}: error: wrong-way include: {own_folder} may not include "
                        f"\"{match.group(1)}\" of {included_folder}: {own} does not link {included}")
    return errors, links


def main():
    src = sys.argv[1]
    errors, links = check(src)
    explanation = ["each library may include what its target_link_libraries names, directly or through those:"]
    explanation += [f"  {library}: {' '.join(sorted(links[library])) or '-'}" for library in sorted(links)]
    return build_check.finish(errors, sys.argv[2] if len(sys.argv) > 2 else None, explanation)


if __name__ == "__main__":
    sys.exit(main())
