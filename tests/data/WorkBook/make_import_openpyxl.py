#!/usr/bin/python3
"""Writes import_openpyxl.xlsx, the sheet-import case written by a second program.

Sheet "墙体": a title merged over A1:E1, the names in row 2, a volume formula repeated in
E3:E5 and a total row that the import must not take for the column formula.
Sheet "杂项": names in row 1; a formula that mixes a function the table maps with one whose
name ends in the same letters; a formula with an absolute reference; a formula that is in
one row only.
"""
import sys

import openpyxl

book = openpyxl.Workbook()
wall = book.active
wall.title = "墙体"
wall["A1"] = "砖墙工程量"
wall.merge_cells("A1:E1")
for column, name in zip("ABCDE", ["部位", "L", "B", "H", "V"]):
    wall[column + "2"] = name
for row, (place, l, b, h) in enumerate([("一层", 3.6, 0.24, 2.9), ("二层", 4.2, 0.24, 2.9), ("三层", 5, 0.24, 3)], 3):
    wall[f"A{row}"] = place
    wall[f"B{row}"] = l
    wall[f"C{row}"] = b
    wall[f"D{row}"] = h
    wall[f"E{row}"] = f"=B{row}*C{row}*D{row}"
wall["A6"] = "合计"
wall["E6"] = "=SUM(E3:E5)"

misc = book.create_sheet("杂项")
for column, name in zip("ABCDEF", ["X", "Y", "角", "比", "单行", "绝对"]):
    misc[column + "1"] = name
for row in range(2, 5):
    misc[f"A{row}"] = row
    misc[f"B{row}"] = row + 1
    misc[f"C{row}"] = f"=ATAN(A{row})+TAN(B{row})"
    misc[f"D{row}"] = f"=A{row}/B{row}"
    misc[f"F{row}"] = f"=A{row}*$B$1"
misc["E2"] = "=A2+B2"

book.save(sys.argv[1] if len(sys.argv) > 1 else "import_openpyxl.xlsx")
