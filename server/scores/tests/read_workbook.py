"""Reads a workbook with openpyxl and prints what a test checks, one item a line:

    merged<TAB>A1:I1
    cell<TAB>A1<TAB><python type><TAB><horizontal alignment><TAB><value>
    width<TAB>A<TAB><width>

Only cells that hold a value are listed. Backslashes, tabs and line breaks of
values are escaped as \\\\, \\t and \\n.
"""
import sys

import openpyxl


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    out = []
    for merged in sheet.merged_cells.ranges:
        out.append("merged\t%s" % merged.coord)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            out.append("cell\t%s\t%s\t%s\t%s" % (
                cell.coordinate, type(cell.value).__name__,
                cell.alignment.horizontal or "", escape(str(cell.value))))
    for letter, dimension in sorted(sheet.column_dimensions.items()):
        if dimension.width:
            out.append("width\t%s\t%s" % (letter, dimension.width))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
