#!/usr/bin/env python3
"""Runs the demo once the demo build exists (scripts/demo builds it and calls this).

Makes the demo content, serves it over HTTPS on 127.0.0.1:PORT with the demo CA's server
certificate, puts the patcher into a fresh client folder and runs it:
- with a working display, for a person to click through;
- without one, under Xvfb, clicking install -> update -> play itself and saving a
  screenshot of each state into a folder it prints.
Everything it starts is stopped when it ends, also on Ctrl-C.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import patcher_window as pw  # noqa: E402

STATE_NAMES = {
    "install": "Instalar Cliente (green)",
    "pending": "Atualizar (dark)",
    "ready": "Iniciar Jogo (orange)",
    "error": "Tentar Novamente (red)",
    "installing": "Instalando... (busy)",
    "updating": "Atualizando... (busy)",
}


def say(text):
    print(f"demo: {text}", flush=True)


def display_works():
    if not os.environ.get("DISPLAY"):
        return False
    try:
        return subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                              timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def run_headless(patcher_exe, client, shots):
    x = pw.XvfbDisplay().start()
    window = pw.PatcherWindow(patcher_exe, x.name, shots)
    try:
        say(f"no display: running the window under Xvfb {x.name}, clicking it myself")
        window.start()
        window.find_window()

        def reached(state):
            path = window.wait_for(state, timeout=60)
            say(f"  state {STATE_NAMES[state]:<26} screenshot {os.path.basename(path)}")

        def busy(label):
            path = window.snapshot_if_busy(label)
            if path:
                say(f"  state {STATE_NAMES[label]:<26} screenshot {os.path.basename(path)}")

        reached("install")
        window.click_action()
        busy("installing")
        reached("pending")
        say(f"  client installed: version.txt = {read(os.path.join(client, 'version.txt'))}")
        window.click_action()
        busy("updating")
        reached("ready")
        say(f"  patches applied:  version.txt = {read(os.path.join(client, 'version.txt'))}")
        window.click_action()
        code = window.wait_exit(30)
        marker = os.path.join(client, "game-started.txt")
        pw.wait_until(lambda: os.path.exists(marker), 20, "the stub game to start")
        time.sleep(0.3)
        say(f"  'Iniciar Jogo' clicked: the patcher closed with status {code} and the game started:")
        for line in window.output().splitlines():
            say(f"    {line}")
        return code == 0
    finally:
        window.stop()
        x.stop()
        contact_sheet(shots)


def contact_sheet(shots):
    """All the state screenshots in one picture, top to bottom."""
    try:
        os.remove(os.path.join(shots, "poll.png"))
    except OSError:
        pass
    pictures = sorted(n for n in os.listdir(shots) if n[:2].isdigit() and n.endswith(".png"))
    if pictures:
        subprocess.run([pw.CONVERT, *pictures, "-append", "all-states.png"], cwd=shots,
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_with_display(patcher_exe, client, shots):
    say("opening the patcher window: click 'Instalar Cliente', then 'Atualizar', "
        "then 'Iniciar Jogo' (or close the window to end the demo)")
    window = pw.PatcherWindow(patcher_exe, os.environ["DISPLAY"], shots)
    try:
        window.start()
        code = window.process.wait()
        say(f"the patcher ended with status {code}")
        marker = os.path.join(client, "game-started.txt")
        if code == 0:
            try:
                pw.wait_until(lambda: os.path.exists(marker), 5, "the stub game to start")
            except pw.Timeout:
                pass
        if os.path.exists(marker):
            time.sleep(0.3)  # let the stub finish its line
            say("the stub game started:")
            for line in window.output().splitlines():
                say(f"  {line}")
        return code == 0
    finally:
        window.stop()


def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return "(none)"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--patcher", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--ca-dir", required=True, help="holds server.pem and server.key")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--work", required=True, help="folder for content, client and screenshots")
    parser.add_argument("--headless", action="store_true", help="use Xvfb even with a display")
    parser.add_argument("--admin", required=True, help="vandel-admin, which signs the manifest")
    parser.add_argument("--key", required=True, help="the demo's secret key file")
    parser.add_argument("--public-key", required=True, help="its public key, built into the patcher")
    args = parser.parse_args()

    # Ctrl-C and termination unwind through the finally blocks, which stop our processes.
    def interrupted(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    root, client, shots = (os.path.join(work, n) for n in ("server", "client", "screenshots"))
    subprocess.run([sys.executable, os.path.join(here, "demo-content.py"), root], check=True)
    # The demo patcher is built with the demo key: unsigned content would be refused.
    patches = os.path.join(root, "patches")
    subprocess.run([args.admin, "sign", patches, "--key", args.key], check=True)
    subprocess.run([args.admin, "verify", patches, "--public-key", args.public_key,
                    "--client", os.path.join(root, "Vandel.zip")], check=True)

    server = pw.TestServer(args.server, root, os.path.join(args.ca_dir, "server.pem"),
                           os.path.join(args.ca_dir, "server.key"), os.path.join(work, "server.log"))
    try:
        server.start(args.port)
        say(f"patch server: {server.base_url}/patches/version.json, client archive "
            f"{server.base_url}/Vandel.zip")
        os.makedirs(client)
        patcher_exe = os.path.join(client, "vandel-patcher")
        shutil.copy2(args.patcher, patcher_exe)
        say(f"fresh client folder: {client}")
        if display_works() and not args.headless:
            return 0 if run_with_display(patcher_exe, client, shots) else 1
        try:
            ok = run_headless(patcher_exe, client, shots)
        except AssertionError as failure:
            say(f"FAILED: {failure}")
            ok = False
        say(f"screenshots of each state: {shots}")
        return 0 if ok else 1
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
