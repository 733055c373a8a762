"""Drives the real patcher window under X: a private Xvfb, the local HTTPS server, the
patcher in a client folder, clicks on the action button and the button's colour read
from screenshots. Shared by the end-to-end tests and the demo (scripts/demo).

Only the standard library and Debian's tools: Xvfb, xdotool, ImageMagick (called by full
path: /usr/local/bin/convert may be a stand-in).
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"

# The action button's background in each look (the page's stylesheet). Busy states
# (checking, installing, updating) show the plain button at half opacity over the panel.
BUTTON_COLOURS = {
    "install": (0x1A, 0x6B, 0x3A),
    "pending": (0x2A, 0x1E, 0x0E),
    "ready": (0xB8, 0x6A, 0x10),
    "error": (0x6B, 0x1A, 0x1A),
    "busy": (0x22, 0x18, 0x0B),
}

WINDOW_TITLE = "Vandel Patcher"
WINDOW_SIZE = (760, 360)
# Inside the window: near the right edge of the panel row, clear of the button's label.
ACTION_POINT = (WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 33 - 38)
# Where the pointer rests between clicks: the hero picture, so no hover look shows.
REST_POINT = (300, 120)


class Timeout(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.2):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _stop(process, grace=5.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def make_certificates(test_server, folder, days=30):
    """A throwaway CA and a server certificate for 127.0.0.1 and localhost, made by the
    test server (the project's one maker of test certificates). Answers the paths
    (ca.pem, server.pem, server.key)."""
    subprocess.run([test_server, "--make-certificates", str(folder), "--days", str(days)],
                   check=True, stdout=subprocess.DEVNULL)
    p = lambda name: os.path.join(folder, name)
    return p("ca.pem"), p("server.pem"), p("server.key")


class XvfbDisplay:
    """A private X server on a display number it chose itself."""

    def __init__(self):
        self.process = None
        self.name = None

    def start(self):
        # Xvfb writes the number it took on stdout once it accepts clients, so parallel
        # runs never race for a number nor connect too early.
        self.process = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen",
                                         "0", "1280x800x24"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        number = self.process.stdout.readline().strip()
        if not number.isdigit():
            _stop(self.process)
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        return self

    def stop(self):
        _stop(self.process)
        if self.process is not None:
            self.process.stdout.close()


class TestServer:
    """vandel-test-server over a folder, with a given certificate so it can be stopped and
    started again on the same port under the same CA. From its first start it holds the
    port with a bound socket that never listens (the server binds with SO_REUSEPORT too):
    while the server is down connections are refused and no one else can take the port."""

    def __init__(self, binary, root, cert, key, log_path):
        self.binary, self.root, self.cert, self.key = binary, root, cert, key
        self.log_path = log_path
        self.process = None
        self.port = 0
        self.holder = None

    def start(self, port=None):
        port = self.port if port is None else port
        log = open(self.log_path, "a")
        self.process = subprocess.Popen(
            [self.binary, "--root", self.root, "--port", str(port), "--cert", self.cert,
             "--key", self.key], stdout=subprocess.PIPE, stderr=log, text=True)
        log.close()
        line = self.process.stdout.readline().strip()
        if not line.isdigit():
            _stop(self.process)
            with open(self.log_path) as f:
                raise RuntimeError(f"vandel-test-server did not start on port {port}: {f.read()}")
        self.port = int(line)
        if self.holder is None:
            self.holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            self.holder.bind(("127.0.0.1", self.port))
        return self

    def stop(self):
        _stop(self.process)
        if self.process is not None:
            self.process.stdout.close()
        self.process = None

    def close(self):
        """Stops the server and lets the port go."""
        self.stop()
        if self.holder is not None:
            self.holder.close()
            self.holder = None

    @property
    def base_url(self):
        return f"https://127.0.0.1:{self.port}"


def port_is_free(port):
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def x_tool(display, *args, timeout=20):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=timeout,
                          check=False).stdout


class PatcherWindow:
    """The patcher running in a client folder on a display; screenshots go to shots_dir."""

    def __init__(self, executable, display, shots_dir, env=None, tolerance=3):
        self.executable = executable
        self.display = display
        self.shots_dir = shots_dir
        self.env = env or {}
        self.tolerance = tolerance
        self.process = None
        self.origin = None
        self.shot_count = 0
        self.out_path = os.path.join(shots_dir, "patcher.out")
        self.err_path = os.path.join(shots_dir, "patcher.err")
        os.makedirs(shots_dir, exist_ok=True)

    def start(self):
        env = dict(os.environ, **self.env)
        if self.display:
            env["DISPLAY"] = self.display
        with open(self.out_path, "ab") as out, open(self.err_path, "ab") as err:
            # The client folder is the executable's folder; the working directory is elsewhere
            # on purpose, as players start it from anywhere.
            self.process = subprocess.Popen([self.executable], env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, cwd=tempfile.gettempdir())
        return self

    def find_window(self, timeout=45):
        def found():
            if self.process.poll() is not None:
                raise AssertionError(f"the patcher ended with {self.process.returncode}: "
                                     f"{self.errors()}")
            ids = x_tool(self.display, "xdotool", "search", "--onlyvisible", "--name",
                         f"^{WINDOW_TITLE}$").split()
            return ids[0] if ids else None
        window = wait_until(found, timeout, "the patcher window", interval=0.1)
        geometry = dict(line.split("=", 1) for line in x_tool(
            self.display, "xdotool", "getwindowgeometry", "--shell", window).split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))
        return window

    def errors(self):
        try:
            with open(self.err_path, errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def output(self):
        try:
            with open(self.out_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def at(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def screenshot(self, path):
        x, y = self.origin
        w, h = WINDOW_SIZE
        subprocess.run([IMPORT, "-display", self.display, "-window", "root", "-crop",
                        f"{w}x{h}+{x}+{y}", "+repage", path], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def button_colour(self, path=None):
        path = path or os.path.join(self.shots_dir, "poll.png")
        self.screenshot(path)
        x, y = ACTION_POINT
        text = subprocess.run([CONVERT, path, "-format", f"%[hex:p{{{x},{y}}}]", "info:"],
                              capture_output=True, text=True, check=True, timeout=30).stdout
        text = text.strip()
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))

    def looks(self, colour, state):
        expected = BUTTON_COLOURS[state]
        return all(abs(a - b) <= self.tolerance for a, b in zip(colour, expected))

    def wait_for(self, state, timeout=40, label=None):
        """Waits until the action button shows the state's colour (twice in a row, so a
        colour transition has settled), saves that screenshot and answers its path."""
        seen = []
        poll = os.path.join(self.shots_dir, "poll.png")
        error_since = [None]

        def settled():
            if self.process.poll() is not None:
                raise AssertionError(f"the patcher ended with {self.process.returncode} "
                                     f"while waiting for {state}: {self.errors()}")
            colour = self.button_colour(poll)
            seen.append(colour)
            # An error state that lasts is an answer: no need to wait out the timeout. (Right
            # after a click the old error look may show for a moment.)
            if state != "error" and self.looks(colour, "error"):
                error_since[0] = error_since[0] or time.monotonic()
                if time.monotonic() - error_since[0] > 10:
                    self.shot_count += 1
                    kept = os.path.join(self.shots_dir, f"{self.shot_count:02d}-unexpected-error.png")
                    shutil.copyfile(poll, kept)
                    raise AssertionError(f"the error state showed while waiting for {state} "
                                         f"(see {kept})")
            else:
                error_since[0] = None
            return len(seen) >= 2 and self.looks(seen[-1], state) and self.looks(seen[-2], state)
        try:
            wait_until(settled, timeout, f"the {state} button", interval=0.15)
        except Timeout as e:
            last = "#%02x%02x%02x" % seen[-1] if seen else "nothing"
            raise Timeout(f"{e}; last colour {last}; stderr: {self.errors()}") from None
        self.shot_count += 1
        path = os.path.join(self.shots_dir, f"{self.shot_count:02d}-{label or state}.png")
        shutil.copyfile(poll, path)
        return path

    def click_action(self):
        x, y = self.at(ACTION_POINT)
        rx, ry = self.at(REST_POINT)
        x_tool(self.display, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "1",
               "mousemove", "--sync", str(rx), str(ry))

    def snapshot_if_busy(self, label):
        """A screenshot of a busy state when the button still shows it (it may have ended)."""
        poll = os.path.join(self.shots_dir, "poll.png")
        if self.looks(self.button_colour(poll), "busy"):
            self.shot_count += 1
            path = os.path.join(self.shots_dir, f"{self.shot_count:02d}-{label}.png")
            shutil.copyfile(poll, path)
            return path
        return None

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"the patcher did not end within {timeout} s") from None

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
