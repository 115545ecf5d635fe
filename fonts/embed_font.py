#!/usr/bin/env python3
"""Turns one generated font (<Identifier>.json + <Identifier>.png) into a C++ source that
defines the constant record fx::fontdata::<Identifier> with its atlas, glyph and kerning
tables. Runs at build time; checks the data's shape and stops with a message if it is off."""
import argparse
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
from bytes_literal import bytes_literal  # noqa: E402

GLYPH_FIELDS = 10  # codepoint, advance, plane l b r t, atlas l b r t
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class DataError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise DataError(message)


def number(value, what):
    require(isinstance(value, (int, float)) and not isinstance(value, bool), f"{what} is not a number")
    require(math.isfinite(value), f"{what} is not finite")
    return value


def float_literal(value, what):
    return repr(float(number(value, what))) + "f"


def int_literal(value, what, lowest=-(2**31), highest=2**31 - 1):
    number(value, what)
    require(float(value).is_integer(), f"{what} is not a whole number: {value}")
    require(lowest <= int(value) <= highest, f"{what} is out of range: {value}")
    return str(int(value))


def png_size(png):
    """Width and height from the IHDR chunk; insists on 8-bit RGBA."""
    require(len(png) >= 33 and png[:8] == PNG_SIGNATURE and png[12:16] == b"IHDR", "atlas is not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
    require(depth == 8 and colour == 6, f"atlas is not 8-bit RGBA (depth {depth}, colour type {colour})")
    return width, height


def glyph_row(row, index):
    what = f"glyph {index}"
    require(isinstance(row, list) and len(row) == GLYPH_FIELDS, f"{what} does not have {GLYPH_FIELDS} fields")
    cp = int_literal(row[0], f"{what} code point", 0, 0x10FFFF) + "u"
    floats = [float_literal(v, f"{what} field {i + 1}") for i, v in enumerate(row[1:6], start=1)]
    ints = [int_literal(v, f"{what} field {i}") for i, v in enumerate(row[6:10], start=6)]
    return "{" + ", ".join([cp] + floats + ints) + "}"


def kerning_row(row, index):
    what = f"kerning pair {index}"
    require(isinstance(row, list) and len(row) == 3, f"{what} does not have 3 fields")
    first = int_literal(row[0], f"{what} first", 0, 0x10FFFF)
    second = int_literal(row[1], f"{what} second", 0, 0x10FFFF)
    return "{" + f"{first}u, {second}u, {float_literal(row[2], what + ' adjustment')}" + "}"


def table(type_name, symbol, rows):
    """A constant array, or a null pointer constant when there are no rows."""
    if not rows:
        return f"constexpr const fx::{type_name}* {symbol} = nullptr;\n"
    body = ",\n".join("    " + r for r in rows)
    return f"const fx::{type_name} {symbol}[] = {{\n{body},\n}};\n"


def field(obj, key, what):
    require(isinstance(obj, dict) and key in obj, f"{what} has no '{key}'")
    return obj[key]


def render(identifier, font, png):
    require(field(font, "name", "font") == identifier,
            f"name '{font.get('name')}' does not match the file name '{identifier}'")
    atlas = field(font, "atlas", "font")
    metrics = field(font, "metrics", "font")
    width = int(int_literal(field(atlas, "width", "atlas"), "atlas width", 1))
    height = int(int_literal(field(atlas, "height", "atlas"), "atlas height", 1))
    require(field(atlas, "yOrigin", "atlas") == "bottom", "atlas y coordinates must count from the bottom")
    require(png_size(png) == (width, height),
            f"PNG is {png_size(png)[0]} x {png_size(png)[1]}, the description says {width} x {height}")
    glyphs = field(font, "glyphs", "font")
    kerning = field(font, "kerning", "font")
    require(isinstance(glyphs, list) and glyphs, "glyph table is empty")
    require(isinstance(kerning, list), "kerning is not a list")
    glyph_rows = [glyph_row(r, i) for i, r in enumerate(glyphs)]
    kerning_rows = [kerning_row(r, i) for i, r in enumerate(kerning)]
    metric = {k: float_literal(field(metrics, k, "metrics"), k) for k in ("ascender", "descender", "lineHeight", "capHeight")}
    return f"""// Generated at build time from {identifier}.json and {identifier}.png; do not edit.
#include "fx/text/EmbeddedFont.h"

namespace {{

const unsigned char kPng[{len(png) + 1}] =
{bytes_literal(png)};

{table("EmbeddedGlyph", "kGlyphs", glyph_rows)}
{table("KerningPair", "kKerning", kerning_rows)}
}} // namespace

namespace fx::fontdata {{
extern const EmbeddedFont {identifier};
const EmbeddedFont {identifier} = {{
    "{identifier}", kPng, {len(png)}u, {width}, {height},
    {float_literal(field(atlas, "distanceRange", "atlas"), "distance range")},
    kGlyphs, {len(glyph_rows)}, kKerning, {len(kerning_rows)},
    {metric["ascender"]}, {metric["descender"]}, {metric["lineHeight"]}, {metric["capHeight"]},
}};
}} // namespace fx::fontdata
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--id", required=True, help="font identifier, e.g. Anton")
    parser.add_argument("--dir", required=True, help="directory holding <id>.json and <id>.png")
    parser.add_argument("--out", required=True, help="C++ source to write")
    args = parser.parse_args()
    json_path = os.path.join(args.dir, args.id + ".json")
    try:
        with open(json_path, encoding="utf-8") as f:
            font = json.load(f)
        with open(os.path.join(args.dir, args.id + ".png"), "rb") as f:
            png = f.read()
        source = render(args.id, font, png)
    except (OSError, ValueError, DataError) as e:
        sys.exit(f"embed_font: {json_path}: {e}")
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(source)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
