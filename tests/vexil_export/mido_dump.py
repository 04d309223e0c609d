"""Independent reading of exported Standard MIDI Files with mido.

For each file named on the command line prints one line per event, times in ticks:
  file PATH
  format F TRACKS DIVISION
  on CH TICK KEY VELOCITY      note-on with velocity above 0
  off CH TICK KEY              note-off, or note-on with velocity 0
  cc CH TICK CONTROLLER VALUE
  program CH TICK PROGRAM
  poly CH TICK KEY VALUE       polyphonic pressure
  pressure CH TICK VALUE       channel pressure
  bend CH TICK VALUE           pitch bend, 0-16383 (8192 = centre)
  tempo TICK BPM               rounded beats per minute
  ts TICK NUMERATOR DENOMINATOR
  key TICK NAME
  sysex TICK HEX
  name TICK TEXT
  end TICK                     the end of track
or "error TEXT" when mido refuses the file.
"""
import sys

import mido


def main():
    for path in sys.argv[1:]:
        print("file", path)
        try:
            mid = mido.MidiFile(path)
        except Exception as e:
            print("error", type(e).__name__, e)
            continue
        print("format", mid.type, len(mid.tracks), mid.ticks_per_beat)
        for track in mid.tracks:
            tick = 0
            for m in track:
                tick += m.time
                if m.type == "note_on" and m.velocity > 0:
                    print("on", m.channel, tick, m.note, m.velocity)
                elif m.type in ("note_on", "note_off"):
                    print("off", m.channel, tick, m.note)
                elif m.type == "control_change":
                    print("cc", m.channel, tick, m.control, m.value)
                elif m.type == "program_change":
                    print("program", m.channel, tick, m.program)
                elif m.type == "polytouch":
                    print("poly", m.channel, tick, m.note, m.value)
                elif m.type == "aftertouch":
                    print("pressure", m.channel, tick, m.value)
                elif m.type == "pitchwheel":
                    print("bend", m.channel, tick, m.pitch + 8192)
                elif m.type == "set_tempo":
                    print("tempo", tick, round(mido.tempo2bpm(m.tempo)))
                elif m.type == "time_signature":
                    print("ts", tick, m.numerator, m.denominator)
                elif m.type == "key_signature":
                    print("key", tick, m.key)
                elif m.type == "sysex":
                    print("sysex", tick, bytes(m.data).hex())
                elif m.type == "track_name":
                    print("name", tick, m.name)
                elif m.type == "end_of_track":
                    print("end", tick)


if __name__ == "__main__":
    main()
