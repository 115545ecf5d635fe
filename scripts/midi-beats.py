#!/usr/bin/python3
"""Prints the beat grid a MIDI score defines, in blazonet-render's --beats form: the time of
every quarter-note beat in seconds (through the score's tempo changes) and its number in the
bar (from the score's time signatures; 4/4 when it has none), up to the last note.
OFFSET (seconds, default 0) moves the whole grid, for a score that sits off its recording.
Usage: midi-beats.py SCORE.mid [OFFSET] > SCORE.beats   (needs Debian's python3-mido)"""
import sys

import mido


def main(path, offset=0.0):
    score = mido.MidiFile(path)
    ppq = score.ticks_per_beat
    tempos, metres, tick, last_note = [(0, 500000)], [(0, 4, 4)], 0, 0
    for message in mido.merge_tracks(score.tracks):
        tick += message.time
        if message.type == "set_tempo":
            tempos.append((tick, message.tempo))
        elif message.type == "time_signature":
            metres.append((tick, message.numerator, message.denominator))
        elif message.type in ("note_on", "note_off"):
            last_note = tick

    def seconds(at):
        total, prev_tick, prev_tempo = 0.0, 0, tempos[0][1]
        for t, tempo in tempos:
            if t > at:
                break
            total += (t - prev_tick) * prev_tempo / ppq / 1e6
            prev_tick, prev_tempo = t, tempo
        return total + (at - prev_tick) * prev_tempo / ppq / 1e6

    def beat_in_bar(at):
        start, numerator, denominator = [m for m in metres if m[0] <= at][-1]
        bar = numerator * ppq * 4 // denominator
        return (at - start) % bar // ppq + 1

    for at in range(0, last_note + 1, ppq):
        print("%.4f %d" % (seconds(at) + offset, beat_in_bar(at)))


main(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 0.0)
