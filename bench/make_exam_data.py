#!/usr/bin/python3
"""Data of a large exam day for the benchmarks: a question bank and an examinee list.

    make_exam_data.py db SERVER.mdb [--questions N] [--examinees M] [--handed-in]
        fills the question and examinee tables of a server.mdb made by
        `velmora-cli init` (their old rows are deleted first), in one transaction;
        with --handed-in every examinee has handed in (score 0 to 100 in tenths,
        time used 00:10:00 to 01:30:00, status "已考试", a hand-in time)
    make_exam_data.py workbooks OUTDIR [--questions N] [--examinees M]
        writes OUTDIR/questions.xls and OUTDIR/examinee.xls (Sheet1, the
        columns the imports read) with the same rows

    make_exam_data.py paper OUT.txt [--questions N] [--single S --judge J --multi K]
        writes one paper text (UTF-8) drawn from the same bank, the way the
        exam service draws a random paper: S single-choice, J true/false and K
        multiple-choice questions (default 30, 10, 10), flag "1"

Defaults: 10,000 questions and 10,000 examinees on seats 1 to M. The bank is half
single choice, a quarter true/false and a quarter multiple choice; stems are 30 to
60 Chinese characters, options about 10. The rows are the same on every run (a
fixed seed), so two runs measure the same data.
"""
import argparse
import os
import random
import sqlite3
import sys

QUESTION_HEADER = ["题型", "题干", "答案", "A", "B", "C", "D", "分值"]
EXAMINEE_HEADER = ["姓名", "姓别", "单位", "部门", "座位号"]

# Phrases of exam questions on workplace safety, quality and rules; joined at
# random until the stem has its length. None holds "|", "{" or "}".
PHRASES = [
    "根据公司安全生产管理规定", "在日常巡检工作中", "发现设备异常振动时", "操作人员应当首先",
    "按照质量管理体系的要求", "对于进厂原材料的检验", "在高处作业之前", "必须正确佩戴安全带",
    "发生火灾报警后", "值班人员的第一项工作是", "关于劳动防护用品的使用", "以下做法符合规定的是",
    "电气设备检修时", "应严格执行停电验电挂牌制度", "危险化学品储存区域内", "严禁吸烟和使用明火",
    "新员工上岗前", "须经过三级安全教育培训", "在受限空间作业时", "应先进行气体检测",
    "叉车在厂区内行驶", "最高速度不得超过规定限值", "生产现场的六S管理中", "整理和整顿的区别在于",
    "客户投诉处理流程中", "首先应当记录投诉内容", "设备点检记录表", "应由当班人员如实填写",
    "消防通道和安全出口", "任何时候都不得堆放物品", "应急预案演练结束后", "应及时总结并改进",
]
OPTION_WORDS = [
    "立即停机检查", "继续观察运行", "报告班组长", "自行拆卸维修", "佩戴防护眼镜", "关闭总电源",
    "使用干粉灭火器", "拨打报警电话", "填写异常记录", "通知设备部门", "撤离至安全区域", "等待专人处理",
    "按规程操作", "凭经验处理", "先断电后检修", "先检修后断电", "每班检查一次", "每周检查一次",
    "由质检员确认", "由操作工确认", "张贴警示标识", "设置隔离围栏", "进行气体检测", "开启通风设备",
]
SURNAMES = "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕"
GIVEN = "伟芳娜敏静磊洋艳勇军杰娟涛明超霞平刚桂英华建国文红玉兰丽强辉鹏飞宇浩然欣怡子涵"
UNITS = ["某某有限公司", "某某制造有限公司", "某某科技有限公司", "某某物流有限公司"]
DEPARTMENTS = ["技术部", "市场部", "财务部", "人事部", "生产部", "质检部", "仓储部", "设备部"]
LETTERS = "ABCD"


def stem(rng, number, length):
    text = ""
    while len(text) < length:
        text += rng.choice(PHRASES) + "，"
    tail = "（第%d题）" % number
    return text[:length - len(tail) - 1].rstrip("，") + "？" + tail


def option(rng):
    word = rng.choice(OPTION_WORDS)
    extra = rng.randint(0, 4)
    return word + rng.choice(PHRASES)[:extra] if extra else word


def questions(count, seed=8):
    rng = random.Random(seed)
    rows = []
    for i in range(count):
        number = i + 1
        kind = i % 4  # 0, 1: single choice; 2: true/false; 3: multiple choice
        text = stem(rng, number, rng.randint(30, 60))
        if kind in (0, 1):
            options = [option(rng) for _ in range(4)]
            rows.append(["单选题", text, rng.choice(LETTERS)] + options + ["2"])
        elif kind == 2:
            rows.append(["判断题", text, rng.choice("AB"), "正确", "错误", None, None, "1"])
        else:
            options = [option(rng) for _ in range(4)]
            chosen = sorted(rng.sample(range(4), rng.randint(2, 4)))
            answer = "".join(LETTERS[k] for k in chosen)
            rows.append(["多选题", text, answer] + options + ["4"])
    return rows


def examinees(count, seed=9):
    rng = random.Random(seed)
    rows = []
    for seat in range(1, count + 1):
        name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randint(1, 2)))
        rows.append([name, rng.choice("男女"), rng.choice(UNITS), rng.choice(DEPARTMENTS), str(seat)])
    return rows


def handed_in(people, seed=11):
    """The examinee rows with a result each, as the exam service stores it."""
    rng = random.Random(seed)
    rows = []
    for row in people:
        tenths = rng.randint(0, 1000)
        score = "%d.%d" % divmod(tenths, 10) if tenths % 10 else str(tenths // 10)
        s = rng.randint(600, 5400)
        used = "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)
        end = 9 * 3600 + s
        when = "2026-12-15 %02d:%02d:%02d" % (end // 3600, end // 60 % 60, end % 60)
        rows.append(row + [score, used, "已考试", when])
    return rows


def fill_database(path, bank, people):
    if not os.path.exists(path):
        sys.stderr.write("%s does not exist; make it with `velmora-cli init`\n" % path)
        return 1
    db = sqlite3.connect(path)
    try:
        with db:
            db.execute("delete from question")
            db.execute("delete from examinee")
            db.executemany(
                "insert into question(编号,题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?,?)",
                [[n + 1] + row for n, row in enumerate(bank)])
            columns = ["编号", "姓名", "姓别", "单位", "部门", "座位号", "得分", "用时", "状态",
                       "交卷时间"][:1 + len(people[0])] if people else ["编号"]
            db.executemany(
                "insert into examinee(%s) values(%s)" % (",".join(columns),
                                                         ",".join("?" * len(columns))),
                [[n + 1] + row for n, row in enumerate(people)])
    finally:
        db.close()
    return 0


def write_workbooks(outdir, bank, people):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "tools", "workbooks"))
    from write_workbook import write_workbook
    os.makedirs(outdir, exist_ok=True)
    # The workbooks hold the seat number and the points as numbers, the way
    # people type them into a sheet.
    write_workbook(os.path.join(outdir, "questions.xls"), [{
        "name": "Sheet1",
        "rows": [QUESTION_HEADER] + [row[:7] + [int(row[7])] for row in bank]}])
    write_workbook(os.path.join(outdir, "examinee.xls"), [{
        "name": "Sheet1",
        "rows": [EXAMINEE_HEADER] + [row[:4] + [int(row[4])] for row in people]}])
    return 0


def paper_text(bank, counts, seed=10):
    rng = random.Random(seed)
    text = "1"
    for word, count in zip(("单选题", "判断题", "多选题"), counts):
        pool = [row for row in bank if row[0] == word]
        for row in rng.sample(pool, count):
            fields = [row[0], row[1], row[2], row[7], row[3], row[4], row[5], row[6]]
            text += "{" + "|".join(f or "" for f in fields) + "}"
    return text


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["db", "workbooks", "paper"])
    parser.add_argument("target")
    parser.add_argument("--questions", type=int, default=10000)
    parser.add_argument("--examinees", type=int, default=10000)
    parser.add_argument("--single", type=int, default=30)
    parser.add_argument("--judge", type=int, default=10)
    parser.add_argument("--multi", type=int, default=10)
    parser.add_argument("--handed-in", action="store_true",
                        help="db: every examinee has handed in, with a score")
    args = parser.parse_args(argv[1:])
    if args.what == "paper":
        with open(args.target, "w", encoding="utf-8") as f:
            f.write(paper_text(questions(args.questions), (args.single, args.judge, args.multi)))
        return 0
    bank, people = questions(args.questions), examinees(args.examinees)
    if args.what == "db":
        return fill_database(args.target, bank, handed_in(people) if args.handed_in else people)
    return write_workbooks(args.target, bank, people)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
