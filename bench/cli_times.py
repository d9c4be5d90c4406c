#!/usr/bin/python3
"""Whole commands timed as an administrator runs them, the process's start included.

    bench/cli_times.py [--repeat 5] [--questions 10000] [--examinees 10000]
                       [--build build] [--json OUT]

- import: `velmora-cli import-questions questions.xls` of a workbook with
  --questions rows (bench/make_exam_data.py workbooks), each time into a fresh
  server.mdb made by `velmora-cli init`;
- ranking: `velmora-cli scores --ranked` on a server.mdb where --examinees
  examinees have handed in (bench/make_exam_data.py db --handed-in), output to a
  pipe that is read to its end; `velmora-cli scores` (the table's order) beside it;
- start: `velmora-cli settings path`, what starting the program alone costs.

Each figure is the median, minimum and maximum wall time of --repeat runs. Every
run is checked: exit code 0, the bank holds every question, the list every examinee.
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(argv, cwd, env):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(argv), done.returncode,
                                                 done.stderr.decode(errors="replace")))
    return seconds, done.stdout


def summary(times):
    ms = [t * 1000.0 for t in times]
    return {"runs": len(ms), "median_ms": round(statistics.median(ms), 1),
            "min_ms": round(min(ms), 1), "max_ms": round(max(ms), 1)}


def count(db, table):
    con = sqlite3.connect(db)
    try:
        return con.execute("select count(*) from %s" % table).fetchone()[0]
    finally:
        con.close()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--questions", type=int, default=10000)
    parser.add_argument("--examinees", type=int, default=10000)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--json", help="also write the results to this file")
    args = parser.parse_args(argv[1:])
    cli = os.path.join(os.path.abspath(args.build), "bin", "velmora-cli")
    if not os.access(cli, os.X_OK):
        parser.error("%s not found: build first" % cli)
    # Debian's python has python3-xlwt (scripts/install-deps.sh), whichever python runs this.
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    data = [python, os.path.join(HERE, "make_exam_data.py")]
    sizes = ["--questions", str(args.questions), "--examinees", str(args.examinees)]

    work = tempfile.mkdtemp(prefix="velmora-cli-times-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), LC_ALL="C.UTF-8")
    results = {"questions": args.questions, "examinees": args.examinees}
    try:
        subprocess.run(data + ["workbooks", work] + sizes, check=True)
        workbook = os.path.join(work, "questions.xls")
        results["workbook_bytes"] = os.path.getsize(workbook)

        imports = []
        for i in range(args.repeat):
            folder = os.path.join(work, "import%d" % i)
            subprocess.run([cli, "init", folder], env=env, check=True, stdout=subprocess.DEVNULL)
            seconds, _ = timed([cli, "import-questions", workbook], folder, env)
            stored = count(os.path.join(folder, "server.mdb"), "question")
            if stored != args.questions:
                raise SystemExit("the import stored %d of %d questions" % (stored, args.questions))
            imports.append(seconds)
        results["import_questions"] = summary(imports)

        folder = os.path.join(work, "scores")
        subprocess.run([cli, "init", folder], env=env, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(data + ["db", os.path.join(folder, "server.mdb"), "--handed-in"] + sizes,
                       check=True)
        for name, argv_tail in (("scores_ranked", ["scores", "--ranked"]),
                                ("scores_table_order", ["scores"])):
            times = []
            for _ in range(args.repeat):
                seconds, out = timed([cli] + argv_tail, folder, env)
                lines = out.decode("utf-8").splitlines()
                if len(lines) < args.examinees:
                    raise SystemExit("%s printed %d lines for %d examinees" % (
                        " ".join(argv_tail), len(lines), args.examinees))
                times.append(seconds)
            results[name] = summary(times)

        results["program_start"] = summary(
            [timed([cli, "settings", "path"], work, env)[0] for _ in range(args.repeat)])
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(json.dumps(results, ensure_ascii=False, indent=1))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
