#!/usr/bin/env python3
"""Writes hand-made seed inputs for plugmain_fuzz into fuzz/corpus/plugmain.

The fuzzer decodes its input with FuzzedDataProvider: numbers are taken from the
end of the input, byte strings from the front. Seed builds both halves so each
seed is a readable list of host calls: long and cut texts, 8K and absurd
viewports, odd beat info and frames on every input texture, which random
mutation alone reaches only slowly.

Parameter indices and option values come from the built plug-in, as a host sees them
(`blazonet-host PLUGIN --list`), so the seeds follow its parameter table.

usage: make_seeds.py [OUT_DIR] [--host build/blazonet-host] [--plugin build/Blazonet.so]
"""
import argparse
import pathlib
import struct
import subprocess

OPS = {"set": 0, "read": 1, "display": 2, "beat": 3, "time": 4, "resize": 5, "frame": 6, "any": 7}
SIZES = [0, 1, 2, 3, 7, 33, 1080, 1920, 4097, 4320, 7680, 16384, 65536, 0x7FFFFFFF, 0x80000000,
         0xFFFFFFFF]


class HostTable:
    """The plug-in's parameters by name: host index and option element values."""

    def __init__(self, host, plugin):
        run = subprocess.run([host, plugin, "--list"], capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit(f"make_seeds: {host} {plugin} --list failed: {run.stderr.strip()}")
        listing = run.stdout
        self.index, self.options = {}, {}
        for line in listing.splitlines():
            index, name, _kind, _default, *options = line.split("\t")
            self.index[name] = int(index)
            self.options[name] = dict(
                (option.rsplit("=", 1)[0], float(option.rsplit("=", 1)[1])) for option in options)
        if not self.index:
            raise SystemExit(f"make_seeds: {host} {plugin} --list printed no parameters")

    def option(self, parameter, name):
        return self.options[parameter][name]


class Seed:
    def __init__(self, table):
        self.table = table
        self.front = bytearray()
        self.back = []  # bytes in the order the decoder takes them from the end

    def number(self, value, nbytes):
        self.back += [(value >> (8 * (nbytes - 1 - i))) & 0xFF for i in range(nbytes)]

    def byte(self, value):
        self.number(value, 1)

    def float_bits(self, value):
        self.byte(0)  # not from the table of special values
        self.number(struct.unpack("<I", struct.pack("<f", value))[0], 4)

    def size(self, value):
        self.byte(1)  # from the table
        self.byte(SIZES.index(value))

    def op(self, name):
        self.byte(OPS[name])

    def set_float(self, parameter, value):
        self.op("set")
        self.byte(self.table.index[parameter])
        self.float_bits(value)

    def set_option(self, parameter, name):
        self.set_float(parameter, self.table.option(parameter, name))

    def set_text(self, text):
        self.op("set")
        self.byte(self.table.index["Words"])
        self.byte(0xFF)  # a text, not null
        self.number(len(text), 2)
        self.front += text

    def beat(self, bpm, phase):
        self.op("beat")
        self.byte(0xFF)  # with a record
        self.float_bits(bpm)
        self.float_bits(phase)

    def resize(self, width, height):
        self.op("resize")
        self.byte(0xFF)
        self.size(width)
        self.size(height)
        self.byte(0)  # x and y stay 0

    def frame(self, texture, change=0):
        """change: 0 as made, 1 no hardware size, 2 odd hardware size, 3 odd used size, 4 no texture."""
        self.op("frame")
        for _ in range(3):
            self.byte(texture)
            self.byte(change)
            if change in (2, 3):
                self.size(4097)
                self.size(1)
        self.byte(7)  # one input

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def seeds(table):
    long_text = Seed(table)
    long_text.set_text(("|".join(["LYRIC", "WORDS", "ON", "THE", "BEAT"]) * 220)[:5000].encode())
    long_text.frame(4)
    long_text.frame(4)
    yield "long-text", long_text

    cut = Seed(table)  # a four-byte character straddles the 4096-byte cut
    cut.set_text(b"A" * 4094 + "\U0001F600".encode() + b"|END" * 200)
    cut.frame(2)
    yield "text-cut-in-a-character", cut

    hostile = Seed(table)
    hostile.set_text(b"\xff\xfe\xc3|\xe2\x82|" + bytes(range(1, 256)) * 3)
    hostile.frame(0)
    yield "hostile-bytes", hostile

    big = Seed(table)
    big.resize(7680, 4320)
    big.frame(1)
    big.resize(0, 0)
    big.frame(2)
    big.resize(0xFFFFFFFF, 3)
    big.frame(3)
    yield "viewports", big

    beat = Seed(table)
    beat.beat(float("nan"), float("inf"))
    beat.frame(4)
    beat.beat(-120.0, 3.0e38)
    beat.frame(4)
    beat.beat(1e-45, -0.25)
    beat.frame(4)
    yield "beat-info", beat

    every = Seed(table)
    for texture in range(5):
        for change in range(5):
            every.frame(texture, change)
    yield "every-input", every

    looks = Seed(table)
    for look in table.options["Look"]:
        looks.set_option("Look", look)
        looks.frame(4)
    yield "every-look", looks

    # The person key: its programs and net are made on first use, on every input texture,
    # away to another key and back, at odd viewports and with a threshold at its ends.
    person = Seed(table)
    person.set_option("Subject Key", "Person (AI)")
    for texture in range(5):
        person.frame(texture)
    person.set_option("Subject Key", "Whole Picture")
    person.frame(1)
    person.set_option("Subject Key", "Person (AI)")
    person.set_float("Key Threshold", 1.0)
    person.set_float("Key Softness", 0.0)
    person.frame(2, 2)
    person.resize(1, 1)
    person.frame(3)
    person.resize(1920, 1080)
    person.frame(4, 3)
    yield "person-key", person

    # The key following people: long enough runs for a sweep of tiles, its read-back and the
    # crops of whoever it finds, at the host's 4:3, then tall and very wide frames (the tracker
    # starts over on each shape), switched away and back with read-backs in flight, and on the
    # padded input.
    stage = Seed(table)
    stage.set_option("Subject Key", "Person (AI)")
    for _ in range(60):
        stage.frame(4)
    stage.resize(33, 1080)
    for _ in range(24):
        stage.frame(4)
    stage.resize(1920, 33)
    for _ in range(24):
        stage.frame(2, 3)
    stage.set_option("Subject Key", "Whole Picture")
    stage.frame(4)
    stage.set_option("Subject Key", "Person (AI)")
    for _ in range(12):
        stage.frame(2)
    yield "stage-key", stage


def main():
    parser = argparse.ArgumentParser(description="Writes the plugmain_fuzz seeds.")
    parser.add_argument("out", nargs="?", default="fuzz/corpus/plugmain")
    parser.add_argument("--host", default="build/blazonet-host")
    parser.add_argument("--plugin", default="build/Blazonet.so")
    args = parser.parse_args()
    table = HostTable(args.host, args.plugin)
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for name, seed in seeds(table):
        (out / ("seed-" + name)).write_bytes(seed.data())


if __name__ == "__main__":
    main()
