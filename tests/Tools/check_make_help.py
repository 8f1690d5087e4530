#!/usr/bin/env python3
"""Runs the help pages' maker (tools/MakeHelp) on a small document that holds what the
pages need and checks the page it makes: the title and the headings' anchors, links within
the page naming the anchor as written, other addresses as they stand, a link to another
document leading to that document's page, the picture copied beside the page, the lines of
a paragraph joined as a reader sees them (no blank between Chinese lines), raw HTML shown as
text, code blocks kept line by line; and a picture in a document made without a picture
folder is refused.
  check_make_help.py <MakeHelp>
Exit 1 with a line per fault."""
import pathlib
import re
import subprocess
import sys
import tempfile

DOCUMENT = """# 指南 & 说明

第一行中文
第二行中文，Latin
words here.

见 [窗口](#窗口-a)、[外部](https://example.com/a%20b?x=1&y=2) 和 [版本说明](changes.md#第二版)。

## 窗口 A

![窗口图](pics/窗口.png)

<b>不是标记</b> **粗体** `代码`

```text
行一
行二
```
"""

# What the page holds, as patterns.
EXPECTED = [re.escape(part) for part in [
    "<title>指南 &amp; 说明</title>",
    '<h1 id="指南--说明">指南 &amp; 说明</h1>',
    '<h2 id="窗口-a">窗口 A</h2>',
    '<a href="#窗口-a">窗口</a>',
    '<a href="https://example.com/a%20b?x=1&amp;y=2">外部</a>',
    '<a href="版本说明.html#第二版">版本说明</a>',
    '<img src="图片/窗口.png" alt="窗口图">',
    "&lt;b&gt;不是标记&lt;/b&gt; <strong>粗体</strong> <code>代码</code>",
]] + [
    r"<p>第一行中文第二行中文，Latin\s+words here\.</p>",
    r"<pre[ >].*行一\n行二\n?</code></pre>",
]


def main():
    maker = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "docs" / "pics").mkdir(parents=True)
        picture = bytes(range(256))
        (work / "docs" / "pics" / "窗口.png").write_bytes(picture)
        document = work / "docs" / "guide.md"
        document.write_text(DOCUMENT, encoding="utf-8")
        page = work / "bin" / "帮助.html"
        run = subprocess.run([maker, str(document), str(page), "图片", "--page", "changes.md=版本说明.html"],
                             capture_output=True, text=True)
        if run.returncode != 0:
            faults.append(f"MakeHelp failed: {run.stderr.strip()}")
        else:
            html = page.read_text(encoding="utf-8")
            for pattern in EXPECTED:
                if not re.search(pattern, html, re.S):
                    faults.append(f"not in the page: {pattern}")
            copy = work / "bin" / "图片" / "窗口.png"
            if not copy.is_file() or copy.read_bytes() != picture:
                faults.append("the picture is not beside the page as it is")
            if faults:
                faults.append("the page:\n" + html)
        refused = subprocess.run([maker, str(document), str(work / "bin" / "无图.html")], capture_output=True, text=True)
        if refused.returncode != 1 or "without pictures" not in refused.stderr:
            faults.append(f"a picture without a picture folder was not refused: {refused.returncode} {refused.stderr!r}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
