"""What the build's source checks share: how a check ends."""

import sys


def finish(errors, stamp, explanation=()):
    """Prints the errors (and the lines that explain them) to stderr and returns 1, or, with none,
    touches the stamp file the build keeps for the check, when one is given, and returns 0."""
    if errors:
        print("\n".join([*errors, *explanation]), file=sys.stderr)
        return 1
    if stamp:
        with open(stamp, "w") as stamp_file:
            stamp_file.write("")
    return 0
