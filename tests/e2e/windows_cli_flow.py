#!/usr/bin/env python3
"""vandel-cli.exe under Wine, end to end, against a local HTTPS server with a throwaway CA.

Install (cut once, then resumed), check, apply three patches (stored, deflate, bzip2),
check again and launch the stand-in game. With --linux-cli, the Linux build runs the same
flow against the same server first, and both its answers and the files it leaves must
equal the Windows run's. Run by ctest in the Windows build.
"""
import argparse
import io
import json
import os
import random
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import patcher_window  # noqa: E402


def zip_bytes(entries, method):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=method) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return out.getvalue()


class Site:
    """What the server answers; the client archive's first request is cut halfway."""

    def __init__(self, stub: bytes):
        rng = random.Random(14)
        texture = bytes(rng.getrandbits(8) for _ in range(300_000))
        self.archive = zip_bytes([
            ("Vandel.exe", stub),
            ("readme.txt", "Bem-vindo ao Vandel\n"),
            ("DATA.ini", "[Data]\n0=data.grf\n"),
            ("data.grf", texture[:50_000]),
            ("data/", ""),
            ("data/textura.bmp", texture),
            ("data/sub/ação.txt", "acentuação preservada\n"),
        ], zipfile.ZIP_LZMA)
        self.routes = {
            "/patches/version.json": b'{"latest":3,"patches":['
            b'{"id":1,"file":"p1.zip","description":"Primeiro"},'
            b'{"id":2,"file":"p2.zip","description":"Segundo \\"grande\\""},'
            b'{"id":3,"file":"p3.zip","description":"Terceiro"}]}',
            "/patches/p1.zip": zip_bytes([("readme.txt", "versão 1\n"),
                                          ("data/novo.txt", "novo\n")], zipfile.ZIP_STORED),
            "/patches/p2.zip": zip_bytes([("data/textura.bmp", texture[::-1]),
                                          ("data.grf", texture[50_000:120_000]),
                                          ("data/sub/ação.txt", "trocado\n")], zipfile.ZIP_DEFLATED),
            "/patches/p3.zip": zip_bytes([("System/config.ini", "[video]\nwidth=1024\n"),
                                          ("../fora.txt", "nunca"),
                                          ("data/aux.txt", "um dispositivo no Windows"),
                                          ("readme.txt", "versão 3\n")], zipfile.ZIP_BZIP2),
        }
        self.lock = threading.Lock()
        self.cut_next = True
        self.requests = []

    def start_flow(self):
        with self.lock:
            self.cut_next = True
            self.requests = []


def serve(site: Site, cert: Path, key: Path):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with site.lock:
                site.requests.append((self.path, self.headers.get("Range")))
            if self.path == "/Vandel.zip":
                return self.archive()
            body = site.routes.get(self.path)
            if body is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def archive(self):
            body, etag = site.archive, '"v1"'
            start = 0
            wanted = self.headers.get("Range")
            if wanted and self.headers.get("If-Range") in (None, etag):
                start = int(wanted.removeprefix("bytes=").split("-")[0])
            if start:
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{len(body) - 1}/{len(body)}")
            else:
                self.send_response(200)
            self.send_header("ETag", etag)
            self.send_header("Content-Length", str(len(body) - start))
            self.end_headers()
            with site.lock:
                cut, site.cut_next = site.cut_next, False
            if cut:
                self.wfile.write(body[start:len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            self.wfile.write(body[start:])

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def snapshot(root: Path):
    return {p.relative_to(root).as_posix(): ("dir" if p.is_dir() else p.read_bytes())
            for p in sorted(root.rglob("*"))}


def run_flow(name, command_prefix, client_arg, ca_arg, port, launch, env=None):
    """The flow's answers, one list of stdout lines per step."""
    base = f"https://localhost:{port}"
    common = [*command_prefix, "--client-dir", client_arg, "--patch-url", base + "/patches",
              "--client-url", base + "/Vandel.zip", "--ca-file", ca_arg]
    steps = ["install_client", "install_client", "check_updates", "apply_updates",
             "check_updates"] + (["launch_game"] if launch else [])
    answers = []
    for step in steps:
        done = subprocess.run([*common, step], capture_output=True, timeout=300, env=env)
        out = done.stdout.decode("utf-8")
        if "\r" in out:
            sys.exit(f"{name} {step}: carriage return in stdout: {out!r}")
        answers.append((step, done.returncode, out.replace(client_arg, "<client>")))
        print(f"{name} {step} -> {done.returncode}: {out.strip().splitlines()[-1:]}")
    return answers


def shape(out):
    """The final line whole; the events as their run of distinct texts. How many download
    events come depends on how the bytes arrive, so the download texts count as one."""
    lines = out.splitlines()
    texts = []
    for line in lines[:-1]:
        text = json.loads(line)["payload"]["description"]
        for label in ("Baixando...", "Retomando..."):
            text = label if text.startswith(label) else text
        if not texts or texts[-1] != text:
            texts.append(text)
    return texts, lines[-1:] if lines else []


def check(condition, message):
    if not condition:
        sys.exit("FAILED: " + message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--cli", required=True, help="vandel-cli.exe")
    parser.add_argument("--stub", required=True, help="the recording stand-in game")
    parser.add_argument("--linux-cli", default=os.environ.get("VANDEL_LINUX_CLI", ""))
    parser.add_argument("--test-server", default=os.environ.get("VANDEL_TEST_SERVER", ""),
                        help="the Linux build's vandel-test-server, which makes the certificates")
    args = parser.parse_args()
    if not args.test_server:
        parser.error("no --test-server (or VANDEL_TEST_SERVER): scripts/test-windows sets it")

    work = Path(tempfile.mkdtemp(prefix="vandel-wincli-"))
    try:
        ca, cert, key = patcher_window.make_certificates(args.test_server, work / "ca")
        site = Site(Path(args.stub).read_bytes())
        server = serve(site, cert, key)
        port = server.server_address[1]

        linux = None
        if args.linux_cli:
            site.start_flow()
            linux_client = work / "linux-client"
            linux_client.mkdir()
            linux_answers = run_flow("linux", [args.linux_cli], str(linux_client), str(ca), port,
                                     launch=False)
            linux = (linux_answers, snapshot(linux_client))

        site.start_flow()
        client = work / "windows-client"
        client.mkdir()
        record = work / "record.txt"
        env = dict(os.environ, VANDEL_TEST_RECORD=windows_path(record))
        answers = run_flow("windows", [args.wine_run, args.prefix, args.cli], windows_path(client),
                           windows_path(ca), port, launch=True, env=env)
        files = snapshot(client)

        codes = [(step, code) for step, code, _ in answers]
        check(codes == [("install_client", 1), ("install_client", 0), ("check_updates", 0),
                        ("apply_updates", 0), ("check_updates", 0), ("launch_game", 0)],
              f"exit codes {codes}")
        resumed = [r for p, r in site.requests if p == "/Vandel.zip" and r]
        check(len(resumed) == 1 and resumed[0] != "bytes=0-", f"one resumed request: {resumed}")
        check(answers[2][2] == '{"ok":{"latest":3,"local":0,"needs_install":false,"pending":3}}\n',
              f"check before: {answers[2][2]!r}")
        check(answers[4][2] == '{"ok":{"latest":3,"local":3,"needs_install":false,"pending":0}}\n',
              f"check after: {answers[4][2]!r}")
        check(answers[5][2] == '{"ok":null}\n', f"launch: {answers[5][2]!r}")
        check(files["readme.txt"] == "versão 3\n".encode(), "readme from the third patch")
        check(files["data/sub/ação.txt"] == "trocado\n".encode(), "UTF-8 name from the second patch")
        check("fora.txt" not in files and not (work / "fora.txt").exists(), "../ entry skipped")
        check("data/aux.txt" not in files, "a device name is skipped on Windows")
        check(files["Vandel.exe"] == Path(args.stub).read_bytes(), "the game from the archive")

        # The game starts detached: wait (bounded) for its record.
        try:
            patcher_window.wait_until(record.exists, 60, "the stand-in game's record", 0.1)
        except patcher_window.Timeout:
            check(False, "the stand-in game ran")
        lines = record.read_text(encoding="utf-8").splitlines()
        check(f"arg={windows_path(client)}\\Vandel.exe" in lines, f"argv[0]: {lines}")
        # The game inherits the patcher's working folder (the patcher normally runs from the
        # client folder; the stand-in shows the inheritance).
        check(f"cwd={windows_path(Path.cwd())}" in lines, f"working folder: {lines}")

        if linux:
            linux_answers, linux_files = linux
            check([a[:2] for a in linux_answers] == codes[:5], f"Linux exit codes {linux_answers}")
            for (step, _, out), (_, _, linux_out) in zip(answers, linux_answers):
                check(shape(out) == shape(linux_out),
                      f"{step} answers differ:\n{shape(out)}\nLinux:\n{shape(linux_out)}")
            # Linux keeps the device name: an ordinary file there.
            check(linux_files.pop("data/aux.txt", None) is not None, "Linux keeps data/aux.txt")
            check(files == linux_files,
                  f"files differ: {sorted(set(files) ^ set(linux_files))} or contents")
            print("Windows run equals the Linux run")
        server.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
