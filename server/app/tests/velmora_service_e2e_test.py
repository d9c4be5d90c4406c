#!/usr/bin/python3
"""The real Velmora from the login to a running exam service, as the
administrator uses it.

Velmora runs on its own Xvfb display in a folder holding the demo data and is
driven from outside through the accessibility interface: log in with the
default administrator, set 10/5/5 questions and 60 minutes, press
"进入\\n考试服务". The exam service window appears (the administration window is
gone), its start button starts the service on the port VELMORA_PORT names,
exam-load plays the 20 demo examinees through a whole exam, and the list shows
every row 已考试. "退出" asks, Yes ends the program with code 0, and server.mdb holds
20 scores and no `interim`.

Usage: velmora_service_e2e_test.py BUILD_DIR   (under dbus-run-session; exit 77
when Xvfb cannot start here)
"""

import json
import os
import socket
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "client", "e2e"))
import clientdriver as cd  # noqa: E402


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Velmora(cd.Client):
    """build/bin/Velmora on the display, reached through AT-SPI."""

    def __init__(self, folder, display, port):  # pylint: disable=super-init-not-called
        env = dict(folder.env)
        env.update(DISPLAY=display.name, VELMORA_PORT=str(port), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", TMPDIR=folder.path)
        env.pop("QT_QPA_PLATFORM", None)
        self.proc = subprocess.Popen([os.path.join(folder.build, "bin", "Velmora")], cwd=folder.path,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        import pyatspi  # Debian's python3-pyatspi
        self.pyatspi = pyatspi
        self.app = cd.wait_for("Velmora on the accessibility bus", self._find_app, timeout=30)

    def find_button(self, text):
        """A push button shown by its text, line breaks ignored; None when there is none."""
        want = text.replace("\n", "")
        return next((b for b in self.controls("push button") if b.name.replace("\n", "") == want), None)

    def press_until(self, text, done, timeout=30):
        """Presses the button until `done()` holds. A press can meet a stale
        object of the accessibility cache (nothing happens) or end its window
        before it is answered; a button that is gone is not pressed again."""
        def attempt():
            if done():
                return True
            button = self.find_button(text)
            if button is not None:
                try:
                    self.click(button)
                except Exception:
                    pass
            return done()
        cd.wait_for("%r to take effect" % text, attempt, timeout, step=1.0)

    def fields_in_reading_order(self):
        """The text boxes of the window, top to bottom and left to right."""
        boxes = self.controls("text") + self.controls("password text")

        def place(node):
            e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            return (e.y, e.x)
        return sorted(boxes, key=place)

    def window_titles(self):
        return [w.name for w in self.controls("frame") + self.controls("dialog")]


def run(build):
    try:
        desktop = cd.Desktop(build)
    except cd.Unavailable as e:
        print("skipped:", e)
        return cd.SKIP
    port = free_port()
    with desktop:
        display, folder = desktop.display, desktop.folder
        program = Velmora(folder, display, port)
        desktop.on_exit(program.kill)
        cd.wait_for("the administration window", lambda: "Quorvane — 综合管理" in program.window_titles(), 30)

        user, password = program.fields_in_reading_order()[:2]
        program.set_text(user, "kt2097")
        program.set_text(password, "628")

        def settings_open():
            fields = program.fields_in_reading_order()
            return len(fields) >= 7 and fields[3].getState().contains(program.pyatspi.STATE_ENABLED)
        program.press_until("登录", settings_open)
        # Logged in: the settings boxes take text. Below the login: the exam
        # name, then the three counts and the time limit on one line.
        _, _, _, single, judge, multi, minutes = program.fields_in_reading_order()[:7]
        for box, text in ((single, "10"), (judge, "5"), (multi, "5"), (minutes, "60")):
            program.set_text(box, text)
        program.press_until("进入\n考试服务", lambda: "Quorvane — 考试服务" in program.window_titles())
        expect("Quorvane — 综合管理" not in program.window_titles(), "the administration window is still open")
        program.press_until("开启\n考试服务", lambda: program.find_button("考试服务\n已运行"))

        load = subprocess.run([os.path.join(folder.build, "bin", "exam-load"), "--port", str(port),
                               "--from", "server.mdb", "--examinees", "20"],
                              cwd=folder.path, env=folder.env, capture_output=True, text=True, timeout=120)
        summary = json.loads(load.stdout.strip().splitlines()[-1])
        expect(load.returncode == 0 and summary.get("served") == 20, "exam-load: %s %s" % (load.stdout, load.stderr))

        def done_cells():
            return [c for c in program.controls("table cell", showing=False) if c.name == "已考试"]
        cd.wait_for("20 rows showing 已考试", lambda: len(done_cells()) == 20, 30)

        def asked():
            return next((b for b in program.controls("push button") if b.name.startswith("是")), None)
        program.press_until("退出", asked)
        labels = [n.name for n in program.controls("label")]
        expect("服务器退出吗？" in labels, "the exit question is missing: %r" % labels)

        def ended():  # "是": the press may meet a stale object too
            yes = asked() if program.proc.poll() is None else None
            if yes is not None:
                try:
                    program.click(yes)
                except Exception:
                    pass
            return program.proc.poll() is not None
        cd.wait_for("the end of Velmora", ended, 30, step=1.0)
        expect(program.wait_exit(30) == 0, "Velmora did not end with code 0")

        with sqlite3.connect(os.path.join(folder.path, "server.mdb")) as db:
            scores = db.execute("select count(*) from examinee where 状态='已考试' and 得分 is not null").fetchone()[0]
            interim = db.execute("select count(*) from sqlite_master where name='interim'").fetchone()[0]
        expect(scores == 20, "server.mdb holds %d scores" % scores)
        expect(interim == 0, "interim is still in server.mdb")
        print("1 passed, 0 failed")
        return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1] if len(sys.argv) > 1 else "build"))
