#!/usr/bin/env python3
"""vandel-admin.exe under Wine, end to end, in folders whose names are not ASCII.

keygen (and a second keygen refused), make-client, make-patch without the key (which
leaves the signature stale) and sign; then the Windows verify, Python's own zip reader,
and with --linux-admin the Linux build: its verify passes on the Windows-made folder, and
its run of the same commands with the same key gives the same bytes, file for file.
Run by ctest in the Windows build.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

DESCRIPTION = "Primeira atualização: ação"


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def check(condition, message):
    if not condition:
        sys.exit("FAILED: " + message)


def write_tree(root: Path, files):
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        # Windows counts an .exe as executable; so does the Linux admin here.
        if name.endswith(".exe"):
            path.chmod(0o755)


def snapshot(root: Path):
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


class Admin:
    """One build of vandel-admin; `path` turns a folder into the text it is given as."""

    def __init__(self, name, prefix, path):
        self.name, self.prefix, self.path = name, prefix, path

    def __call__(self, *args, expect=0):
        done = subprocess.run([*self.prefix, *args], capture_output=True, timeout=300)
        out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
        check(done.returncode == expect,
              f"{self.name} {args[0]} exited {done.returncode}, not {expect}:\n{out}{err}")
        check("\r" not in out, f"{self.name} {args[0]}: carriage return in stdout: {out!r}")
        return out, err

    def publish(self, trees: Path, server: Path, key: Path):
        """The client at version 0, patch 1 unsigned, then the signature. Its outputs."""
        p = self.path
        made = self("make-client", p(trees / "v0"), "--out", p(server / "Vandel.zip"),
                    "--key", p(key))
        patched = self("make-patch", p(trees / "v0"), p(trees / "v1"), "--id", "1",
                       "--description", DESCRIPTION, "--server", p(server), "--method", "bzip2")
        signed = self("sign", p(server), "--key", p(key))
        return made, patched, signed

    def verify(self, server: Path, public_key: str):
        out, _ = self("verify", self.path(server), "--public-key", public_key,
                      "--client", self.path(server / "Vandel.zip"))
        lines = out.splitlines()
        check(len(lines) == 3 and all(": ok (" in line for line in lines),
              f"{self.name} verify: {out}")
        check("signature valid" in lines[0], f"{self.name} verify: {lines[0]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--admin", required=True, help="vandel-admin.exe")
    parser.add_argument("--linux-admin", default=os.environ.get("VANDEL_LINUX_ADMIN", ""))
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="vandel-winadmin-")) / "administração"
    try:
        rng = random.Random(7)
        grf = bytes(rng.getrandbits(8) for _ in range(200_000))
        v0 = {"Vandel.exe": b"MZ stand-in", "data.grf": grf,
              "data/ação.txt": "acentuação\n".encode(), "leia-me.txt": b"versao 0\n"}
        v1 = dict(v0, **{"data.grf": grf[::-1], "System/novo.ini": b"[video]\n",
                         "leia-me.txt": b"versao 1\n"})
        trees = work / "árvores"
        write_tree(trees / "v0", v0)
        write_tree(trees / "v1", v1)

        windows = Admin("windows", [args.wine_run, args.prefix, args.admin], windows_path)

        key = work / "chave-secreta.key"
        out, err = windows("keygen", "--out", windows_path(key))
        public_key = out.strip()
        check(len(public_key) == 44 and out == public_key + "\n", f"public key line: {out!r}")
        check(f"secret key written to {windows_path(key)} " in err, f"keygen message: {err!r}")
        secret = key.read_bytes()
        _, err = windows("keygen", "--out", windows_path(key), expect=1)
        check("exists already" in err and windows_path(key) in err, f"second keygen: {err!r}")
        check(key.read_bytes() == secret, "the second keygen left the key file alone")

        server = work / "servidor"
        made, patched, signed = windows.publish(trees, server, key)
        check(made[0].startswith(f"client: {windows_path(server)}\\Vandel.zip (4 files, "),
              f"make-client: {made[0]!r}")
        check(patched[0].startswith(f"patch 1: {windows_path(server)}\\patch-1.zip (3 files, "),
              f"make-patch: {patched[0]!r}")
        check("version.json.sig no longer matches" in patched[1], f"stale: {patched[1]!r}")
        check(signed[0] == f"signed {windows_path(server)}\\version.json (public key "
              f"{public_key})\n", f"sign: {signed[0]!r}")

        manifest = json.loads((server / "version.json").read_text(encoding="utf-8"))
        check(manifest["latest"] == 1 and manifest["patches"][0]["description"] == DESCRIPTION,
              f"manifest: {manifest}")
        with zipfile.ZipFile(server / "Vandel.zip") as archive:
            check({n: archive.read(n) for n in archive.namelist() if not n.endswith("/")}
                  == {"Vandel/" + n: data for n, data in v0.items()}, "client archive content")
            check(archive.getinfo("Vandel/Vandel.exe").external_attr >> 16 == 0o100755,
                  "the .exe is marked executable")
        with zipfile.ZipFile(server / "patch-1.zip") as archive:
            check({n: archive.read(n) for n in archive.namelist()}
                  == {n: v1[n] for n in ("data.grf", "System/novo.ini", "leia-me.txt")},
                  "patch archive content")

        windows.verify(server, public_key)
        if args.linux_admin:
            linux = Admin("linux", [args.linux_admin], str)
            linux.verify(server, public_key)
            linux_server = work / "servidor-linux"
            linux.publish(trees, linux_server, key)
            check(snapshot(server) == snapshot(linux_server),
                  "the Linux build made other bytes from the same trees and key")
            print("the Linux build verifies the Windows-made set and makes the same bytes")
    finally:
        shutil.rmtree(work.parent, ignore_errors=True)


if __name__ == "__main__":
    main()
