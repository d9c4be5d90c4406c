#!/usr/bin/python3
"""Writes the workbooks the system ships and demonstrates with.

    make_workbooks.py templates OUTDIR     questions.xls, examinee.xls
    make_workbooks.py demo OUTDIR          demo-questions.xls, demo-examinees.xls
    make_workbooks.py bank OUT.xls ROWS    a generated question bank of ROWS rows

The templates hold the heading row and one example row of each kind; the
administrator fills them in and imports them. The demo workbooks give a fresh
installation a question bank of 60 questions (30 single choice, 15 true/false,
15 multiple choice) and 20 examinees on seats 1 to 20.
"""
import os
import sys

from write_workbook import write_workbook

QUESTION_HEADER = ["题型", "题干", "答案", "A", "B", "C", "D", "分值"]
EXAMINEE_HEADER = ["姓名", "姓别", "单位", "部门", "座位号"]


def templates(outdir):
    write_workbook(os.path.join(outdir, "questions.xls"), [{
        "name": "Sheet1",
        "rows": [
            QUESTION_HEADER,
            ["单选题", "水的化学式是？", "B", "CO2", "H2O", "O2", "NaCl", 2],
            ["判断题", "地球绕太阳公转一周约为一年。", "A", "正确", "错误", None, None, 2],
            ["多选题", "下列哪些是质数？", "ACD", "2", "4", "5", "7", 4],
        ],
    }])
    write_workbook(os.path.join(outdir, "examinee.xls"), [{
        "name": "Sheet1",
        "rows": [
            EXAMINEE_HEADER,
            ["张三", "男", "某某有限公司", "技术部", 1],
        ],
    }])


LETTERS = "ABCD"


def single_choice(i):
    """The i-th single-choice question (sums, products and differences)."""
    a, b = 7 + 3 * i, 4 + (5 * i) % 17
    kind = i % 3
    if kind == 0:
        stem, right = "%d + %d 等于多少？" % (a, b), a + b
    elif kind == 1:
        stem, right = "%d × %d 等于多少？" % (a, b), a * b
    else:
        stem, right = "%d − %d 等于多少？" % (a + b, b), a
    wrong = [right + 1, right - 1, right + 10]
    place = i % 4
    options = wrong[:place] + [right] + wrong[place:]
    return ["单选题", stem, LETTERS[place]] + [str(o) for o in options] + [2]


def is_prime(n):
    return n > 1 and all(n % d for d in range(2, int(n ** 0.5) + 1))


def true_false(i):
    n = 11 + 4 * i
    answer = "A" if is_prime(n) else "B"
    return ["判断题", "%d 是质数。" % n, answer, "正确", "错误", None, None, 2]


def multiple_choice(i):
    """The i-th multiple-choice question: which numbers are multiples of 3."""
    masks = (3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15)  # two to four of A-D
    mask = masks[i % len(masks)]
    options = [3 * (4 + i + 2 * k) + (0 if mask & (1 << k) else 1) for k in range(4)]
    answer = "".join(LETTERS[k] for k in range(4) if mask & (1 << k))
    return ["多选题", "下列哪些数是3的倍数？（第%d组）" % (i + 1), answer] + \
        [str(o) for o in options] + [4]


SURNAMES = "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗"
GIVEN = ["伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇", "军",
         "杰", "娟", "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英"]
DEPARTMENTS = ["技术部", "市场部", "财务部", "人事部"]


def demo(outdir):
    rows = [QUESTION_HEADER]
    rows += [single_choice(i) for i in range(30)]
    rows += [true_false(i) for i in range(15)]
    rows += [multiple_choice(i) for i in range(15)]
    write_workbook(os.path.join(outdir, "demo-questions.xls"), [{"name": "Sheet1", "rows": rows}])

    people = [EXAMINEE_HEADER]
    for seat in range(1, 21):
        k = seat - 1
        sex = "女" if GIVEN[k] in ("芳", "娜", "敏", "静", "艳", "娟", "秀英", "霞", "桂英") else "男"
        people.append([SURNAMES[k] + GIVEN[k], sex, "某某有限公司", DEPARTMENTS[k % 4], seat])
    write_workbook(os.path.join(outdir, "demo-examinees.xls"), [{"name": "Sheet1", "rows": people}])


def bank(path, count):
    makers = (single_choice, true_false, multiple_choice)
    rows = [QUESTION_HEADER]
    for i in range(count):
        row = makers[i % 3](i // 3)
        row[1] = "%s（%d）" % (row[1], i + 1)  # every question distinct
        rows.append(row)
    write_workbook(path, [{"name": "Sheet1", "rows": rows}])


def main(argv):
    if len(argv) == 3 and argv[1] == "templates":
        templates(argv[2])
    elif len(argv) == 3 and argv[1] == "demo":
        demo(argv[2])
    elif len(argv) == 4 and argv[1] == "bank":
        bank(argv[2], int(argv[3]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
