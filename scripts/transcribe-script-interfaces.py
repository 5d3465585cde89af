#!/usr/bin/env python3
"""Writes the interface section of a script declaration file from a list of
interface entries, one a line:

- `IName` (ancestor `IAncestor`, GUID {...}): "Function Foo : integer"; "Procedure Bar( iValue : string)".

Usage: transcribe-script-interfaces.py <entries file> [forward names ...]
The forward names are declared first (ancestor IUnknown, no methods), with the
GUIDs of their entries. Lines starting "- Type `Name`: "text"" become types.
"""
import re
import sys

ENTRY = re.compile(r'^- `(\w+)` \(ancestor `(\w+)`, GUID (\{[0-9A-Fa-f-]+\})\):\s*(.*)$')
TYPE = re.compile(r'^- Type `(\w+)`: "(.*)"\.?$')


def methods(text):
    if text.startswith('no methods'):
        return []
    return re.findall(r'"([^"]+)"', text)


def main():
    lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
    forward = sys.argv[2:]
    entries = []
    for line in lines:
        line = line.strip()
        m = ENTRY.match(line)
        if m:
            entries.append(('interface', m.group(1), m.group(2), m.group(3), methods(m.group(4))))
            continue
        m = TYPE.match(line)
        if m:
            entries.append(('type', m.group(1), m.group(2)))
            continue
        if line:
            sys.exit('not an entry: ' + line[:80])
    guids = {e[1].lower(): e[3] for e in entries if e[0] == 'interface'}
    out = ['type']
    for name in forward:
        out.append(f"  {name} = interface(IUnknown) ['{guids[name.lower()]}'];")
    if forward:
        out.append('')
    for e in entries:
        if e[0] == 'type':
            out.append(f'  {e[1]} = {e[2]};')
            out.append('')
            continue
        _, name, ancestor, guid, decls = e
        ancestor = 'IUnknown' if ancestor.upper() == 'IUNKNOWN' else ancestor
        out.append(f"  {name} = interface({ancestor}) ['{guid}']")
        for d in decls:
            out.append(f'    {d};')
        out.append('  end;')
        out.append('')
    sys.stdout.write('\n'.join(out).rstrip() + '\n')


main()
