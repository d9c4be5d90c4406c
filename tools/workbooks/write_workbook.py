#!/usr/bin/python3
"""Writes an Excel 97-2003 workbook (.xls) from a JSON description.

    write_workbook.py DESCRIPTION.json OUT.xls

The description is a list of sheets, each {"name": "Sheet1", "rows": [[...], ...]}.
A JSON string becomes a text cell, a number a number cell, true/false a boolean
cell, and null leaves the cell empty (no cell is written).
The tests and the template script use it, so every workbook the system reads in
its tests comes from an independent writer (Debian's python3-xlwt).
"""
import json
import sys

import xlwt


def write_workbook(path, sheets):
    book = xlwt.Workbook(encoding="utf-8")
    for sheet in sheets:
        ws = book.add_sheet(sheet["name"])
        for r, row in enumerate(sheet.get("rows", [])):
            for c, value in enumerate(row):
                if value is None:
                    continue
                ws.write(r, c, value)
    book.save(path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: write_workbook.py DESCRIPTION.json OUT.xls\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        sheets = json.load(f)
    write_workbook(argv[2], sheets)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
