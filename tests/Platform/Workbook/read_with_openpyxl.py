#!/usr/bin/env python3
"""Reads a workbook with openpyxl and prints what the workbook layer's test compares, as JSON."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": {}}
sheet = book.worksheets[0]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            value = cell.value
            if isinstance(value, bool):
                value = {"bool": value}
            out["cells"][cell.coordinate] = value
out["merges"] = sorted(str(r) for r in sheet.merged_cells.ranges)
out["bold"] = bool(sheet["B1"].font.b)
out["size"] = float(sheet["B1"].font.sz)
out["number_format"] = sheet["C2"].number_format
out["width_B"] = sheet.column_dimensions["B"].width
out["hidden_A"] = bool(sheet.column_dimensions["A"].hidden)
out["height_1"] = sheet.row_dimensions[1].height
out["default_height"] = sheet.sheet_format.defaultRowHeight
setup = sheet.page_setup
out["paper"] = int(setup.paperSize) if setup.paperSize is not None else None
out["orientation"] = setup.orientation
m = sheet.page_margins
out["margins"] = [m.left, m.right, m.top, m.bottom, m.header, m.footer]
out["gridlines"] = bool(sheet.print_options.gridLines)
out["right_header"] = sheet.oddHeader.right.text
area = sheet.print_area
out["print_area"] = ",".join(area) if isinstance(area, (list, tuple)) else area
out["print_title_rows"] = sheet.print_title_rows
out["row_breaks"] = [b.id for b in sheet.row_breaks.brk]
print(json.dumps(out, ensure_ascii=False))
