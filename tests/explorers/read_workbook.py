#!/usr/bin/env python3
"""Prints what a reader sees in an .xlsx workbook, as JSON: the active sheet, and per
sheet its name, page header, default row height, column widths and every cell with
its value, type, bold, alignment, font size and borders; and whether any worksheet
part holds a formula."""
import json
import sys
import zipfile

import openpyxl


def side(border, name):
    s = getattr(border, name)
    return s.style if s is not None and s.style else ""


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"active": book.index(book.active), "sheets": []}
    for ws in book.worksheets:
        sheet = {
            "name": ws.title,
            "header": ws.oddHeader.center.text or "",
            "header_font": ws.oddHeader.center.font or "",
            "header_size": ws.oddHeader.center.size or 0,
            "row_height": ws.sheet_format.defaultRowHeight,
            "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
            "cells": {},
        }
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                sheet["cells"][c.coordinate] = {
                    "v": c.value,
                    "t": c.data_type,
                    "b": bool(c.font.b),
                    "size": c.font.sz,
                    "h": c.alignment.horizontal or "",
                    "top": side(c.border, "top"),
                    "bottom": side(c.border, "bottom"),
                    "left": side(c.border, "left"),
                    "right": side(c.border, "right"),
                }
        out["sheets"].append(sheet)
    with zipfile.ZipFile(path) as z:
        out["formulas"] = sum(z.read(n).count(b"<f>") + z.read(n).count(b"<f ")
                              for n in z.namelist() if n.startswith("xl/worksheets/"))
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
