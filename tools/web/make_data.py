#!/usr/bin/env python3
"""Data packages of a web demo: a folder of files as one NAME.data blob with a NAME.json index
(what the page writes into the program's files), and the shared fonts cut to the characters the
page can show.

  make_data.py card OUT_BASE DIR
      every file below DIR (the SD card), at its path below DIR
  make_data.py fonts OUT_BASE --scan FILE... [--ranges U+20-7E,...|all] NAME=FONT...
      each FONT as fonts/NAME.ttf, cut to the ranges, ASCII and every character written in UTF-8
      in the scanned files (the program's module holds its texts, a card's overlay files their
      names); "all" keeps the whole fonts

  make_data.py empty-frame OUT.png
      a transparent 448 x 720 frame (vireo-compose turns it into the bare game picture)

A font the subsetter cannot read is packed whole. The index lists files in the blob's order:
{"files": [{"path": "switch/.overlays/demo.ovl", "offset": 0, "size": 4096}, ...]}.
"""
import io
import json
import os
import re
import struct
import sys
import zlib

# Latin, the punctuation and symbols up to the arrows and shapes the toolkit draws (bar icons).
DEFAULT_RANGES = "U+20-7E,U+A0-17F,U+2000-2BFF"
UTF8_MULTIBYTE = re.compile(rb"[\xc2-\xdf][\x80-\xbf]|[\xe0-\xef][\x80-\xbf]{2}|[\xf0-\xf4][\x80-\xbf]{3}")


def parse_ranges(text):
    points = set()
    for part in filter(None, (p.strip() for p in text.split(","))):
        m = re.fullmatch(r"U\+([0-9A-Fa-f]{1,6})(?:-([0-9A-Fa-f]{1,6}))?", part)
        if not m:
            sys.exit(f"make_data.py: '{part}' is not a range like U+20-7E or U+4E00")
        lo = int(m.group(1), 16)
        hi = int(m.group(2), 16) if m.group(2) else lo
        points.update(range(lo, hi + 1))
    return points


def scanned_characters(paths):
    points = set()
    for path in paths:
        if os.path.isdir(path):
            files = [os.path.join(d, f) for d, _, fs in os.walk(path) for f in fs]
        else:
            files = [path]
        for f in files:
            with open(f, "rb") as fh:
                data = fh.read()
            for m in UTF8_MULTIBYTE.finditer(data):
                try:
                    points.add(ord(m.group().decode("utf-8")))
                except UnicodeDecodeError:
                    pass
    return points


def subset_font(path, points):
    import logging
    from fontTools import subset  # python3-fonttools
    logging.getLogger("fontTools").setLevel(logging.ERROR)  # notes on the fonts' old time stamps
    options = subset.Options()
    options.notdef_outline = True  # a missing character draws the same box as with the whole font
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.hinting = False  # stb_truetype ignores hints
    options.glyph_names = False
    options.font_number = 0  # the first font of a collection, as the console reads it
    font = subset.load_font(path, options, dontLoadGlyphNames=True)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(points))
    subsetter.subset(font)
    out = io.BytesIO()
    subset.save_font(font, out, options)
    return out.getvalue()


def write_package(base, entries):
    index, offset = [], 0
    with open(base + ".data.tmp", "wb") as blob:
        for path, data in entries:
            blob.write(data)
            index.append({"path": path, "offset": offset, "size": len(data)})
            offset += len(data)
    with open(base + ".json.tmp", "w") as fh:
        json.dump({"files": index}, fh, indent=0, ensure_ascii=False)
    os.replace(base + ".data.tmp", base + ".data")
    os.replace(base + ".json.tmp", base + ".json")


def write_empty_frame(path, width=448, height=720):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(width * 4) for _ in range(height))
    with open(path, "wb") as fh:
        fh.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                 chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) == 2 and argv[0] == "empty-frame":
        write_empty_frame(argv[1])
        return
    if len(argv) < 3 or argv[0] not in ("card", "fonts"):
        sys.exit(__doc__)
    kind, base, rest = argv[0], argv[1], argv[2:]
    entries = []
    if kind == "card":
        root = rest[0]
        for d, dirs, files in os.walk(root):
            dirs.sort()
            for f in sorted(files):
                full = os.path.join(d, f)
                with open(full, "rb") as fh:
                    entries.append((os.path.relpath(full, root).replace(os.sep, "/"), fh.read()))
    else:
        scan, ranges, fonts = [], DEFAULT_RANGES, []
        i = 0
        while i < len(rest):
            if rest[i] == "--scan":
                i += 1
                while i < len(rest) and not rest[i].startswith("--") and "=" not in rest[i]:
                    scan.append(rest[i])
                    i += 1
                continue
            if rest[i] == "--ranges":
                ranges = rest[i + 1]
                i += 2
                continue
            fonts.append(rest[i].split("=", 1))
            i += 1
        points = None if ranges == "all" else parse_ranges(ranges) | set(range(0x20, 0x7F)) | scanned_characters(scan)
        for name, path in fonts:
            with open(path, "rb") as fh:
                data = fh.read()
            if points is not None:
                try:
                    data = subset_font(path, points)
                except Exception as e:  # noqa: BLE001 - the whole font still draws every glyph
                    print(f"make_data.py: {path} packed whole: {e}", file=sys.stderr)
            entries.append((f"{name}.ttf", data))
    write_package(base, entries)


if __name__ == "__main__":
    main(sys.argv[1:])
