#!/usr/bin/python3
"""The real Client against the real exam service, as an examinee uses it.

velmora-cli serve runs on a copy of the shipped databases with the demo data;
build/bin/Client runs on its own Xvfb display and is driven from outside
through the accessibility interface, with real key presses from xdotool where
the keyboard matters. The examinee on seat 1 logs in, starts, answers three
questions (two of them correctly, looked up in server.mdb by their stems),
hands in and declines the review. Then server.mdb holds the score, the time
used and the hand-in time, and the service printed "已考试".

Usage: client_e2e_test.py BUILD_DIR   (under dbus-run-session; exit 77 when
Xvfb cannot start here)
"""

import os
import re
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clientdriver as cd  # noqa: E402


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def reference_answer(folder, stem):
    with sqlite3.connect(os.path.join(folder.path, "server.mdb")) as db:
        row = db.execute("select 答案, 分值 from question where 题干=?", (stem,)).fetchone()
    expect(row is not None, "question %r not in server.mdb" % stem)
    return row[0], float(row[1])


def shown_stem(client):
    stem = client.control("text", "题干")
    return stem.queryText().getText(0, -1)


def xdotool(display, *args):
    subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display.name), check=True)


def off_task_bar(display, pid):
    """Whether every visible window of the program asks to be left off the task bar."""
    env = dict(os.environ, DISPLAY=display.name)
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""], env=env,
                         capture_output=True, text=True).stdout.split()
    properties = [subprocess.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE"], env=env,
                                 capture_output=True, text=True).stdout for w in ids]
    # Windows of the program's own (Qt keeps a helper window without a type).
    windows = [p for p in properties if "_NET_WM_WINDOW_TYPE(ATOM)" in p]
    return bool(windows) and all("_NET_WM_STATE_SKIP_TASKBAR" in p for p in windows)


def run(build):
    try:
        desktop = cd.Desktop(build)
    except cd.Unavailable as e:
        print("skipped:", e)
        return cd.SKIP
    with desktop:
        display, folder = desktop.display, desktop.folder
        service = cd.Service(folder, single=10, judge=5, multi=5, minutes=60, paper_type="统一卷")
        desktop.on_exit(service.stop)
        client = cd.Client(folder, display, service.port)
        desktop.on_exit(client.kill)

        # Real key presses: Space, Enter and Esc on the focused "登录" button
        # press nothing (with empty fields a press would bring the message).
        login = client.control("push button", "登录")
        login.queryComponent().grabFocus()
        time.sleep(0.3)
        xdotool(display, "key", "space", "Return", "Escape")
        time.sleep(0.5)
        expect(not client.controls("alert") and not client.controls("dialog", "提示"),
               "a key pressed the login button")
        expect(client.controls("push button", "登录"), "the login window went away")
        expect(off_task_bar(display, client.proc.pid), "the login window is on the task bar")

        # The address and the seat typed with the keyboard, the name set
        # through the accessibility interface.
        address, name, seat = client.controls("text")[:3]
        address.queryComponent().grabFocus()
        time.sleep(0.2)
        xdotool(display, "type", "--delay", "30", "127.0.0.1")
        seat.queryComponent().grabFocus()
        time.sleep(0.2)
        xdotool(display, "type", "--delay", "30", "1x")  # the letter is refused
        client.set_text(name, "王伟")
        cd.wait_for("the typed address", lambda: address.queryText().getText(0, -1) == "127.0.0.1")
        expect(seat.queryText().getText(0, -1) == "1", "seat field holds %r" % seat.queryText().getText(0, -1))
        client.press("登录")
        client.control("push button", "开始考试", timeout=30)
        service.wait_for_status("1", "已登录")
        expect(any("考生姓名：王伟" == t for t in client.label_texts()), "the name label is missing")
        expect(off_task_bar(display, client.proc.pid), "the exam window is on the task bar")

        client.press("开始考试")
        client.control("push button", "交卷")
        service.wait_for_status("1", "答题中")
        started = time.monotonic()

        expected_total = 0.0
        previous = ""
        for number, correctly in ((1, True), (2, False), (3, True)):
            # The next question is on screen once its stem has replaced the last one.
            stem = cd.wait_for("question %d" % number,
                               lambda: (lambda t: t if t and t != previous else None)(shown_stem(client)))
            previous = stem
            answer, points = reference_answer(folder, stem)
            letter = answer if correctly else "ABCD"[("ABCD".index(answer) + 1) % 4]
            radios = client.controls("radio button")
            expect(len(radios) == 4, "question %d shows %d radio buttons" % (number, len(radios)))
            client.click(radios["ABCD".index(letter)])
            if correctly:
                expected_total += points
            client.press("下一题")

        client.press("交卷")
        client.answer_box("是(Y)", "您确定要交卷!")
        score_text = ("%.1f" % expected_total).rstrip("0").rstrip(".")
        client.answer_box("否(N)", "您这次考试得分为：%s分，" % score_text, timeout=30)
        used = time.monotonic() - started

        fields = service.wait_for_status("1", "已考试")
        expect(fields[4] == score_text, "the service shows the score %r" % fields[4])
        expect(client.wait_exit(30) == 0, "Client did not end with code 0")

        with sqlite3.connect(os.path.join(folder.path, "server.mdb")) as db:
            score, time_used, hand_in = db.execute(
                "select 得分, 用时, 交卷时间 from examinee where 座位号='1'").fetchone()
        expect(score == score_text, "server.mdb holds the score %r" % score)
        match = re.fullmatch(r"(\d\d):(\d\d):(\d\d)", time_used or "")
        expect(match is not None, "time used %r" % time_used)
        seconds = int(match[1]) * 3600 + int(match[2]) * 60 + int(match[3])
        expect(seconds <= used + 2, "time used %s for %.0f s of answering" % (time_used, used))
        expect(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", hand_in or ""), "hand-in time %r" % hand_in)
        with sqlite3.connect(os.path.join(folder.path, "client.mdb")) as db:
            expect(db.execute("select count(*) from question").fetchone()[0] == 0,
                   "client.mdb still holds the paper")
        print("ok: score %s, time used %s, handed in %s" % (score, time_used, hand_in))
        return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1] if len(sys.argv) > 1 else "build"))
