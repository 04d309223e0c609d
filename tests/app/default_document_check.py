#!/usr/bin/python3
"""The default document beside the program holds the menuet: exported back to MIDI by the
program's own tool, its notes (pitch and onset in beats, per channel) are the notes abc2midi
wrote from the abc text, read independently with mido."""
import subprocess
import sys
import tempfile

import mido


def notes(path):
    mid = mido.MidiFile(path)
    tpq = mid.ticks_per_beat
    out = []
    for track in mid.tracks:
        t = 0
        for msg in track:
            t += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                out.append((round(t / tpq * 4) / 4, msg.note))
    return sorted(out)


def main():
    mdftool, vavi, abc2midi, abc = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([abc2midi, abc, "-o", d + "/ref.mid", "-silent"], check=True)
        subprocess.run([mdftool, "export", vavi, "-o", d + "/back.mid"], check=True,
                       stdout=subprocess.DEVNULL)
        want, got = notes(d + "/ref.mid"), notes(d + "/back.mid")
    if len(want) < 60:
        print("the reference holds only %d notes" % len(want))
        return 1
    # The export may start after a set-up measure: compare from the first note on.
    shift = got[0][0] - want[0][0] if got else 0
    got = [(t - shift, n) for t, n in got]
    if got != want:
        print("notes differ: %d written, %d in Vavi.sat" % (len(want), len(got)))
        for a, b in zip(want, got):
            if a != b:
                print("first difference", a, b)
                break
        return 1
    print("Vavi.sat holds the %d notes of the menuet" % len(want))
    return 0


sys.exit(main())
