"""The real Velmora under an Xvfb of its own: it shows the administration
window on a server.mdb in its working folder, a second copy ends at once and
silently with exit code 0, and Enter and Esc leave the window open.

    velmora_program_test.py VELMORA SHIPPED_SERVER_MDB
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Quorvane"],
                         capture_output=True, text=True)
    return out.stdout.split()


def main(velmora, shipped):
    folder = tempfile.mkdtemp(prefix="velmora-program-")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                             "-noreset"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first = None
    try:
        display = xvfb.stdout.readline().decode().strip()
        if not display:
            print("Xvfb did not start")
            return 1
        os.environ["DISPLAY"] = ":" + display  # for xdotool too
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        shutil.copy(shipped, os.path.join(folder, "server.mdb"))

        first = subprocess.Popen([velmora], cwd=folder, env=env)
        shown = wait_for(lambda: windows(first.pid), 30)
        if not shown:
            print("the administration window did not appear")
            return 1
        name = subprocess.run(["xdotool", "getwindowname", shown[0]], capture_output=True, text=True).stdout
        if name.strip() != "Quorvane — 综合管理":
            print("unexpected window title: %r" % name)
            return 1

        second = subprocess.run([velmora], cwd=folder, env=env, capture_output=True, timeout=30)
        # Qt's own start-up notes on stderr aside, the second copy says nothing.
        said = [line for line in second.stderr.decode(errors="replace").splitlines()
                if not line.startswith("QStandardPaths:")]
        if second.returncode != 0 or second.stdout or said:
            print("the second copy did not end silently: rc=%d %r %r" % (second.returncode, second.stdout,
                                                                         second.stderr))
            return 1

        for key in ["Return", "Escape", "space"]:
            subprocess.run(["xdotool", "key", "--window", shown[0], key], check=False)
        time.sleep(1)
        if first.poll() is not None or not windows(first.pid):
            print("Enter or Esc closed the window")
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        if first and first.poll() is None:
            first.terminate()
            try:
                first.wait(10)
            except subprocess.TimeoutExpired:
                first.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
