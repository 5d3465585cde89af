#!/usr/bin/env python3
# The on-air program's REST remote while connections of one address
# (127.0.0.1) that never send a byte hold its share and beyond (64, then 200),
# each one the program closes opened again at once: how many of 120 requests
# with credentials a client of the same address gets answered, each on a
# connection of its own, and how long each waits.
#
#   bench/rest_idle_clients.py <korvandi binary>
#
# The program runs as for bench/rest_unread_clients.py. Target: 120 of 120
# answered, each within a second.
import selectors
import sys
import threading

from rest_unread_clients import RIGHTFUL, ask, connect, running_program


def hold_idle(port, count, opened, stop):
    """Holds count idle connections from 127.0.0.1 (opened is set once they
    are), opening a new one for each that is closed, until stop is set;
    returns how many were closed."""
    watch = selectors.DefaultSelector()
    for _ in range(count):
        watch.register(connect("127.0.0.1", port), selectors.EVENT_READ)
    opened.set()
    closed = 0
    while not stop.is_set():
        for key, _ in watch.select(0.2):
            watch.unregister(key.fileobj)
            key.fileobj.close()
            closed += 1
            try:
                watch.register(connect("127.0.0.1", port), selectors.EVENT_READ)
            except OSError:
                pass
    for key in list(watch.get_map().values()):
        key.fileobj.close()
    return closed


def main():
    with running_program(sys.argv[1]) as (program, port):
        for idle in (64, 200):
            opened, stop = threading.Event(), threading.Event()
            closed = [0]
            holder = threading.Thread(target=lambda: closed.__setitem__(0, hold_idle(port, idle, opened, stop)))
            holder.start()
            opened.wait()
            waits = [ask(port, RIGHTFUL, "127.0.0.1") for _ in range(120)]
            stop.set()
            holder.join()
            answered = sorted(w for w in waits if w is not None)
            longest = answered[-1] * 1000 if answered else 0
            median = answered[len(answered) // 2] * 1000 if answered else 0
            print(f"{idle} idle connections: {len(answered)} of 120 answered, "
                  f"median {median:.1f} ms, longest {longest:.1f} ms, idle ones closed {closed[0]}")


if __name__ == "__main__":
    main()
