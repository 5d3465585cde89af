#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer above its own.

The layers, lowest first; a file belongs to the layer of the longest folder
that holds it and may include headers of its own layer and of those below.
A folder under src/ that is in no layer is an error too, so that a new
library is placed in the order when it is added.

Usage: check-layers.py <src folder> [<stamp file>]
"""

import os
import re
import sys

LAYERS = [
    "platform",
    "core/base",
    "core/object",
    "core/config",
    "core/contracts",
    "core/instance",
    "playlist",
    "audio/sound",
    "audio",
    "audio/tools",
    "playout",
    "streaming",
    "database",
    "remote",
    "gui",
    "playout/gui",
    "remote/gui",
    "streaming/gui",
    "app",
]
RANK = {layer: rank for rank, layer in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to src/ (a file or an include), or None."""
    folder = os.path.dirname(path)
    while folder:
        if folder in RANK:
            return folder
        folder = os.path.dirname(folder)
    return None


def main():
    src = sys.argv[1]
    errors = []
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".h.in")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src)
            own = layer_of(relative)
            if own is None:
                errors.append(f"{path}:1: error: {relative} lies in no layer; add its folder to {__file__}")
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = layer_of(match.group(1))
                    if included is not None and RANK[included] > RANK[own]:
                        errors.append(
                            f"{path}:{number}: error: wrong-way include: {own} may not include "
                            f"\"{match.group(1)}\" of the higher layer {included}")
    if errors:
        print("\n".join(errors), file=sys.stderr)
        print(f"layer order (lowest first): {' < '.join(LAYERS)}", file=sys.stderr)
        return 1
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as stamp:
            stamp.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
