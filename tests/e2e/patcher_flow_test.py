#!/usr/bin/env python3
"""The patcher's whole road in its real window under Xvfb, against the local HTTPS server:
install -> update -> play, and a server that goes away and comes back.

    patcher_flow_test.py --patcher EXE --server EXE --content SCRIPT [unittest args]

EXE is the end-to-end build of the patcher (its settings come from VANDEL_E2E_* variables).
The work folder of a failed run (screenshots, logs, client folder) is kept and printed;
VANDEL_E2E_KEEP=1 keeps it after a passing run too.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patcher_window as pw  # noqa: E402

ARGS = None


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class PatcherFlow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vandel-e2e-")
        self.root = os.path.join(self.work, "server")
        self.expected_path = os.path.join(self.work, "expected.json")
        subprocess.run([sys.executable, ARGS.content, self.root, "--expected", self.expected_path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(self.expected_path, encoding="utf-8") as f:
            self.expected = json.load(f)
        ca, cert, key = pw.make_certificates(ARGS.server, os.path.join(self.work, "ca"))
        self.server = pw.TestServer(ARGS.server, self.root, cert, key,
                                    os.path.join(self.work, "server.log")).start(0)
        self.client = os.path.join(self.work, "client")
        os.makedirs(self.client)
        self.exe = os.path.join(self.client, "vandel-patcher")
        shutil.copy2(ARGS.patcher, self.exe)
        self.x = pw.XvfbDisplay().start()
        base = self.server.base_url
        self.window = pw.PatcherWindow(self.exe, self.x.name, os.path.join(self.work, "shots"), env={
            "VANDEL_E2E_PATCH_URL": base + "/patches",
            "VANDEL_E2E_CLIENT_URL": base + "/Vandel.zip",
            "VANDEL_E2E_CA_FILE": ca,
        })

    def tearDown(self):
        self.window.stop()
        self.server.close()
        self.x.stop()
        failed = any(error for _, error in self._outcome.result.errors + self._outcome.result.failures)
        if failed or os.environ.get("VANDEL_E2E_KEEP"):
            print(f"\nkept for inspection: {self.work}", file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # Helpers -------------------------------------------------------------------------

    def path(self, name):
        return os.path.join(self.client, name)

    def version_txt(self):
        try:
            with open(self.path("version.txt")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def client_files(self):
        """Every file of the client folder except the patcher, as {path: sha256}."""
        out = {}
        for folder, _, files in os.walk(self.client):
            for name in files:
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, self.client)
                if rel not in ("vandel-patcher", "Vandel.lock"):
                    out[rel] = sha256(full)
        return out

    def assert_client(self, which, extra=()):
        expected = dict(self.expected[which])
        expected["version.txt"] = None
        actual = self.client_files()
        # Runs that write lock the folder through this file, which stays behind empty.
        self.assertEqual(os.path.getsize(self.path("Vandel.lock")), 0)
        for name in extra:
            actual.pop(name, None)
        self.assertEqual(sorted(actual), sorted(expected))
        for name, digest in self.expected[which].items():
            self.assertEqual(actual[name], digest, name)
        self.assertFalse(os.path.exists(self.path("Vandel")), "the top-level folder was kept")

    # Tests ---------------------------------------------------------------------------

    def test_install_update_play(self):
        w = self.window.start()
        w.find_window()
        w.wait_for("install")
        self.assertIsNone(self.version_txt())

        w.click_action()
        w.snapshot_if_busy("installing")
        w.wait_for("pending")
        self.assertFalse(os.path.exists(self.path("Vandel.zip.tmp")), "partial file left behind")
        self.assertEqual(self.version_txt(), "0")
        self.assert_client("installed")

        w.click_action()
        w.snapshot_if_busy("updating")
        w.wait_for("ready")
        self.assertEqual(self.version_txt(), str(self.expected["latest"]))
        self.assert_client("patched")
        self.assertTrue(os.path.exists(self.path("data/mapas/ilha_do_pôr_do_sol.gat")))

        # The archive marks the stub executable, so it starts straight away.
        self.assertTrue(os.access(self.path("Vandel.exe"), os.X_OK), "the game lost its execute bit")
        w.click_action()
        self.assertEqual(w.wait_exit(30), 0, w.errors())
        marker = pw.wait_until(lambda: os.path.exists(self.path("game-started.txt")), 20,
                               "the stub game's marker")
        self.assertTrue(marker)
        with open(self.path("game-started.txt")) as f:
            self.assertIn("started", f.read())

    def test_server_down_then_back(self):
        # Half of the archive is already here from an earlier, interrupted run.
        with open(os.path.join(self.root, "Vandel.zip"), "rb") as f:
            head = f.read(1_000_000)
        with open(self.path("Vandel.zip.tmp"), "wb") as f:
            f.write(head)

        w = self.window.start()
        w.find_window()
        w.wait_for("install")  # the installed check needs no network

        self.server.stop()
        w.click_action()
        w.wait_for("error", label="install-error")
        self.assertEqual(os.path.getsize(self.path("Vandel.zip.tmp")), len(head))
        self.assertIsNone(self.version_txt())
        self.assertFalse(os.path.exists(self.path("Vandel.exe")))

        self.server.start()
        w.click_action()  # "Tentar Novamente" runs the check again
        w.wait_for("install", label="install-again")
        w.click_action()
        w.wait_for("pending")
        self.assertFalse(os.path.exists(self.path("Vandel.zip.tmp")), "partial file left behind")
        self.assertEqual(self.version_txt(), "0")
        self.assert_client("installed")

        self.server.stop()
        w.click_action()
        w.wait_for("error", label="update-error")
        self.assertEqual(self.version_txt(), "0")

        self.server.start()
        w.click_action()
        w.wait_for("pending", label="pending-again")
        w.click_action()
        w.wait_for("ready")
        self.assertEqual(self.version_txt(), str(self.expected["latest"]))
        self.assert_client("patched")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--patcher", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--content", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
