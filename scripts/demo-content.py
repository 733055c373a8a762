#!/usr/bin/env python3
"""Writes the demo's server content into ROOT:

    ROOT/Vandel.zip               the full client under one top-level folder (deflate)
    ROOT/patches/version.json     the manifest: three patches with accented descriptions,
                                  each with its archive's size and sha256, and the client's
    ROOT/patches/*.zip            the patches: bzip2, LZMA and Deflate64 (made with 7z)

With --expected FILE it also writes what the client folder must hold afterwards, as JSON:
{"installed": {path: sha256}, "patched": {path: sha256}, "latest": N}, where "installed"
is the folder right after the install and "patched" after every patch.

Everything is deterministic: the same run gives the same bytes.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

GAME_STUB = """#!/bin/sh
# Stand-in for the game client: notes that it started, beside itself, and says so.
here=$(dirname "$0")
echo "started $(date '+%Y-%m-%d %H:%M:%S') pid $$ cwd $(pwd)" >> "$here/game-started.txt"
echo "Vandel.exe: o jogo começou (pasta do cliente: $here)"
"""

README = """Vandel - Ragnarok Online

Bem-vindo ao Vandel! Este é o cliente completo do jogo.
Use o patcher para manter o cliente atualizado e clique em "Iniciar Jogo" para jogar.
"""


def noise(seed, size):
    return random.Random(seed).randbytes(size)


def client_files():
    """The full client's files, as they lie in the client folder."""
    return {
        "Vandel.exe": GAME_STUB.encode(),
        # Incompressible, and big enough that the download shows a few progress lines.
        "data.grf": noise("data.grf", 3 * 1024 * 1024 + 12345),
        "DATA.ini": b"[Data]\r\n0=data.grf\r\n",
        "LEIA-ME.txt": README.encode(),
        "data/clientinfo.xml": (
            '<?xml version="1.0" encoding="utf-8"?>\n<clientinfo>\n'
            "  <servicetype>brazil</servicetype>\n"
            "  <connection><address>127.0.0.1</address><port>6900</port></connection>\n"
            "</clientinfo>\n"
        ).encode(),
        "data/mapas/prontera.gat": noise("prontera v0", 40000),
        "data/texture/login.bmp": b"BM" + bytes(range(256)) * 64,
        "System/iteminfo.lua": b'tbl = {\n  [501] = { identifiedDisplayName = "Po\xc3\xa7\xc3\xa3o Vermelha" },\n}\n',
    }


# (id, file, description, compression, files it adds or replaces)
PATCHES = [
    (1, "patch-001-mapas.zip", "Correção de mapas", "bzip2", {
        "data/mapas/prontera.gat": noise("prontera v1", 40000),
        "data/mapas/ilha_do_pôr_do_sol.gat": noise("ilha", 20000),
    }),
    (2, "patch-002-itens.zip", "Novos itens: espadas & escudos", "lzma", {
        "System/iteminfo.lua": (
            'tbl = {\n  [501] = { identifiedDisplayName = "Poção Vermelha" },\n'
            '  [1101] = { identifiedDisplayName = "Espada" },\n'
            '  [2101] = { identifiedDisplayName = "Escudo" },\n}\n'
        ).encode(),
        "data/itens/espada.spr": noise("espada", 15000),
        "data/itens/escudo.spr": b"SP" + b"\x01\x02" * 6000,
    }),
    (3, "patch-003-evento.zip", "Evento de verão: praia de Comodo", "deflate64", {
        "data/eventos/verao.txt": ("Evento de verão em Comodo! Sol, praia e monstros.\n" * 200).encode(),
        "DATA.ini": b"[Data]\r\n0=data.grf\r\n1=evento.grf\r\n",
    }),
]

METHODS = {"deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
FIXED_TIME = (2024, 6, 1, 12, 0, 0)


def folders_of(paths):
    out = set()
    for path in paths:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            out.add("/".join(parts[:i]) + "/")
    return sorted(out)


def write_zip(path, files, method, prefix=""):
    """A zip with a directory entry for every folder, then the files, via Python's zipfile."""
    with zipfile.ZipFile(path, "w", compression=METHODS[method]) as archive:
        names = ([prefix] if prefix else []) + [prefix + d for d in folders_of(files)]
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, FIXED_TIME), b"")
        for name, data in sorted(files.items()):
            info = zipfile.ZipInfo(prefix + name, FIXED_TIME)
            info.compress_type = METHODS[method]
            info.external_attr = (0o755 if name.endswith(".exe") else 0o644) << 16
            archive.writestr(info, data)


def write_zip_7z(path, files, method):
    """A zip made by 7z, for the method Python's zipfile cannot write (Deflate64)."""
    with tempfile.TemporaryDirectory() as stage:
        for name, data in files.items():
            target = os.path.join(stage, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
            os.utime(target, (1717243200, 1717243200))
        top = sorted({name.split("/")[0] for name in files})
        out = os.path.abspath(path)
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["7z", "a", "-tzip", "-mm=" + {"deflate64": "Deflate64"}[method], "-bd",
                        "-bso0", "-bsp0", out, *top], cwd=stage, check=True)
    with zipfile.ZipFile(path) as archive:
        methods = {i.compress_type for i in archive.infolist() if not i.is_dir() and i.file_size}
        # 7z stores what would not shrink; everything else must be Deflate64.
        if 9 not in methods or not methods <= {0, 9}:
            sys.exit(f"{path}: expected Deflate64 entries, got methods {methods}")


def archive_digest(path):
    with open(path, "rb") as f:
        data = f.read()
    return {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def digests(files):
    return {name: hashlib.sha256(data).hexdigest() for name, data in sorted(files.items())}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--expected", help="write the expected client folder contents here")
    args = parser.parse_args()

    root = args.root
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(os.path.join(root, "patches"))

    client = client_files()
    write_zip(os.path.join(root, "Vandel.zip"), client, "deflate", prefix="Vandel/")

    manifest = {"latest": PATCHES[-1][0], "patches": []}
    patched = dict(client)
    for patch_id, file, description, method, files in PATCHES:
        path = os.path.join(root, "patches", file)
        if method == "deflate64":
            write_zip_7z(path, files, method)
        else:
            write_zip(path, files, method)
        manifest["patches"].append({"id": patch_id, "file": file, "description": description,
                                    **archive_digest(path)})
        patched.update(files)
    manifest["client"] = archive_digest(os.path.join(root, "Vandel.zip"))
    with open(os.path.join(root, "patches", "version.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")

    if args.expected:
        with open(args.expected, "w", encoding="utf-8") as f:
            json.dump({"installed": digests(client), "patched": digests(patched),
                       "latest": manifest["latest"]}, f, ensure_ascii=False, indent=1)

    size = os.path.getsize(os.path.join(root, "Vandel.zip"))
    print(f"demo content in {root}: Vandel.zip ({size} bytes), {len(PATCHES)} patches")
    for patch_id, file, description, method, _ in PATCHES:
        print(f"  patch {patch_id}: {file} [{method}] {description}")


if __name__ == "__main__":
    main()
