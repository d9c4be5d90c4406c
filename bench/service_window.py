#!/usr/bin/python3
"""The exam service window under a synchronized start, beside the headless service.

    bench/service_window.py [--examinees 10000] [--answer-seconds 30] [--rounds 3]
                            [--offscreen] [--build build] [--json OUT]

Each round runs the same exam twice on the same data (a fresh copy of a
server.mdb with 10,000 questions and 10,000 examinees, bench/make_exam_data.py):

- service: `velmora-cli serve --paper-type 随机卷` (30/10/10 questions), the
  headless exam service, printing its status lines to a pipe;
- window:  build/bin/service_window_bench, the exam service window (CServerDlg)
  on an Xvfb display of its own (or Qt's offscreen platform with --offscreen),
  its start button pressed.

exam-load (two threads) plays every examinee at once: connect, log in, confirm,
random paper, start, answer for --answer-seconds with heartbeats, hand in.
Per run: served and failed, p99 and median from connect to the complete paper.
Window runs add the time to open the window and to show the filled list, the
longest and p99 gap of a 5 ms probe timer on the window's thread (its stalls),
the CPU time the window's thread used within those gaps (on a shared machine a
long gap with little of it is the scheduler's doing), and a check of every row
of the list against the service's status table and against server.mdb (status
"已考试", the stored score and time used).
"""
import argparse
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from exam_day import Server, loadavg, status_kb  # noqa: E402

DONE = "已考试"


def start_xvfb():
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    display = xvfb.stdout.readline().decode().strip()
    if not display:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + display


def check_rows(rows_path, db_path):
    """Every row of the list against server.mdb: "已考试" with the stored score."""
    con = sqlite3.connect(db_path)
    stored = {seat: (status, score, used) for seat, status, score, used in con.execute(
        "select 座位号, 状态, 得分, 用时 from examinee order by id")}
    con.close()
    right = wrong = 0
    examples = []
    with open(rows_path, encoding="utf-8") as f:
        for line in f:
            seat, status, score, used = (line.rstrip("\n").split("\t") + ["", "", ""])[:4]
            want = stored.get(seat)
            if status == DONE and want == (DONE, score, used):
                right += 1
            else:
                wrong += 1
                if len(examples) < 5:
                    examples.append([seat, status, score, used, want])
    return {"rows_right": right, "rows_wrong": wrong, "examples": examples}


def run_one(kind, args, work, env, bins):
    db = os.path.join(work, "server.mdb")
    shutil.copyfile(os.path.join(work, "filled.mdb"), db)
    length = args.answer_seconds + 1800
    options = ["--single", "30", "--judge", "10", "--multi", "10", "--minutes", "60",
               "--paper-type", "随机卷", "--name", "基准考试", "--port", "0"]
    run_env = dict(env)
    xvfb = None
    figures = os.path.join(work, "window.json")
    rows = os.path.join(work, "rows.tsv")
    if kind == "service":
        argv = ["timeout", "-s", "TERM", str(length), bins["velmora-cli"], "serve"] + options
    else:
        for path in (figures, rows):
            if os.path.exists(path):
                os.remove(path)
        if args.offscreen:
            run_env["QT_QPA_PLATFORM"] = "offscreen"
        else:
            xvfb, display = start_xvfb()
            run_env["DISPLAY"] = display
            run_env["QT_QPA_PLATFORM"] = "xcb"
        argv = ["timeout", "-s", "TERM", str(length), bins["service_window_bench"]] + options + [
            "--json", figures, "--rows", rows]
    result = {"server": kind, "load_before": loadavg()}
    server = Server(argv, work, run_env)
    try:
        if not server.ready.wait(300) or server.port is None:
            raise SystemExit("%s did not start: %s" % (kind, "\n".join(server.stderr)))
        pid = server.proc.pid
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
        pid = int(children[0]) if children else pid
        load = subprocess.run(
            [bins["exam-load"], "--port", str(server.port), "--examinees", str(args.examinees),
             "--from", "filled.mdb", "--answer-seconds", str(args.answer_seconds),
             "--threads", "2"], cwd=work, env=env, capture_output=True, text=True)
        time.sleep(1.0)  # the last changes reach the list
        result["server_peak_rss_kb"] = status_kb(pid, "VmHWM")
    finally:
        server.stop()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    result["load_after"] = loadavg()
    try:
        result["exam_load"] = json.loads(load.stdout.strip().splitlines()[-1])
    except (IndexError, ValueError):
        raise SystemExit("exam-load gave no summary: %s %s" % (load.stdout, load.stderr))
    if kind == "window":
        if not os.path.exists(figures):
            raise SystemExit("the window wrote no figures: %s" % "\n".join(server.stderr))
        with open(figures, encoding="utf-8") as f:
            result["window"] = json.load(f)
        result["window"].update(check_rows(rows, db))
        sent = result["exam_load"].get("last_request_sent_unix_ms", {}).get("last")
        done_at = result["window"].get("last_done_unix_ms")
        if sent and done_at:
            result["window"]["list_done_after_last_sent_s"] = (done_at - sent) / 1000.0
    result["server_stderr"] = server.stderr[-5:]
    return result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--examinees", type=int, default=10000)
    parser.add_argument("--questions", type=int, default=10000)
    parser.add_argument("--answer-seconds", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--offscreen", action="store_true",
                        help="Qt's offscreen platform instead of an Xvfb display")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--json", help="also write the results to this file")
    args = parser.parse_args(argv[1:])

    bins = {n: os.path.join(args.build, "bin", n)
            for n in ("velmora-cli", "exam-load", "service_window_bench")}
    for name, path in bins.items():
        if not os.access(path, os.X_OK):
            raise SystemExit("%s is missing; build it first (cmake --build %s --target %s)"
                             % (path, args.build, name))
    work = tempfile.mkdtemp(prefix="velmora-window-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), LC_ALL="C.UTF-8")
    results = {"examinees": args.examinees, "answer_seconds": args.answer_seconds,
               "platform": "offscreen" if args.offscreen else "xcb on Xvfb", "runs": []}
    try:
        subprocess.run([bins["velmora-cli"], "init", work], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(os.path.join(work, "server.mdb"), os.path.join(work, "filled.mdb"))
        subprocess.run([sys.executable, os.path.join(HERE, "make_exam_data.py"), "db",
                        os.path.join(work, "filled.mdb"), "--questions", str(args.questions),
                        "--examinees", str(args.examinees)], check=True)
        for r in range(args.rounds):
            for kind in ("service", "window"):
                print("round %d: %s ..." % (r + 1, kind), file=sys.stderr, flush=True)
                run = run_one(kind, args, work, env, bins)
                run["round"] = r + 1
                results["runs"].append(run)
                report_run(run)
                time.sleep(5)  # let the loopback's closed connections drain
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)
    return 0


def report_run(run):
    s = run["exam_load"]
    paper = s.get("to_paper_ms") or {}
    line = "%d %-7s served %d failed %d p99 %.0f ms median %.0f ms load %s/%s" % (
        run["round"], run["server"], s.get("served", 0), s.get("failed", 0),
        paper.get("p99", 0), paper.get("median", 0), run["load_before"][0], run["load_after"][0])
    w = run.get("window")
    if w:
        line += ("; open %.0f ms, list shown %.0f ms, stall max %.1f ms p99 %.1f ms (>50 ms: %d,"
                 " >100 ms: %d), own CPU in a gap max %.1f ms p99 %.1f ms, in the longest %.1f ms,"
                 " rows right %d wrong %d, matching the service %d, list done %.2f s"
                 " after the last hand-in sent" % (
                     w["open_ms"], w["fill_ms"], w["stall_max_ms"], w["stall_p99_ms"],
                     w["stalls_over_50ms"], w["stalls_over_100ms"], w["busy_max_ms"],
                     w["busy_p99_ms"], w["busy_in_longest_stall_ms"], w["rows_right"],
                     w["rows_wrong"], w["rows_matching_service"],
                     w.get("list_done_after_last_sent_s", float("nan"))))
    print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
