#!/usr/bin/env python3
"""Puts the page's own files beside the game's index.js, index.wasm and index.data: the page,
its start script and service worker with this build's file list (sizes and SHA-256, and the
version made from them), the web app manifest, the icons drawn from dist/hoprush.svg and the
favicon; then a gzip and a brotli copy of every file that compresses, for servers that send
them (scripts/serve-web.py does). Usage: package.py SOURCE_DIR WEB_OUT_DIR"""
import gzip
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys

COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest", ".svg", ".ico", ".json")


def digest(path):
    with open(path, "rb") as f:
        data = f.read()
    return {"bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def with_build(template, out, build):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    marker = "/*@BUILD@*/"
    start = text.index(marker)
    end = text.index("};", start) + 1  # the default object after the marker
    text = text[:start] + json.dumps(build, sort_keys=True) + text[end:]
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def icon(svg, out, size):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out, svg], check=True)


def favicon(svg, out, tmp):
    """An .ico holding PNG images of 16, 32 and 48 pixels (as browsers read them)."""
    images = []
    for size in (16, 32, 48):
        png = os.path.join(tmp, f"favicon-{size}.png")
        icon(svg, png, size)
        with open(png, "rb") as f:
            images.append((size, f.read()))
        os.remove(png)
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    with open(out, "wb") as f:
        f.write(head + entries + blobs)


def compress(path):
    with open(path, "rb") as f:
        data = f.read()
    gz = gzip.compress(data, compresslevel=9, mtime=0)
    for suffix in (".gz", ".br"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    if len(gz) < len(data) * 0.95:
        with open(path + ".gz", "wb") as f:
            f.write(gz)
        if shutil.which("brotli"):
            subprocess.run(["brotli", "-q", "11", "-f", "-o", path + ".br", path], check=True)


def main():
    src, out = sys.argv[1], sys.argv[2]
    web, svg = os.path.join(src, "web"), os.path.join(src, "dist", "hoprush.svg")
    for name in ("index.html", "manifest.webmanifest"):
        shutil.copyfile(os.path.join(web, name), os.path.join(out, name))
    shutil.copyfile(svg, os.path.join(out, "icon.svg"))
    icon(svg, os.path.join(out, "icon-192.png"), 192)
    icon(svg, os.path.join(out, "icon-512.png"), 512)
    favicon(svg, os.path.join(out, "favicon.ico"), out)

    page = ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest", "icon.svg",
            "icon-192.png", "icon-512.png", "favicon.ico"]
    files = {name: digest(os.path.join(out, name)) for name in page}
    # boot.js carries the sizes for the progress bar; the service worker every file's hash.
    with_build(os.path.join(web, "boot.js"), os.path.join(out, "boot.js"), {"version": "", "files": files})
    files["boot.js"] = digest(os.path.join(out, "boot.js"))
    version = hashlib.sha256("".join(f"{n}:{files[n]['sha256']}\n" for n in sorted(files)).encode()).hexdigest()[:16]
    with_build(os.path.join(web, "sw.js"), os.path.join(out, "sw.js"), {"version": version, "files": files})
    with open(os.path.join(out, "build.json"), "w", encoding="utf-8") as f:
        json.dump({"version": version, "files": files}, f, indent=1, sort_keys=True)

    for name in list(files) + ["sw.js"]:
        if name.endswith(COMPRESSED):
            compress(os.path.join(out, name))


if __name__ == "__main__":
    main()
