#!/usr/bin/python3
"""Takes the README's pictures of the real Client: the login window, the exam
window during the exam and the review after the hand-in, on a 1280 x 800 Xvfb
screen against velmora-cli serve with the demo data.

Usage (from the repository's root, after a build):
    dbus-run-session -- /usr/bin/python3 client/e2e/make_screenshots.py build docs
writes docs/client-login.png, docs/client-exam.png and docs/client-review.png.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clientdriver as cd  # noqa: E402


def park_pointer(display):
    """Moves the mouse pointer out of the picture's way."""
    subprocess.run(["xdotool", "mousemove", "1279", "799"], env=dict(os.environ, DISPLAY=display.name),
                   check=False)
    time.sleep(0.2)


def main(build, outdir):
    os.makedirs(outdir, exist_ok=True)
    fbdir = tempfile.mkdtemp(prefix="velmora-screen-")
    with cd.Desktop(build, fbdir=fbdir) as desktop:
        display, folder = desktop.display, desktop.folder
        service = cd.Service(folder, single=10, judge=5, multi=5, minutes=60, paper_type="统一卷",
                             name="2026年度安全知识考试")
        desktop.on_exit(service.stop)
        client = cd.Client(folder, display, service.port)
        desktop.on_exit(client.kill)
        address, name, seat = client.controls("text")[:3]
        client.set_text(address, "192.168.1.10")
        client.set_text(name, "王伟")
        client.set_text(seat, "1")
        time.sleep(9)  # the advertising line well in
        park_pointer(display)
        display.screenshot_png(os.path.join(outdir, "client-login.png"))

        client.set_text(address, "127.0.0.1")
        client.press("登录")
        client.press("开始考试", timeout=30)
        client.control("push button", "交卷")
        # A few answers: the first option of questions 1 and 2, then on to 3.
        for _ in range(2):
            client.click(client.controls("radio button")[0])
            client.press("下一题")
        client.click(client.controls("radio button")[2])
        time.sleep(2.5)  # the countdown and the clock tick on
        park_pointer(display)
        display.screenshot_png(os.path.join(outdir, "client-exam.png"))

        client.press("交卷")
        client.answer_box("是(Y)", "您确定要交卷!")
        client.answer_box("是(Y)", "是否进入考试查看窗口")
        cd.wait_for("the review", lambda: any(t.startswith("参考答案：") and len(t) > 5
                                              for t in client.label_texts()))
        time.sleep(1)
        park_pointer(display)
        display.screenshot_png(os.path.join(outdir, "client-review.png"))
        client.press("退出")
        client.wait_exit(30)
    for name in ("client-login.png", "client-exam.png", "client-review.png"):
        print(os.path.join(outdir, name), os.path.getsize(os.path.join(outdir, name)), "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "build", sys.argv[2] if len(sys.argv) > 2 else "docs"))
