"""The timing half of bench/window_install.sh: alternate installs in the real window
(click to version.txt) and with vandel-cli (start to exit); medians and their ratio."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import patcher_window as pw  # noqa: E402


def fresh_client(work):
    client = os.path.join(work, "client")
    shutil.rmtree(client, ignore_errors=True)
    os.makedirs(client)
    subprocess.run(["sync"], check=True)
    return client


def time_window(args, display):
    client = fresh_client(args.work)
    patcher = os.path.join(client, "vandel-patcher")
    shutil.copy2(args.patcher, patcher)
    window = pw.PatcherWindow(patcher, display.name, os.path.join(args.work, "shots"))
    window.start()
    try:
        window.find_window()
        window.wait_for("install")
        marker = os.path.join(client, "version.txt")
        start = time.monotonic()
        window.click_action()
        pw.wait_until(lambda: os.path.exists(marker), 600, "version.txt", interval=0.02)
        return time.monotonic() - start
    finally:
        window.process.kill()
        window.process.wait()


def time_cli(args):
    client = fresh_client(args.work)
    start = time.monotonic()
    done = subprocess.run([args.cli, "--client-dir", client, "install_client"],
                          stdout=subprocess.PIPE, text=True, check=False)
    seconds = time.monotonic() - start
    last = done.stdout.strip().splitlines()[-1]
    if '"ok"' not in last:
        raise RuntimeError("vandel-cli install failed: " + last)
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--patcher", required=True)
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()

    display = pw.XvfbDisplay().start()
    try:
        ours, headless = [], []
        for run in range(1, args.runs + 1):
            ours.append(time_window(args, display))
            headless.append(time_cli(args))
            print(f"run {run}: window {ours[-1]:.2f} s  vandel-cli {headless[-1]:.2f} s", flush=True)
        mw, mc = statistics.median(ours), statistics.median(headless)
        print(f"median full install: window {mw:.2f} s  vandel-cli {mc:.2f} s  ratio {mw / mc:.2f}")
    finally:
        display.stop()


if __name__ == "__main__":
    main()
