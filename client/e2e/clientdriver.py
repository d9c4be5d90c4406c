"""Runs the real programs as a person would, from outside their processes:
the exam service (velmora-cli serve) on a copy of the shipped databases with
the demo workbooks imported, and build/bin/Client on its own Xvfb display,
driven through the accessibility interface (AT-SPI).

Call it under a private session bus (dbus-run-session), with Debian's
/usr/bin/python3 (python3-pyatspi).
"""

import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

SKIP = 77  # CTest's code for a test that cannot run here


class Unavailable(Exception):
    """Something the test needs (Xvfb, the accessibility bus) cannot start."""


def wait_for(what, predicate, timeout=20.0, step=0.05):
    """Polls `predicate` until it returns something true; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


class Display:
    """A private Xvfb display. `fbdir` keeps the screen in an XWD file there."""

    def __init__(self, width=1280, height=800, fbdir=None):
        if not shutil.which("Xvfb"):
            raise Unavailable("Xvfb is not installed")
        args = ["Xvfb", "-displayfd", "1", "-screen", "0", "%dx%dx24" % (width, height),
                "-nolisten", "tcp", "-noreset"]
        if fbdir:
            args += ["-fbdir", fbdir]
        self.fbdir = fbdir
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self.proc.stdout], [], [], 15)
        line = self.proc.stdout.readline().decode().strip() if ready else ""
        if not line:
            self.close()
            raise Unavailable("Xvfb did not start")
        self.name = ":" + line

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()

    def screenshot_png(self, path, crop=None, scale=1):
        """Writes the screen (or the box crop = (x, y, w, h)) as a PNG file."""
        width, height, pixels = read_xwd(os.path.join(self.fbdir, "Xvfb_screen0"))
        x0, y0, w, h = crop or (0, 0, width, height)
        rows = []
        for y in range(y0, y0 + h, scale):
            row = bytearray()
            base = y * width * 4
            for x in range(x0, x0 + w, scale):
                b, g, r = pixels[base + 4 * x:base + 4 * x + 3]
                row += bytes((r, g, b))
            rows.append(bytes(row))
        write_png(path, len(rows[0]) // 3, len(rows), rows)


def read_xwd(path):
    """The screen of Xvfb -fbdir: width, height and 32-bit BGRX pixels."""
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bytes_per_line, ncolors = header[12], header[19]
    start = header_size + ncolors * 12
    pixels = bytearray()
    for y in range(height):
        pixels += data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
    return width, height, bytes(pixels)


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class ExamFolder:
    """A temporary folder holding the shipped databases with the demo question
    bank (30/15/15) and examinees (seats 1-20) imported, and its own settings."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.path = tempfile.mkdtemp(prefix="velmora-client-e2e-")
        self.env = dict(os.environ)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.path, "config")
        self.env["HOME"] = self.path
        for name in ("server.mdb", "client.mdb"):
            shutil.copy(os.path.join(self.build, "shipped", name), self.path)
        cli = os.path.join(self.build, "bin", "velmora-cli")
        for command, book in (("import-questions", "demo-questions.xls"),
                              ("import-examinees", "demo-examinees.xls")):
            subprocess.run([cli, command, os.path.join(self.build, "data", book)], cwd=self.path,
                           env=self.env, check=True, stdout=subprocess.DEVNULL)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Service:
    """velmora-cli serve on a free port; its status lines are kept."""

    def __init__(self, folder, single=10, judge=5, multi=5, minutes=60, paper_type="统一卷", name=""):
        cli = os.path.join(folder.build, "bin", "velmora-cli")
        args = [cli, "serve", "--single", str(single), "--judge", str(judge), "--multi", str(multi),
                "--minutes", str(minutes), "--paper-type", paper_type, "--port", "0"]
        if name:
            args += ["--name", name]
        self.proc = subprocess.Popen(args, cwd=folder.path, env=folder.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = []
        self._buffer = b""
        first = self.read_line(20)
        if not first or not first.startswith("listening on "):
            raise AssertionError("the exam service did not start: %r %s" % (
                first, self.proc.stderr.read().decode() if self.proc.poll() is not None else ""))
        self.port = int(first.split()[-1])

    def read_line(self, timeout):
        """The next line of the service's output, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode()

    def wait_for_status(self, seat, status, timeout=20):
        """Waits for a status line of that seat with that status; returns its fields."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.read_line(max(0.1, deadline - time.monotonic()))
            if line is None:
                continue
            self.lines.append(line)
            fields = line.split("\t")
            if len(fields) >= 4 and fields[1] == seat and fields[3] == status:
                return fields
        raise AssertionError("no status %s for seat %s; lines: %r" % (status, seat, self.lines))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def start_accessibility_bus():
    """The AT-SPI bus of this session (a private one under dbus-run-session)."""
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        raise Unavailable("at-spi2-core is not installed")
    return subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


class Desktop:
    """One run's Xvfb display (DISPLAY set to it), exam folder and accessibility
    bus. Used as a context: what was handed to `on_exit` is stopped in reverse
    order on the way out, then the bus, the display and the folder go.
    Raises Unavailable where Xvfb or the bus cannot start."""

    def __init__(self, build, width=1280, height=800, fbdir=None):
        self.display = Display(width, height, fbdir=fbdir)
        os.environ["DISPLAY"] = self.display.name
        try:
            self.folder = ExamFolder(build)
        except BaseException:
            self.display.close()
            raise
        self.bus = None
        self._stops = []

    def on_exit(self, stop):
        self._stops.append(stop)

    def __enter__(self):
        try:
            self.bus = start_accessibility_bus()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            while self._stops:
                self._stops.pop()()
        finally:
            if self.bus and self.bus.poll() is None:
                self.bus.terminate()
                self.bus.wait(10)
            self.display.close()
            self.folder.remove()
        return False


class Client:
    """build/bin/Client on the display, with its windows reached through AT-SPI."""

    def __init__(self, folder, display, port, extra_env=None):
        env = dict(folder.env)
        env["DISPLAY"] = display.name
        env["VELMORA_PORT"] = str(port)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        env.pop("QT_QPA_PLATFORM", None)
        env["TMPDIR"] = folder.path  # the single-instance lock of this run
        env.update(extra_env or {})
        self.proc = subprocess.Popen([os.path.join(folder.build, "bin", "Client")], cwd=folder.path,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        import pyatspi  # Debian's python3-pyatspi
        self.pyatspi = pyatspi
        self.app = wait_for("the Client on the accessibility bus", self._find_app, timeout=30)

    def _find_app(self):
        if self.proc.poll() is not None:
            raise AssertionError("Client ended early: %s" % self.proc.stdout.read().decode())
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app and app.get_process_id() == self.proc.pid:
                    return app
            except Exception:
                continue
        return None

    def controls(self, role=None, name=None, showing=True):
        """Every control of the program (depth first), by role and name."""
        found = []

        def walk(node, depth):
            if node is None or depth > 40:
                return
            try:
                states = node.getState()
                if showing and not states.contains(self.pyatspi.STATE_SHOWING):
                    return
                if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
                    found.append(node)
                for i in range(node.childCount):
                    walk(node.getChildAtIndex(i), depth + 1)
            except Exception:
                return

        walk(self.app, 0)
        return found

    def control(self, role, name=None, timeout=20):
        return wait_for("%s %r" % (role, name), lambda: (self.controls(role, name) or [None])[0], timeout)

    def press(self, name, timeout=20):
        button = self.control("push button", name, timeout)
        button.queryAction().doAction(0)

    def click(self, node):
        node.queryAction().doAction(0)

    def set_text(self, node, text):
        node.queryEditableText().setTextContents(text)

    def label_texts(self):
        return [n.name for n in self.controls("label")]

    def answer_box(self, button_name, text_part=None, timeout=20):
        """Presses a button of the message box that shows (with text_part in it)."""
        def box():
            for dialog in self.controls("dialog") + self.controls("alert"):
                texts = [n.name for n in self._descendants(dialog, "label")]
                if text_part is None or any(text_part in t for t in texts):
                    for button in self._descendants(dialog, "push button"):
                        if button.name == button_name:
                            return button
            return None
        try:
            button = wait_for("a box with %r" % (text_part or button_name), box, timeout)
        except AssertionError:
            shown = [[n.name for n in self._descendants(d, "label")]
                     for d in self.controls("dialog") + self.controls("alert")]
            raise AssertionError("no box with %r; boxes shown: %r" % (text_part or button_name, shown))
        button.queryAction().doAction(0)

    def _descendants(self, node, role):
        found = []

        def walk(n, depth):
            if n is None or depth > 20:
                return
            try:
                if n.getRoleName() == role:
                    found.append(n)
                for i in range(n.childCount):
                    walk(n.getChildAtIndex(i), depth + 1)
            except Exception:
                return

        walk(node, 0)
        return found

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("Client did not end")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
