#!/usr/bin/python3
"""Reads an exported work sheet with openpyxl and prints, as JSON, every cell as written
(formulas as text), the merged areas, the styles the export sets, and the value of every
formula cell as a spreadsheet calculates it (a small evaluator of the formulas the export
writes: arithmetic, ROUND half away from zero, SUM over a range, the mapped functions)."""
import decimal
import json
import math
import re
import sys

import openpyxl
from openpyxl.utils import range_boundaries, get_column_letter

sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            cells[cell.coordinate] = cell.value


def excel_round(x, digits):
    q = decimal.Decimal(1).scaleb(-int(digits))
    return float(decimal.Decimal(repr(x)).quantize(q, rounding=decimal.ROUND_HALF_UP))


values = {}


def value(ref):
    ref = ref.replace("$", "")
    if ref in values:
        return values[ref]
    raw = cells.get(ref)
    if isinstance(raw, str) and raw.startswith("="):
        result = evaluate(raw[1:])
    elif isinstance(raw, (int, float)):
        result = float(raw)
    else:
        result = 0.0
    values[ref] = result
    return result


def cells_of(first, last):
    min_col, min_row, max_col, max_row = range_boundaries(first + ":" + last)
    return [value(get_column_letter(c) + str(r)) for r in range(min_row, max_row + 1) for c in range(min_col, max_col + 1)]


FUNCS = {
    "ROUND": excel_round, "SQRT": math.sqrt, "ATAN": math.atan, "TAN": math.tan, "SIN": math.sin,
    "COS": math.cos, "ASIN": math.asin, "ACOS": math.acos, "POWER": math.pow, "MAX": max, "MIN": min,
    "EXP": math.exp, "LN": math.log, "LOG10": math.log10, "INT": math.floor,
}


def evaluate(formula):
    text = re.sub(r"\b(SUM)\(\$?([A-Z]+\$?\d+):\$?([A-Z]+\$?\d+)\)",
                  lambda m: "sum(cells_of('%s','%s'))" % (m.group(2).replace("$", ""), m.group(3).replace("$", "")),
                  formula, flags=re.I)
    text = re.sub(r"(?<![A-Za-z_'])\$?([A-Z]{1,3})\$?(\d+)(?![\d(A-Za-z_'])", lambda m: "value('%s%s')" % (m.group(1), m.group(2)), text)
    text = text.replace("^", "**")
    return float(eval(text, {"FUNCS": FUNCS, "value": value, "cells_of": cells_of, **{k: v for k, v in FUNCS.items()}}))


out = {"cells": {}, "calculated": {}, "merges": sorted(str(r) for r in sheet.merged_cells.ranges), "styles": {}}
for ref, raw in cells.items():
    out["cells"][ref] = raw
    if isinstance(raw, str) and raw.startswith("="):
        out["calculated"][ref] = value(ref)
for row in sheet.iter_rows():
    for cell in row:
        if cell.has_style:
            out["styles"][cell.coordinate] = {
                "bold": bool(cell.font.b), "size": float(cell.font.sz), "format": cell.number_format,
                "h": cell.alignment.horizontal, "v": cell.alignment.vertical,
                "border": cell.border.left.style is not None and cell.border.bottom.style is not None,
            }
print(json.dumps(out, ensure_ascii=False))
