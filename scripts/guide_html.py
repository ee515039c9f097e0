#!/usr/bin/python3
"""Writes the Korean guide (Markdown) as HTML pages that Windows opens with a
double-click: one self-contained UTF-8 page per guide, links between the
guides pointing at the other pages.

    guide_html.py OUT_DIR GUIDE.md...

Needs Debian's python3-markdown (scripts/ensure_packages.sh installs it)."""
import html
import os
import re
import sys

import markdown

STYLE = """body { font-family: "Malgun Gothic", "맑은 고딕", sans-serif; max-width: 52em;
  margin: 2em auto; padding: 0 1em; line-height: 1.6; color: #222; }
pre { background: #f4f4f4; padding: 0.8em; overflow-x: auto; }
code { font-family: Consolas, monospace; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }"""


def page(source):
    text = open(source, encoding="utf-8").read()
    # Links to the other guides: name.md -> name.html (a #part stays).
    text = re.sub(r"\[([A-Za-z0-9_-]+)\.md\]\(", r"[\1.html](", text)
    text = re.sub(r"\]\(([A-Za-z0-9_-]+)\.md(#[^)]*)?\)", r"](\1.html\2)", text)
    body = markdown.markdown(text, extensions=["tables", "fenced_code"], output_format="html5")
    title = re.search(r"^# (.+)$", text, re.M)
    title = html.escape(title.group(1) if title else os.path.basename(source))
    return ("<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{title}</title>\n<style>\n{STYLE}\n</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: guide_html.py OUT_DIR GUIDE.md...")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for source in sys.argv[2:]:
        name = os.path.splitext(os.path.basename(source))[0] + ".html"
        # CR LF, as the other files for Windows.
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\r\n") as f:
            f.write(page(source))


if __name__ == "__main__":
    main()
