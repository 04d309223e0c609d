"""Independent reading of Standard MIDI Files with mido, for the import comparison.

For each file named on the command line prints:
  file PATH
  division N | error TEXT
  on CHANNEL TICK KEY          every note-on with velocity above 0 (channel 0-15)
  ts TICK NUMERATOR DENOMINATOR
  end TICK                     the time of the last event of any track
"""
import sys

import mido


def main():
    for path in sys.argv[1:]:
        print("file", path)
        try:
            mid = mido.MidiFile(path)
        except Exception as e:  # malformed fixtures
            print("error", type(e).__name__)
            continue
        print("division", mid.ticks_per_beat)
        end = 0
        for track in mid.tracks:
            tick = 0
            for msg in track:
                tick += msg.time
                if msg.type == "note_on" and msg.velocity > 0:
                    print("on", msg.channel, tick, msg.note)
                elif msg.type == "time_signature":
                    print("ts", tick, msg.numerator, msg.denominator)
            end = max(end, tick)
        print("end", end)


main()
