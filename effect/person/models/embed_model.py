#!/usr/bin/env python3
"""Turns one model file (.bnnet) into a C++ source that defines the byte array
blazonet::person::modeldata::<symbol> and its size <symbol>Size. Runs at build time, also for
cross-builds: the bytes become a string literal, no assembler or linker tricks."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "cmake"))
from bytes_literal import bytes_literal  # noqa: E402

MAGIC = b"BNET"


def render(symbol, name, data):
    return f"""// Generated at build time from {name}; do not edit.
#include <cstddef>

namespace blazonet::person::modeldata {{
extern const unsigned char {symbol}[];
extern const std::size_t {symbol}Size;
const unsigned char {symbol}[{len(data) + 1}] =
{bytes_literal(data)};
const std::size_t {symbol}Size = {len(data)}u;
}} // namespace blazonet::person::modeldata
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--symbol", required=True, help="C++ name of the array, e.g. kPersonLandscape")
    parser.add_argument("--in", dest="source", required=True, help="model file to embed")
    parser.add_argument("--out", required=True, help="C++ source to write")
    args = parser.parse_args()
    try:
        with open(args.source, "rb") as f:
            data = f.read()
    except OSError as e:
        sys.exit(f"embed_model: {e}")
    if data[:4] != MAGIC:
        sys.exit(f"embed_model: {args.source} is not a model file (run scripts/models.sh)")
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(render(args.symbol, os.path.basename(args.source), data))
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
