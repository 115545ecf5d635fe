#!/usr/bin/python3
"""Plain numpy reference for the beat net's front end: the log-filterbank spectrogram with its
positive differences (272 values a frame, 50 frames a second) and the conv + LSTM forward pass
of each model in host/render/beat/models/beatnet.bin. The C++ port is checked against it.
Usage: beatnet_reference.py WEIGHTS.bin SAMPLES.f32|test-signal > activations.txt
SAMPLES.f32: mono float32 little-endian at 22,050 Hz; test-signal: the four seconds that
tests/render_beatnet_test.cpp makes (tests/beat/beatnet_reference.txt is this script's output
for it). Prints per frame the mean over the three
models of (beat, downbeat) and every 10th feature of the first frames."""
import struct
import sys

import numpy as np

RATE, FRAME, HOP = 22050, 1411, 441
TENSOR_SHAPES = [(2, 1, 10), (2,), (150, 262), (150,), (600, 150), (600, 150), (600,), (600,),
                 (600, 150), (600, 150), (600,), (600,), (3, 150), (3,)]


def log_bands(bin_hz, per_octave=24, fmin=30.0, fmax=17000.0, fref=440.0):
    left = np.floor(np.log2(fmin / fref) * per_octave)
    right = np.ceil(np.log2(fmax / fref) * per_octave)
    f = fref * 2.0 ** (np.arange(left, right) / per_octave)
    f = f[np.searchsorted(f, fmin):]
    f = f[:np.searchsorted(f, fmax, "right")]
    idx = np.clip(bin_hz.searchsorted(f), 1, len(bin_hz) - 1)
    idx = idx - (f - bin_hz[idx - 1] < bin_hz[idx] - f)
    idx = np.unique(idx)
    bank = np.zeros((len(bin_hz), len(idx) - 2), np.float32)
    for b in range(len(idx) - 2):
        start, centre, stop = idx[b:b + 3]
        if stop - start < 2:
            centre, stop = start, start + 1
        tri = np.zeros(stop - start)
        tri[:centre - start] = np.linspace(0, 1, centre - start, endpoint=False)
        tri[centre - start:] = np.linspace(1, 0, stop - centre, endpoint=False)
        bank[start:stop, b] = tri / tri.sum()
    return bank


def features(x):
    frames = (len(x) + HOP - 1) // HOP
    padded = np.concatenate([np.zeros(FRAME // 2, np.float32), x, np.zeros(FRAME, np.float32)])
    window = np.hanning(FRAME).astype(np.float32)
    bins = FRAME // 2
    bank = log_bands(np.arange(bins) * RATE / (2.0 * bins))
    spec = np.empty((frames, bank.shape[1]), np.float32)
    for i in range(frames):
        seg = padded[i * HOP:i * HOP + FRAME] * window
        mag = np.abs(np.fft.fft(seg.astype(np.float64), FRAME)[:bins]).astype(np.float32)
        spec[i] = np.log10(mag @ bank + 1.0)
    diff = np.zeros_like(spec)
    diff[1:] = np.maximum(spec[1:] - spec[:-1], 0)
    return np.hstack([spec, diff])


def read_models(path):
    data = open(path, "rb").read()
    assert data[:4] == b"BBNT"
    pos, models = 12, []
    for _ in range(struct.unpack_from("<I", data, 8)[0]):
        t = []
        for shape in TENSOR_SHAPES:
            n = struct.unpack_from("<I", data, pos)[0]
            t.append(np.frombuffer(data, "<f4", n, pos + 4).reshape(shape).astype(np.float64))
            pos += 4 + 4 * n
        models.append(t)
    return models


def sigmoid(v):
    return 1 / (1 + np.exp(-v))


def activations(feats, t):
    cw, cb, w0, b0 = t[0], t[1], t[2], t[3]
    n = feats.shape[0]
    conv = np.stack([np.stack([np.convolve(f, cw[c, 0][::-1], "valid") + cb[c] for c in range(2)])
                     for f in feats.astype(np.float64)])
    conv = np.maximum(conv, 0)
    pooled = np.maximum(conv[:, :, 0:262:2], conv[:, :, 1:262:2])  # (n, 2, 131)
    x = pooled.reshape(n, 262) @ w0.T + b0
    for layer in range(2):
        wih, whh, bih, bhh = t[4 + 4 * layer:8 + 4 * layer]
        h, c, out = np.zeros(150), np.zeros(150), np.empty((n, 150))
        for i in range(n):
            g = wih @ x[i] + bih + whh @ h + bhh
            ig, fg, cg, og = sigmoid(g[:150]), sigmoid(g[150:300]), np.tanh(g[300:450]), sigmoid(g[450:])
            c = fg * c + ig * cg
            h = og * np.tanh(c)
            out[i] = h
        x = out
    logits = x @ t[12].T + t[13]
    e = np.exp(logits - logits.max(axis=1, keepdims=True))
    return e / e.sum(axis=1, keepdims=True)


def test_signal():
    """A hum under clicks at 120 bpm, the first of each four louder: the net's test input."""
    n = np.arange(4 * RATE)
    t = n / RATE
    hum = 0.3 * np.sin(2 * np.pi * 220 * t) * (0.5 + 0.5 * np.cos(2 * np.pi * 2 * t))
    since = (n % (RATE // 2)) / RATE
    loud = np.where((n // (RATE // 2)) % 4 == 0, 0.8, 0.5)
    click = loud * np.exp(-40 * since) * np.sin(2 * np.pi * 1000 * t)
    return (hum + click).astype(np.float32)


def main():
    models = read_models(sys.argv[1])
    x = test_signal() if sys.argv[2] == "test-signal" else np.fromfile(sys.argv[2], "<f4")
    feats = features(x)
    act = sum(activations(feats, m) for m in models) / len(models)
    print(f"# frames {feats.shape[0]} features {feats.shape[1]}")
    for i in range(min(5, feats.shape[0])):
        print("f", i, " ".join(f"{v:.6f}" for v in feats[i, ::10]))
    for i in range(feats.shape[0]):
        print("a", i, f"{act[i, 0]:.6f} {act[i, 1]:.6f}")


main()
