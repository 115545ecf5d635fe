#!/usr/bin/python3
"""Scores found beat grids against true ones, one table row a song.
Usage: beat_score.py SET SONG TRUE.beats [FOUND.beats|refused:REASON CPU_SECONDS]...
Each found grid (one per tracker compared) gives: the median tempo, the beats a bar, the share
of true beats with a found beat within 35 ms and the share of true bar starts with a found bar
start within 35 ms; a refused one its reason."""
import bisect
import statistics
import sys

WINDOW = 0.035


def read(path):
    rows = [l.split() for l in open(path) if l.strip() and not l.startswith("#")]
    beats = [float(r[0]) for r in rows]
    bars = [float(r[0]) for r in rows if r[-1] in ("1", "*")]
    return beats, bars


def share(want, have):
    hits = 0
    for t in want:
        i = bisect.bisect_left(have, t)
        hits += any(abs(t - have[j]) <= WINDOW for j in (i - 1, i) if 0 <= j < len(have))
    return 100.0 * hits / max(1, len(want))


def tempo(beats):
    return 60 / statistics.median(b - a for a, b in zip(beats, beats[1:]))


def per_bar(beats, bars):
    at = [i for i, b in enumerate(beats) if b in set(bars)]
    gaps = [j - i for i, j in zip(at, at[1:])]
    return round(statistics.median(gaps)) if gaps else 0


def cell(true_beats, true_bars, found, cpu):
    if found.startswith("refused:"):
        return "refused (%s) | | | | %s" % (found[8:], cpu)
    beats, bars = read(found)
    return "%.1f | %d | %.0f %% | %.0f %% | %s" % (tempo(beats), per_bar(beats, bars),
                                                  share(true_beats, beats), share(true_bars, bars), cpu)


def main():
    group, song, truth = sys.argv[1:4]
    true_beats, true_bars = read(truth)
    cells = [cell(true_beats, true_bars, sys.argv[i], sys.argv[i + 1]) for i in range(4, len(sys.argv), 2)]
    print("| %s | %s | %.1f, %d | %s |" % (group, song, tempo(true_beats), per_bar(true_beats, true_bars),
                                           " | ".join(cells)))


main()
