#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

    make_seeds.py            (re)writes every seed

The seeds are valid inputs of each reader, so that the fuzzers start from
what the programs really exchange: the messages of a whole conversation,
papers, login answers, texts in both encodings and the workbooks the system
ships and demonstrates with. The written files are kept in the repository;
run this again only when the formats change.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def wire(text):
    return text.encode("gb18030")


def header(kind, length):
    return struct.pack("<HH", kind, length)


def request(code, text=b""):
    payload = struct.pack("<H", code) + text
    return header(101, len(payload)) + payload


def message(kind, text):
    return header(kind, len(text)) + text


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


QUESTIONS = [
    ("单选题", "水的化学式是？", "B", "2", "CO2", "H2O", "O2", "NaCl"),
    ("判断题", "地球绕太阳公转一周约为一年。", "A", "2", "正确", "错误", "", ""),
    ("多选题", "下列哪些是质数？", "ACD", "4", "2", "4", "5", "7"),
]


def paper(flag, questions):
    return flag + "".join("{" + "|".join(q) + "}" for q in questions)


LOGIN = request(0, wire("12|张三"))
HAND_IN = request(3, wire("12|85.5|1834|2020-08-02 10:31:07"))
# 亅 is 81 7C in GBK: its second byte is "|".
TRAIL_BAR = request(0, wire("7|亅三"))


def main():
    conversation = (LOGIN + request(1, b"\0" * 7) + request(2) + header(100, 0) + HAND_IN
                    + request(5))
    write("fuzz_frame_decoder", {
        # The first byte chooses the limit (odd: the service's 128 bytes) and
        # the cutting; the rest is the stream.
        "client-conversation": b"\x01" + conversation,
        "name-with-bar-trail": b"\x03" + TRAIL_BAR,
        "server-answers": b"\x00" + message(102, wire("60|期末考试"))
        + message(103, wire(paper("0", QUESTIONS))),
        "payload-over-limit": b"\x01" + header(101, 129) + b"\0" * 129,
        "half-header": b"\x01" + b"\x65\x00",
    })
    write("fuzz_paper_text", {
        "three-types": wire(paper("0", QUESTIONS)),
        "random-flag": wire(paper("1", QUESTIONS[:1])),
        "no-questions": b"0",
        "true-false-without-c-d": wire(paper("0", QUESTIONS[1:2])),
    })
    write("fuzz_login_answer", {
        "settings": wire("60|期末考试"),
        "no-exam-name": wire("60|"),
        "name-with-bar": wire("90|第一|二场"),
        "refused-wrong-seat": wire("座位号或考生名错误，登录失败！"),
        "refused-disconnected": wire("已断线！请报告管理员，等待恢复考试。"),
    })
    write("fuzz_request_text", {
        "login": LOGIN[4:],
        "login-bar-trail": TRAIL_BAR[4:],
        "confirmation": request(1, b"\0" * 7)[4:],
        "start": request(2)[4:],
        "hand-in": HAND_IN[4:],
        "hand-in-long-seconds": request(3, wire("3|0|99999999999|2020-08-02 10:31:07"))[4:],
        "login-without-bar": request(0, wire("张三"))[4:],
    })
    mixed = "考试系统 Quorvane 亅三 ½ € 𠀀 😀 |{}"
    write("fuzz_wire_to_utf8", {
        "mixed": wire(mixed),
        "four-byte": wire("𠀀😀"),
        "bar-trail": wire("亅|三"),
        "ascii": b"12|85.5|1834|2020-08-02 10:31:07",
    })
    write("fuzz_utf8_to_wire", {
        "mixed": mixed.encode("utf-8"),
        "refusal": "已完成考试，不能再登录！".encode("utf-8"),
        "ascii": b"60|",
    })
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(HERE, "..", "tools", "workbooks", "make_workbooks.py")
        subprocess.run([sys.executable, script, "templates", tmp], check=True)
        subprocess.run([sys.executable, script, "demo", tmp], check=True)
        seeds = {}
        for name in sorted(os.listdir(tmp)):
            with open(os.path.join(tmp, name), "rb") as f:
                seeds[name] = f.read()
        write("fuzz_workbook_xls", seeds)


if __name__ == "__main__":
    main()
