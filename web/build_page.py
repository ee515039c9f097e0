#!/usr/bin/env python3
"""Writes the checker page: one HTML file with everything inlined.

Usage: build_page.py OUT_HTML WEB_DIR WASM_LOADER_JS VERSION SAMPLE

page.html holds the markers {{STYLE}}, {{APP}}, {{WORKER}}, {{LOADER}} and
{{VERSION}}; the style and the scripts are put in their place.  The loader
(the emscripten output with the WebAssembly inside) and the worker's code
are kept as text in the page, from which the page makes the worker.  The
bundled sample goes into the worker, which groups it to warm up.
"""
import base64
import os
import sys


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
        if name != "VERSION" and "</script" in text.lower():
            sys.exit(f"{name} contains </script and cannot be inlined")
    page = read("page.html")
    for name, text in parts.items():
        marker = "{{" + name + "}}"
        if marker not in page:
            sys.exit(f"page.html has no {marker}")
        page = page.replace(marker, text)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
