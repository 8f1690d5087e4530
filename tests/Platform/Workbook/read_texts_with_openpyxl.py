#!/usr/bin/env python3
"""Reads every sheet's name and the texts of its column A with openpyxl and prints them as
JSON, each as its code points (JSON cannot carry half of a surrogate pair): the value as
openpyxl gives it, and with the workbook format's _xHHHH_ escapes resolved by openpyxl's
own helper (openpyxl resolves only "_x005F_" in shared strings, and nothing inline)."""
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape

book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    texts = []
    for (cell,) in sheet.iter_rows(min_col=1, max_col=1):
        value = cell.value if isinstance(cell.value, str) else ""
        texts.append({"raw": [ord(c) for c in value], "resolved": [ord(c) for c in unescape(value)]})
    out.append({"name": [ord(c) for c in sheet.title], "texts": texts})
print(json.dumps(out))
