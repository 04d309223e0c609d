"""Compares the note-ons of `mdftool perform` with what mido reads from the source file.

Usage: compare_with_mido.py SOURCE.mid PERFORM.txt TOLERANCE_TICKS
Note-ons of one key on one channel that sound while the key already sounds are counted once on
both sides (the performance merges them). Prints the worst onset difference in ticks of 96 per
quarter and exits 1 when an onset is off by more than the tolerance, or when more than 1 % of
the note-ons differ in count (quantisation may join or part notes that overlap by a few ticks).
"""
import collections
import sys

import mido


def source_onsets(path):
    mid = mido.MidiFile(path)
    # Notes as intervals: each note-off closes the earliest open note-on of its key.
    open_ons = collections.defaultdict(collections.deque)
    intervals = collections.defaultdict(list)
    for track in mid.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == 'note_on' and m.velocity > 0:
                open_ons[(m.channel, m.note)].append(t)
            elif m.type == 'note_off' or (m.type == 'note_on' and m.velocity == 0):
                if open_ons[(m.channel, m.note)]:
                    start = open_ons[(m.channel, m.note)].popleft()
                    intervals[(m.channel, m.note)].append((start, t))
    for k, starts in open_ons.items():
        intervals[k].extend((s, s) for s in starts)
    # A note that starts while another of its key still sounds joins it.
    onsets = collections.defaultdict(list)
    for k, notes in intervals.items():
        end = -1
        for start, stop in sorted(notes):
            if start < end:
                end = max(end, stop)
                continue
            onsets[k].append(start * 96 / mid.ticks_per_beat)
            end = stop
    return onsets


def performed_onsets(path):
    onsets = collections.defaultdict(list)
    for line in open(path):
        f = line.split()
        if f[0] == 'note' and f[2][0] == '9':
            onsets[(int(f[2][1], 16), int(f[3], 16))].append(int(f[1]))
    return onsets


def main():
    src, perf, tolerance = source_onsets(sys.argv[1]), performed_onsets(sys.argv[2]), float(sys.argv[3])
    worst, bad, differing = 0.0, [], 0
    total = sum(len(v) for v in src.values())
    for k in sorted(set(src) | set(perf)):
        a, b = sorted(src[k]), sorted(perf[k])
        if len(a) != len(b):
            differing += abs(len(a) - len(b))
            bad.append('channel %d key %d: %d note-ons in the source, %d performed' % (k[0], k[1], len(a), len(b)))
            continue
        for x, y in zip(a, b):
            worst = max(worst, abs(x - y))
    print('worst', worst)
    for line in bad:
        print(line)
    sys.exit(1 if differing * 100 > total or worst > tolerance else 0)


main()
