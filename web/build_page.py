#!/usr/bin/env python3
"""Writes the checker page: one HTML file with everything inlined.

Usage: build_page.py OUT_HTML WEB_DIR WASM_LOADER_JS VERSION SAMPLE

page.html holds the markers {{STYLE}}, {{APP}}, {{WORKER}}, {{LOADER}},
{{VERSION}} and {{CSP}}; the style and the scripts are put in their place.
The loader (the emscripten output with the WebAssembly inside) and the
worker's code are kept as text in the page, from which the page makes the
worker.  The bundled sample goes into the worker, which groups it to warm up.

The content security policy allows exactly the inline script and style the
page holds, by their SHA-256 hashes, and nothing from anywhere else: the
worker comes from a blob: URL the page makes, the WebAssembly is compiled
from bytes the loader holds, the icon is a data: URL.  An attribute that
the policy would block (style="", onclick="") is refused here.
"""
import base64
import hashlib
import os
import re
import sys

SCRIPT = re.compile(r"<script(?P<attrs>[^>]*)>(?P<body>.*?)</script\s*>", re.S | re.I)
STYLE = re.compile(r"<style[^>]*>(?P<body>.*?)</style\s*>", re.S | re.I)
BLOCKED_ATTRIBUTE = re.compile(r"<[a-z][^>]*\s(style|on[a-z]+)\s*=", re.I)


def source_hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def runs(attrs):
    """Whether a script element with these attributes is run as JavaScript."""
    m = re.search(r"\stype\s*=\s*[\"']?([^\"'\s>]+)", attrs, re.I)
    return m is None or m.group(1).lower() in ("text/javascript", "application/javascript", "module")


def policy(page):
    scripts = [source_hash(m.group("body")) for m in SCRIPT.finditer(page) if runs(m.group("attrs"))]
    styles = [source_hash(m.group("body")) for m in STYLE.finditer(page)]
    return "; ".join([
        "default-src 'none'",
        "script-src " + " ".join(scripts + ["'wasm-unsafe-eval'"]),
        "worker-src blob:",
        "style-src " + " ".join(styles),
        "img-src data:",
        "form-action 'none'",
        "base-uri 'none'",
    ])


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    out, web, loader_path, version, sample = sys.argv[1:]

    def read(name):
        with open(os.path.join(web, name), encoding="utf-8") as f:
            return f.read()

    with open(loader_path, encoding="utf-8") as f:
        loader = f.read()
    with open(sample, "rb") as f:
        warm_up = base64.b64encode(f.read()).decode("ascii")
    worker = f'const WARM_UP_SAMPLE = "{warm_up}";\n' + read("worker.js")
    parts = {"STYLE": read("page.css"), "APP": read("page.js"), "WORKER": worker, "LOADER": loader,
             "VERSION": version}
    for name, text in parts.items():
        if name != "VERSION" and ("</script" in text.lower() or "</style" in text.lower()):
            sys.exit(f"{name} contains </script or </style and cannot be inlined")
    page = read("page.html")
    if BLOCKED_ATTRIBUTE.search(page):
        sys.exit("page.html has a style or event handler attribute, which the page's policy blocks: "
                 + BLOCKED_ATTRIBUTE.search(page).group(0))
    for name, text in parts.items():
        marker = "{{" + name + "}}"
        if marker not in page:
            sys.exit(f"page.html has no {marker}")
        page = page.replace(marker, text)
    if page.count("{{CSP}}") != 1:
        sys.exit("page.html needs one {{CSP}}")
    page = page.replace("{{CSP}}", policy(page))
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
