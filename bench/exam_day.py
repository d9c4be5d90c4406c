#!/usr/bin/python3
"""The exam-day network benchmarks: synchronized start, steady state, hand-in storm.

    bench/exam_day.py [--examinees 10000] [--answer-seconds 90] [--window 60]
                      [--servers baseline,service] [--repeat 1] [--build build] [--json OUT]

One run per server, in the same invocation and on the same data, so that every
figure of the exam service comes with the baseline's figure of the same moment:

- baseline: bench's baseline_server, a bare Asio server answering the login and
  the confirmation with one fixed random paper of the same size; no database.
- service:  `velmora-cli serve --paper-type 随机卷` on a fresh server.mdb with a
  bank of 10,000 questions and 10,000 examinees (bench/make_exam_data.py).

In each run exam-load plays every examinee at once on 127.0.0.1: connect, log in,
confirm, take a random paper (30 + 10 + 10 questions), start, answer for
--answer-seconds with a heartbeat every 7 s, hand in, and wait for the close.
That one conversation gives the three figures:

- synchronized start: examinees served and failed, p99 and median from connect
  to the complete paper, the median login answer, the server's CPU time from
  its opening to the steady window (the burst of the start), the server's
  peak resident memory (VmHWM of /proc/PID/status);
- steady state: the server's CPU time over --window seconds taken while every
  examinee is answering (from /proc/PID/stat), as a percentage of one core;
- hand-in storm: all hand-ins within the spread of the paper times; for the
  service, the time from the last hand-in sent (exam-load) to the last "已考试"
  status line (every score is committed before its line is printed), a check of
  that order while the storm runs, and the number of scores in server.mdb.

With --repeat N the servers run in turn N times (baseline, service, baseline,
service, ...) in the same invocation on the same data, and the report adds,
for each pair, the ratios service / baseline and, over the pairs, their
median and spread: one noisy run decides nothing.

Every process is bounded: the servers stop by themselves after the run's length
and are stopped with SIGTERM as soon as exam-load ends. Loopback only.
"""
import argparse
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CLK_TCK = os.sysconf("SC_CLK_TCK")
DONE = "已考试"


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:  # the process has ended
        return None
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def status_kb(pid, key):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:  # the process has ended
        pass
    return 0


def loadavg():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


class Server:
    """A server process whose stdout lines are read and timestamped."""

    def __init__(self, argv, cwd, env, watch_db=None):
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, encoding="utf-8")
        self.port = None
        self.ready = threading.Event()
        self.lines = 0
        self.done_lines = 0
        self.last_done_at = None  # time.time() of the last "已考试" line
        self.done_seats = []      # seats of the "已考试" lines, in order
        self.lock = threading.Lock()
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.time()
            if self.port is None and line.startswith("listening on "):
                self.port = int(line.split()[2])
                self.ready.set()
                continue
            cells = line.rstrip("\n").split("\t")
            with self.lock:
                self.lines += 1
                if len(cells) >= 4 and cells[3] == DONE:
                    self.done_lines += 1
                    self.last_done_at = now
                    self.done_seats.append(cells[1])
        self.ready.set()

    def _read_err(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip("\n"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class OrderCheck(threading.Thread):
    """While the storm runs: every seat whose "已考试" line has been read must
    already have its score stored. Reads server.mdb in its own connection."""

    def __init__(self, server, db_path):
        super().__init__(daemon=True)
        self.server, self.db_path = server, db_path
        self.stop_flag = threading.Event()
        self.checks = 0
        self.seats_checked = 0
        self.violations = []

    def run(self):
        db = sqlite3.connect("file:%s?mode=ro" % self.db_path, uri=True, timeout=30)
        while not self.stop_flag.wait(0.2):
            with self.server.lock:
                seen = list(self.server.done_seats)
            if not seen:
                continue
            stored = {row[0] for row in db.execute(
                "select 座位号 from examinee where 状态=? and 得分 is not null", (DONE,))}
            self.checks += 1
            self.seats_checked = len(seen)
            missing = [s for s in seen if s not in stored]
            if missing:
                self.violations.extend(missing[:10])
        db.close()


def run_one(kind, args, work, env, bins):
    db = os.path.join(work, "server.mdb")
    length = args.answer_seconds + 1800  # the server's own bound
    if kind == "baseline":
        argv = [bins["baseline_server"], "--paper", os.path.join(work, "paper.txt"),
                "--port", "0", "--seconds", str(length)]
    else:
        # A fresh copy of the filled database for every run of the service.
        shutil.copyfile(os.path.join(work, "filled.mdb"), db)
        argv = ["timeout", "-s", "TERM", str(length), bins["velmora-cli"], "serve",
                "--single", str(args.single), "--judge", str(args.judge), "--multi",
                str(args.multi), "--minutes", "60", "--paper-type", args.paper_type,
                "--name", "基准考试", "--port", "0"]
    result = {"server": kind, "load_before": loadavg()}
    server = Server(argv, work, env)
    if not server.ready.wait(120) or server.port is None:
        server.stop()
        raise SystemExit("%s did not start: %s" % (kind, "\n".join(server.stderr)))
    pid = server.proc.pid
    if kind == "service":  # the pid of velmora-cli under timeout
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
        pid = int(children[0]) if children else pid
    result["rss_at_open_kb"] = status_kb(pid, "VmRSS")
    cpu_at_open = cpu_seconds(pid)

    load = subprocess.Popen(
        [bins["exam-load"], "--port", str(server.port), "--examinees", str(args.examinees),
         "--from", "filled.mdb", "--answer-seconds", str(args.answer_seconds),
         "--threads", str(args.load_threads)],
        cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    started = time.time()

    # Steady state: the window starts --settle seconds after the start and
    # ends before the first hand-in can come.
    window_start = started + args.settle
    window_end = window_start + args.window
    cpu = {}
    check = OrderCheck(server, db) if kind == "service" else None
    rss_peak = hwm = 0
    cpu_total = None
    while load.poll() is None:
        now = time.time()
        rss_peak = max(rss_peak, status_kb(pid, "VmRSS"))
        hwm = max(hwm, status_kb(pid, "VmHWM"))
        cpu_total = cpu_seconds(pid) or cpu_total
        if "start" not in cpu and now >= window_start:
            cpu["start"] = (now, cpu_seconds(pid), server.lines)
            result["load_in_window"] = loadavg()
        if "end" not in cpu and now >= window_end:
            cpu["end"] = (now, cpu_seconds(pid), server.lines)
            if check:
                check.start()  # the storm comes next
        time.sleep(0.05)
    finished = time.time()
    out, err = load.communicate()
    time.sleep(0.5)  # the last status lines
    result["server_peak_rss_kb"] = max(hwm, status_kb(pid, "VmHWM"))
    result["server_rss_sampled_peak_kb"] = rss_peak
    result["server_cpu_total_s"] = cpu_seconds(pid) or cpu_total
    result["server_ended_early"] = server.proc.poll()
    if check:
        check.stop_flag.set()
        check.join()
    server.stop()
    result["load_after"] = loadavg()
    result["load_wall_s"] = finished - started
    try:
        summary = json.loads(out.strip().splitlines()[-1])
    except (IndexError, ValueError):
        raise SystemExit("exam-load gave no summary: %s %s" % (out, err))
    result["exam_load"] = summary
    if "start" in cpu and "end" in cpu and None not in (cpu["start"][1], cpu["end"][1]):
        (t0, c0, l0), (t1, c1, l1) = cpu["start"], cpu["end"]
        if cpu_at_open is not None:
            # From the opening to the steady window: the start and its burst.
            result["start_cpu_s"] = c0 - cpu_at_open
        result["steady_cpu_percent"] = 100.0 * (c1 - c0) / (t1 - t0)
        result["steady_window_s"] = t1 - t0
        result["status_lines_in_window"] = l1 - l0
    if kind == "service":
        sent = summary.get("last_request_sent_unix_ms", {})
        if sent.get("last") and server.last_done_at:
            result["last_stored_after_last_sent_s"] = server.last_done_at - sent["last"] / 1000.0
            result["hand_in_spread_s"] = (sent["last"] - sent["first"]) / 1000.0
        result["done_lines"] = server.done_lines
        result["order_check"] = {"checks": check.checks if check else 0,
                                 "seats_checked": check.seats_checked if check else 0,
                                 "violations": check.violations[:10] if check else []}
        con = sqlite3.connect(db)
        result["scores_stored"] = con.execute(
            "select count(*) from examinee where 状态=? and 得分 is not null", (DONE,)).fetchone()[0]
        result["interim_table_after_exit"] = con.execute(
            "select count(*) from sqlite_master where name='interim'").fetchone()[0]
        con.close()
    result["server_stderr"] = server.stderr[-5:]
    return result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--examinees", type=int, default=10000)
    parser.add_argument("--questions", type=int, default=10000)
    parser.add_argument("--single", type=int, default=30)
    parser.add_argument("--judge", type=int, default=10)
    parser.add_argument("--multi", type=int, default=10)
    parser.add_argument("--paper-type", default="随机卷")
    parser.add_argument("--answer-seconds", type=int, default=90)
    parser.add_argument("--settle", type=int, default=20,
                        help="seconds after the start before the CPU window opens")
    parser.add_argument("--window", type=int, default=60, help="CPU window in seconds")
    parser.add_argument("--servers", default="baseline,service")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run the servers in turn this many times (pairs of runs)")
    parser.add_argument("--load-threads", type=int, default=2,
                        help="exam-load threads (the examinees shared out over them)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--json", help="also write the results to this file")
    parser.add_argument("--keep", action="store_true", help="keep the working folder")
    parser.add_argument("--without-seat-index", action="store_true",
                        help="drop the seat-number index, as in files made before it existed")
    args = parser.parse_args(argv[1:])
    if args.settle + args.window >= args.answer_seconds:
        parser.error("--settle + --window must end before --answer-seconds")
    if args.repeat < 1:
        parser.error("--repeat must be at least 1")

    bins = {n: os.path.join(os.path.abspath(args.build), "bin", n)
            for n in ("velmora-cli", "exam-load", "baseline_server")}
    for name, path in bins.items():
        if not os.access(path, os.X_OK):
            raise SystemExit("%s is missing; build it first (cmake --build %s --target %s)"
                             % (path, args.build, name))

    work = tempfile.mkdtemp(prefix="velmora-examday-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), LC_ALL="C.UTF-8")
    results = {"examinees": args.examinees, "load_threads": args.load_threads, "bank": args.questions,
               "paper": [args.single, args.judge, args.multi], "paper_type": args.paper_type,
               "answer_seconds": args.answer_seconds, "nproc": os.cpu_count(),
               "repeat": args.repeat, "runs": []}
    try:
        subprocess.run([bins["velmora-cli"], "init", work], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(os.path.join(work, "server.mdb"), os.path.join(work, "filled.mdb"))
        subprocess.run([sys.executable, os.path.join(HERE, "make_exam_data.py"), "db",
                        os.path.join(work, "filled.mdb"), "--questions", str(args.questions),
                        "--examinees", str(args.examinees)], check=True)
        if args.without_seat_index:
            con = sqlite3.connect(os.path.join(work, "filled.mdb"))
            con.execute("drop index if exists examinee_seat")
            con.commit()
            con.close()
        subprocess.run([sys.executable, os.path.join(HERE, "make_exam_data.py"), "paper",
                        os.path.join(work, "paper.txt"), "--questions", str(args.questions),
                        "--single", str(args.single), "--judge", str(args.judge),
                        "--multi", str(args.multi)], check=True)
        for pair in range(1, args.repeat + 1):
            for kind in args.servers.split(","):
                print("pair %d of %d: running %s ..." % (pair, args.repeat, kind),
                      file=sys.stderr, flush=True)
                run = run_one(kind, args, work, env, bins)
                run["pair"] = pair
                results["runs"].append(run)
                time.sleep(5)  # let the loopback's closed connections drain
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept %s" % work, file=sys.stderr)

    report(results)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)
    return 0


def p99(summary):
    stats = summary.get("to_paper_ms") or summary.get("paper_ms") or {}
    return stats.get("p99")


def median_to_paper(summary):
    return (summary.get("to_paper_ms") or {}).get("median")


def median_login(summary):
    return (summary.get("login_answer_ms") or {}).get("median")


# The figures compared between the servers: label, value of a run, format.
FIGURES = [
    ("served", lambda r: r["exam_load"]["served"], "%d"),
    ("failed", lambda r: r["exam_load"]["failed"], "%d"),
    ("p99 connect -> paper (ms)", lambda r: p99(r["exam_load"]), "%.1f"),
    ("median connect -> paper (ms)", lambda r: median_to_paper(r["exam_load"]), "%.1f"),
    ("median login answer (ms)", lambda r: median_login(r["exam_load"]), "%.1f"),
    ("server CPU, start to window (s)", lambda r: r.get("start_cpu_s"), "%.2f"),
    ("peak RSS (MB)", lambda r: r["server_peak_rss_kb"] / 1024.0, "%.1f"),
    ("steady CPU (% of one core)", lambda r: r.get("steady_cpu_percent"), "%.2f"),
    ("last stored after last sent (s)", lambda r: r.get("last_stored_after_last_sent_s"), "%.2f"),
    ("hand-in spread (s)", lambda r: r.get("hand_in_spread_s"), "%.2f"),
    ("scores stored", lambda r: r.get("scores_stored"), "%d"),
]

# The ratios service / baseline followed over the pairs.
RATIOS = [
    ("p99 connect -> paper", lambda r: p99(r["exam_load"])),
    ("median connect -> paper", lambda r: median_to_paper(r["exam_load"])),
    ("median login answer", lambda r: median_login(r["exam_load"])),
    ("steady CPU", lambda r: r.get("steady_cpu_percent")),
    ("server CPU of the start", lambda r: r.get("start_cpu_s")),
]


def ratio(pair, key):
    if "baseline" not in pair or "service" not in pair:
        return None
    b, s = key(pair["baseline"]), key(pair["service"])
    return s / b if None not in (b, s) and b else None


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2.0


def pairs_of(results):
    pairs = {}
    for r in results["runs"]:
        pairs.setdefault(r.get("pair", 1), {})[r["server"]] = r
    return [pairs[k] for k in sorted(pairs)]


def report_pair(number, pair):
    print("pair %d%34s %14s %14s %8s" % (number, "", "baseline", "service", "ratio"))
    for label, key, fmt in FIGURES:
        values = [key(pair[k]) if k in pair else None for k in ("baseline", "service")]
        cells = [(fmt % v) if v is not None else "-" for v in values]
        r = ratio(pair, key)
        print("%-40s %14s %14s %8s" % (label, cells[0], cells[1],
                                       ("%.2f" % r) if r is not None else "-"))
    for r in pair.values():
        print("%s: load average before %s, in window %s, after %s; order check %s" % (
            r["server"], r["load_before"], r.get("load_in_window"), r["load_after"],
            r.get("order_check")))
    print()


def ratio_summary(pairs):
    """Each pair's ratios, then their median and spread over the pairs."""
    summary = {}
    for label, key in RATIOS:
        values = [ratio(p, key) for p in pairs]
        known = [v for v in values if v is not None]
        summary[label] = {"pairs": values,
                          "median": median(known) if known else None,
                          "min": min(known) if known else None,
                          "max": max(known) if known else None}
    return summary


def report(results):
    pairs = pairs_of(results)
    results["ratios"] = ratio_summary(pairs)
    print(json.dumps(results, ensure_ascii=False))
    print()
    for number, pair in enumerate(pairs, 1):
        report_pair(number, pair)
    if len(pairs) < 2:
        return
    print("ratios service / baseline, pair by pair")
    labels = [label for label, _ in RATIOS]
    print("%-6s %-20s %s" % ("pair", "load before (1 min)", " ".join("%24s" % l for l in labels)))
    for number, pair in enumerate(pairs, 1):
        loads = "/".join("%.2f" % pair[k]["load_before"][0] for k in ("baseline", "service")
                         if k in pair)
        cells = []
        for label in labels:
            v = results["ratios"][label]["pairs"][number - 1]
            cells.append("%24s" % (("%.2f" % v) if v is not None else "-"))
        served = all(r["exam_load"]["served"] == r["exam_load"]["examinees"] for r in pair.values())
        print("%-6d %-20s %s%s" % (number, loads, " ".join(cells), "" if served else "  NOT ALL SERVED"))
    for stat in ("median", "min", "max"):
        cells = []
        for label in labels:
            v = results["ratios"][label][stat]
            cells.append("%24s" % (("%.2f" % v) if v is not None else "-"))
        print("%-6s %-20s %s" % (stat, "", " ".join(cells)))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
