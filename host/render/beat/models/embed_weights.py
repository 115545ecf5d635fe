#!/usr/bin/env python3
"""Turns the beat-net weight file (beatnet.bin) into a C++ source that defines the byte array
blazonet::beat::modeldata::kBeatNet and its size kBeatNetSize, at build time."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "cmake"))
from bytes_literal import bytes_literal  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--in", dest="source", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        with open(args.source, "rb") as f:
            data = f.read()
    except OSError as e:
        sys.exit(f"embed_weights: {e}")
    if data[:4] != b"BBNT":
        sys.exit(f"embed_weights: {args.source} is not a beat-net weight file")
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(f"""// Generated at build time from {os.path.basename(args.source)}; do not edit.
#include <cstddef>

namespace blazonet::beat::modeldata {{
extern const unsigned char kBeatNet[];
extern const std::size_t kBeatNetSize;
const unsigned char kBeatNet[{len(data) + 1}] =
{bytes_literal(data)};
const std::size_t kBeatNetSize = {len(data)}u;
}} // namespace blazonet::beat::modeldata
""")
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
