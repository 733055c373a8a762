"""The timing half of bench/startup.sh: runs the patcher and the bare window alternately
under one Xvfb and prints exec-to-first-command times, their medians and the ratio."""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import patcher_window as pw  # noqa: E402


class ConnectionClock:
    """A listening socket that notes the wall-clock time of each connection it accepts."""

    def __init__(self, port):
        self.sock = socket.create_server(("127.0.0.1", port))
        self.times = []
        self.arrived = threading.Condition()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            conn, _ = self.sock.accept()
            with self.arrived:
                self.times.append(time.time_ns())
                self.arrived.notify_all()
            conn.close()

    def wait_for(self, count, timeout=30):
        with self.arrived:
            if not self.arrived.wait_for(lambda: len(self.times) >= count, timeout):
                raise pw.Timeout("the patcher never connected")
            return self.times[count - 1]


def time_patcher(patcher, clock, env):
    seen = len(clock.times)
    start = time.time_ns()
    process = subprocess.Popen([patcher], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        return (clock.wait_for(seen + 1) - start) / 1e6
    finally:
        process.kill()
        process.wait()


def time_bare(bare, env):
    start = time.time_ns()
    process = subprocess.run([bare], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, timeout=30)
    for line in process.stderr.splitlines():
        if line.startswith("first_message_ns="):
            return (int(line.split("=", 1)[1]) - start) / 1e6
    raise RuntimeError("the bare window printed no time: " + process.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--patcher", required=True)
    parser.add_argument("--bare", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vandel-startup-")
    display = pw.XvfbDisplay().start()
    try:
        # An installed client, so the first command reaches for the network.
        client = os.path.join(work, "client")
        os.makedirs(client)
        for name in ("Vandel.exe", "data.grf", "DATA.ini"):
            open(os.path.join(client, name), "wb").close()
        patcher = os.path.join(client, "vandel-patcher")
        shutil.copy2(args.patcher, patcher)
        env = dict(os.environ, DISPLAY=display.name)
        clock = ConnectionClock(args.port)

        time_patcher(patcher, clock, env)  # warm-up of each
        time_bare(args.bare, env)
        ours, bare = [], []
        for run in range(1, args.runs + 1):
            ours.append(time_patcher(patcher, clock, env))
            bare.append(time_bare(args.bare, env))
            print(f"run {run}: patcher {ours[-1]:.0f} ms  bare window {bare[-1]:.0f} ms", flush=True)
        mo, mb = statistics.median(ours), statistics.median(bare)
        print(f"median exec to first command: patcher {mo:.0f} ms  bare window {mb:.0f} ms  "
              f"ratio {mo / mb:.2f}")
    finally:
        display.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
