#!/usr/bin/env python3
# The on-air program's REST remote while 600 clients of one address
# (127.0.0.1) send requests with credentials and never read the answers,
# opening a new connection for each one that is closed: how long a client at
# another address (127.0.0.2) waits for GET /status/onair on a connection of
# its own, four times a second, and the program's processor time, over the
# run (60 s unless given).
#
#   bench/rest_unread_clients.py <korvandi binary> [seconds]
#
# The program runs on Qt's offscreen platform on a fresh data folder with a
# REST remote and two players on the null output. Target: the client elsewhere
# answered within 1 s every time, none left without an answer.
#
# Measured on 2026-12-15 over 60 s, on an 8-core machine that other builds
# kept at a load of 26-44: the client elsewhere asked 241 times, none was left
# without an answer, median 1.5 ms, 99th percentile 170 ms, longest 303 ms;
# the program spent 49.8 s of processor time per 60 s.
import base64
import contextlib
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

CLIENTS = 600
GIVE_UP = 5.0
USER, PASSWORD = "bench", "pw"
CREDENTIALS = b"Authorization: Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()) + b"\r\n"
RIGHTFUL = b"GET /status/onair HTTP/1.1\r\nHost: x\r\n" + CREDENTIALS + b"Connection: close\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # After the name: state is field 3, utime 14 and stime 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def connect(source, port):
    s = socket.socket()
    s.settimeout(GIVE_UP)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def ask(port, request, source="127.0.0.2"):
    """Seconds until the whole answer came and the server closed; None when
    there was none within GIVE_UP."""
    asked = time.monotonic()
    try:
        s = connect(source, port)
    except OSError:
        return None
    answer = b""
    try:
        s.sendall(request)
        while True:
            s.settimeout(max(0.001, asked + GIVE_UP - time.monotonic()))
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError:
        pass
    finally:
        s.close()
    if not answer.startswith(b"HTTP/1.1 200"):
        return None
    return time.monotonic() - asked


@contextlib.contextmanager
def running_program(binary):
    """The program on a fresh data folder with a REST remote (one account,
    USER / PASSWORD) and two players on the null output, until the block
    ends; yields the program and the remote's port once it answers."""
    port = free_port()
    folder = tempfile.mkdtemp(prefix="rest-bench-")
    try:
        os.makedirs(f"{folder}/data/config")
        os.makedirs(f"{folder}/run", mode=0o700)
        hashed = hashlib.md5((USER + "Korvandi" + PASSWORD).encode()).hexdigest()
        # Two players on the null output, the system log in a file.
        with open(f"{folder}/data/config/devices.ini", "w") as f:
            f.write("".join(f"[Player_0_{p}_0]\nPlayback=BASS:null:0\n" for p in range(2)))
        with open(f"{folder}/data/config/Korvandi.ini", "w") as f:
            f.write(f"[SystemLogFile]\nFilename={folder}/system.log\n")
        with open(f"{folder}/data/config/remote.ini", "w") as f:
            f.write(f"[Remote0]\nType=REST\nPort={port}\nUser0={USER}\nPassword0={hashed}\n")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=f"{folder}/run")
        program = subprocess.Popen([binary, "-rootfolder", f"{folder}/data"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(600):
                if ask(port, RIGHTFUL) is not None:
                    break
                time.sleep(0.1)
            else:
                sys.exit("the program's REST remote never answered")
            yield program, port
        finally:
            program.kill()
            program.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    with running_program(binary) as (program, port):
        run(program, port, seconds)


def run(program, port, seconds):
    rightful = RIGHTFUL
    burst = (b"GET /status/onair HTTP/1.1\r\nHost: x\r\n" + CREDENTIALS + b"\r\n") * 50
    stop = threading.Event()
    reopened = [0]

    def attack():
        unread = [None] * CLIENTS
        while not stop.is_set():
            for i in range(CLIENTS):
                if stop.is_set():
                    break
                if unread[i] is None:
                    try:
                        unread[i] = connect("127.0.0.1", port)
                        unread[i].setblocking(False)
                    except OSError:
                        continue
                try:
                    unread[i].send(burst)
                except BlockingIOError:
                    pass
                except OSError:
                    unread[i].close()
                    unread[i] = None
                    reopened[0] += 1
        for s in unread:
            if s is not None:
                s.close()

    attacker = threading.Thread(target=attack)
    attacker.start()
    cpu_before = cpu_seconds(program.pid)
    start = time.monotonic()
    waits, unanswered = [], 0
    next_at = start
    while time.monotonic() < start + seconds:
        time.sleep(max(0, next_at - time.monotonic()))
        next_at += 0.25
        wait = ask(port, rightful)
        if wait is None:
            unanswered += 1
        else:
            waits.append(wait)
    wall = time.monotonic() - start
    cpu = cpu_seconds(program.pid) - cpu_before
    stop.set()
    attacker.join()
    waits.sort()
    at = lambda q: waits[min(len(waits) - 1, int(len(waits) * q))] * 1000 if waits else 0
    print(f"asked {len(waits) + unanswered}, unanswered {unanswered}, "
          f"wait median {at(0.5):.1f} ms, p99 {at(0.99):.1f} ms, longest {at(1.0):.1f} ms, "
          f"program cpu {cpu * 60 / wall:.1f} s per 60 s, attack connections reopened {reopened[0]}")


if __name__ == "__main__":
    main()
