#!/usr/bin/env python3
"""Writes which native objects answer the interfaces of a script declaration file.

Usage: generate-script-answers.py <declaration file> <map> <source folder> <output header>

Every interface the declaration file declares (not a forward declaration) is
answered by the native interface of its name, a class or struct of that name
in a header under the source folder, through the adapter of the interface or
of its nearest ancestor that the map names. The map's places say which folders
of native headers each place may include, each place above those before it (it
may use their adapters); an interface goes to the first place that may include
its native interface and is not below the place of its adapter.

The map, one entry a line ('#' starts a comment):
  place <place> <folder>...            the folders (under the source folder) a place may include
  adapter <interface> <class> <place>  the adapter with logic of its own of the interface and its descendants
  native <interface> <native name>     a native interface of another name
  in <place> <interface>...            interfaces whose methods use types only a later place has, and their descendants
  none <interface>...                  interfaces no native object answers here

The header defines, for each place, the X-macro KORVANDI_<PLACE>_ANSWERS(X),
X(declared, native, adapter) for each of its interfaces, derived before base,
and for each adapter of the place KORVANDI_<PLACE>_ANSWERS_OF_<adapter>(X) over
the interfaces it adapts, in the same order. A declared interface with no
native interface and no entry, and an entry that names nothing, stop the build
with a compiler-style message.
"""
import os
import re
import sys

DECLARATION = re.compile(r"^\s*(\w+)\s*=\s*interface\s*\(\s*(\w+)\s*\)\s*\[\s*'\{[0-9A-Fa-f-]+\}'\s*\]\s*(;?)", re.I)
NATIVE = re.compile(r"^\s*(?:class|struct)\s+(I\w+)\b(?![^;{]*;)")


class Failed(Exception):
    pass


def declarations(path):
    """The declared interfaces (not forward declarations) in file order: name -> (ancestor, line)."""
    result = {}
    with open(path, encoding='utf-8') as file:
        for number, line in enumerate(file, 1):
            m = DECLARATION.match(line)
            if m and not m.group(3):
                result[m.group(1)] = (m.group(2), number)
    return result


def natives(source):
    """Native interfaces defined in headers under the source folder: name -> header relative to it."""
    found = {}
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith('.h'):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as file:
                for line in file:
                    m = NATIVE.match(line)
                    if m:
                        found.setdefault(m.group(1), os.path.relpath(path, source).replace(os.sep, '/'))
    return found


def read_map(path):
    """The entries of the map, each with its line number."""
    places, adapters, renamed, placed, none = {}, {}, {}, {}, {}
    with open(path, encoding='utf-8') as file:
        for number, line in enumerate(file, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            kind, args = words[0], words[1:]
            where = f'{path}:{number}'
            if kind == 'place' and len(args) >= 2:
                places[args[0]] = ([folder.rstrip('/') + '/' for folder in args[1:]], number)
            elif kind == 'adapter' and len(args) == 3:
                adapters[args[0]] = (args[1], args[2], number)
            elif kind == 'native' and len(args) == 2:
                renamed[args[0]] = (args[1], number)
            elif kind == 'in' and len(args) >= 2:
                for name in args[1:]:
                    placed[name] = (args[0], number)
            elif kind == 'none' and args:
                for name in args:
                    none[name] = number
            else:
                raise Failed(f'{where}: error: not an entry: {line.strip()}')
    return places, adapters, renamed, placed, none


def answers(declaration_path, map_path, source):
    """The interfaces of each place in the order they are tested, each (declared, native, adapter)."""
    declared = declarations(declaration_path)
    found = natives(source)
    places, adapters, renamed, placed, none = read_map(map_path)
    decl_name = os.path.basename(declaration_path)
    map_name = os.path.basename(map_path)
    errors = []

    def error(path, number, text):
        errors.append((path != map_path, number, f'{path}:{number}: error: {text}'))

    def named(name, number, what):
        if name not in declared:
            error(map_path, number, f'{what} {name}, which {decl_name} does not declare')
            return False
        return True

    for name, (adapter, place, number) in adapters.items():
        if named(name, number, 'an adapter for') and place not in places:
            error(map_path, number, f'the adapter {adapter} of {name} is of the place {place}, which no place line names')
    for name, (native, number) in renamed.items():
        if named(name, number, 'a native name for') and native not in found:
            error(map_path, number, f'{name} is answered by {native}, which no header under {source} defines')
    for name, (place, number) in placed.items():
        if named(name, number, 'a place for') and place not in places:
            error(map_path, number, f'{name} is placed in {place}, which no place line names')
    for name, number in none.items():
        named(name, number, 'no native object for')

    def lineage(name):
        """The interface and its declared ancestors, nearest first."""
        result = []
        while name in declared and name not in result:
            result.append(name)
            name = declared[name][0]
        if name in result:
            error(declaration_path, declared[name][1], f'{name} inherits from itself')
        return result

    def nearest(name, entries, default):
        """The entry of the interface or of its nearest ancestor that has one."""
        return next((entries[n] for n in lineage(name) if n in entries), default)

    result = {place: [] for place in places}
    order = sorted(declared, key=lambda name: (-len(lineage(name)), declared[name][1]))
    for name in order:
        if name in none:
            continue
        line = declared[name][1]
        native = renamed[name][0] if name in renamed else name
        header = found.get(native)
        if header is None:
            if name not in renamed:
                error(declaration_path, line, f'{name} has no native interface of its name under {source} and no '
                      f'entry in {map_name}: name its native interface (native) or say that none answers it (none)')
            continue
        adapter, adapter_place, _ = nearest(name, adapters, (None, None, None))
        # The first place that may include the native interface and is below neither its
        # adapter's place nor the place the map puts it in.
        names = list(places)
        lowest = max((names.index(p) for p in (adapter_place, nearest(name, placed, (None,))[0]) if p in places),
                     default=0)
        place = next((p for p in names[lowest:] if any(header.startswith(f) for f in places[p][0])), None)
        if place is None:
            error(declaration_path, line, f'the native interface {native} of {name} lies in {header}, which no '
                  f'place of {map_name} may include: say that none answers it here (none)')
            continue
        result[place].append((name, native, adapter or 'TScriptCoreObject'))
    if errors:
        raise Failed('\n'.join(text for _, _, text in sorted(set(errors))))
    return result


def header(result, declaration_path, map_path):
    out = [f'// Generated by generate-script-answers.py from {os.path.basename(declaration_path)} and '
           f'{os.path.basename(map_path)}. Edit those, not this one.',
           '#pragma once', '']

    def macro(name, rows):
        out.append(f'#define {name}(X)' + ''.join(f' \\\n    X({d}, {n}, {a})' for d, n, a in rows))
        out.append('')

    for place, rows in result.items():
        upper = place.upper()
        out.append(f'// The interfaces of the place {place}, derived before base: X(declared, native, adapter).')
        macro(f'KORVANDI_{upper}_ANSWERS', rows)
        for adapter in dict.fromkeys(a for _, _, a in rows):
            macro(f'KORVANDI_{upper}_ANSWERS_OF_{adapter}', [row for row in rows if row[2] == adapter])
    return '\n'.join(out).rstrip() + '\n'


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__.split('\n\n')[1])
    declaration_path, map_path, source, output = argv[1:]
    try:
        text = header(answers(declaration_path, map_path, source), declaration_path, map_path)
    except Failed as failure:
        sys.exit(str(failure))
    old = None
    if os.path.exists(output):
        with open(output, encoding='utf-8') as file:
            old = file.read()
    if old != text:
        os.makedirs(os.path.dirname(output) or '.', exist_ok=True)
        with open(output, 'w', encoding='utf-8') as file:
            file.write(text)


if __name__ == '__main__':
    main(sys.argv)
