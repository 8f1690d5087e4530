#!/usr/bin/env python3
"""Reads workbooks with openpyxl and prints, as JSON, what the export tests compare: per
sheet its name, the print titles, the page fit, and every row's cells as value, kind and
number format."""
import json
import sys

import openpyxl

out = {}
for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            cells = []
            for cell in row:
                value = cell.value
                kind = "n" if isinstance(value, (int, float)) and not isinstance(value, bool) else (
                    "s" if isinstance(value, str) else ("" if value is None else "o"))
                cells.append([value if kind in ("n", "s") else None, kind, cell.number_format])
            rows.append(cells)
        setup = sheet.sheet_properties.pageSetUpPr
        sheets.append({
            "name": sheet.title,
            "rows": rows,
            "print_title_rows": sheet.print_title_rows,
            "fit_to_page": bool(setup.fitToPage) if setup is not None else False,
            "fit_width": sheet.page_setup.fitToWidth,
            "orientation": sheet.page_setup.orientation,
            "hidden_A": bool(sheet.column_dimensions["A"].hidden),
        })
    out[path] = sheets
print(json.dumps(out, ensure_ascii=False))
