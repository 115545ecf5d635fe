#!/usr/bin/python3
"""Converts the three BeatNet weight files (PyTorch state_dicts saved as zip archives) into one
little-endian file the beat tracker embeds. Reads the archives with zipfile and a small
unpickler that only rebuilds tensors, so torch is not needed.
Usage: convert_beatnet.py OUT.bin MODEL_1.pt MODEL_2.pt MODEL_3.pt

Format ("BBNT", version 1): u32 version, u32 model count, then per model every tensor of
TENSORS below in that order as u32 value count and that many f32 values (row-major, PyTorch's
own layouts), then a u32 FNV-1a hash of every byte before it."""
import collections
import pickle
import struct
import sys
import zipfile

# name, shape: Conv1d(1->2, k10), Linear(262->150), LSTM(150, 150, 2 layers), Linear(150->3)
TENSORS = [
    ("conv1.weight", (2, 1, 10)), ("conv1.bias", (2,)),
    ("linear0.weight", (150, 262)), ("linear0.bias", (150,)),
    ("lstm.weight_ih_l0", (600, 150)), ("lstm.weight_hh_l0", (600, 150)),
    ("lstm.bias_ih_l0", (600,)), ("lstm.bias_hh_l0", (600,)),
    ("lstm.weight_ih_l1", (600, 150)), ("lstm.weight_hh_l1", (600, 150)),
    ("lstm.bias_ih_l1", (600,)), ("lstm.bias_hh_l1", (600,)),
    ("linear.weight", (3, 150)), ("linear.bias", (3,)),
]


class TensorRef:
    def __init__(self, storage, offset, size, stride):
        self.storage, self.offset, self.size, self.stride = storage, offset, tuple(size), tuple(stride)


class StateDictReader(pickle.Unpickler):
    """Rebuilds only what a float32 state_dict holds; any other class is refused."""

    def find_class(self, module, name):
        if (module, name) == ("torch._utils", "_rebuild_tensor_v2"):
            return lambda storage, offset, size, stride, *rest: TensorRef(storage, offset, size, stride)
        if (module, name) == ("collections", "OrderedDict"):
            return collections.OrderedDict
        if (module, name) == ("torch", "FloatStorage"):
            return "float32"
        raise pickle.UnpicklingError(f"unexpected {module}.{name} in the weights")

    def persistent_load(self, pid):
        kind, dtype, key, _location, numel = pid
        if kind != "storage" or dtype != "float32":
            raise pickle.UnpicklingError(f"unexpected storage {pid}")
        return key, numel


def read_state_dict(path):
    with zipfile.ZipFile(path) as z:
        prefix = z.namelist()[0].split("/")[0]
        refs = StateDictReader(z.open(f"{prefix}/data.pkl")).load()
        blobs = {key: z.read(f"{prefix}/data/{key}") for key, _ in (r.storage for r in refs.values())}
    tensors = {}
    for name, ref in refs.items():
        key, numel = ref.storage
        values = struct.unpack(f"<{numel}f", blobs[key])
        count = 1
        for d in ref.size:
            count *= d
        expected = [1] * len(ref.size)
        for i in range(len(ref.size) - 2, -1, -1):
            expected[i] = expected[i + 1] * ref.size[i + 1]
        if tuple(expected) != ref.stride:
            sys.exit(f"convert_beatnet: {name} in {path} is not contiguous")
        tensors[name] = (ref.size, values[ref.offset:ref.offset + count])
    return tensors


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out = bytearray(b"BBNT" + struct.pack("<II", 1, 3))
    for path in sys.argv[2:]:
        tensors = read_state_dict(path)
        for name, shape in TENSORS:
            if name not in tensors or tensors[name][0] != shape:
                sys.exit(f"convert_beatnet: {path} has no {name} of shape {shape}")
            values = tensors[name][1]
            out += struct.pack(f"<I{len(values)}f", len(values), *values)
    out += struct.pack("<I", fnv1a(out))
    with open(sys.argv[1], "wb") as f:
        f.write(out)


main()
