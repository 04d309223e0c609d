"""How strongly each of some MIDI keys sounds in each second of a WAV file.

Usage: key_energy.py WAV OFFSET_SECONDS SECONDS KEY...
Prints one line per second and key: "SECOND KEY POWER", the power of the key's fundamental over
that second (a Hann-windowed Goertzel filter on the mono signal), relative to the strongest
value printed. Second 0 starts OFFSET_SECONDS into the file.
"""
import math
import struct
import sys
import wave


def mono(path, decimate):
    w = wave.open(path, 'rb')
    channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
    if width != 2:
        sys.exit('16-bit samples expected')
    raw = w.readframes(w.getnframes())
    values = struct.unpack('<%dh' % (len(raw) // 2), raw)
    frames = [sum(values[i:i + channels]) / channels for i in range(0, len(values), channels)]
    out = [sum(frames[i:i + decimate]) / decimate for i in range(0, len(frames) - decimate + 1, decimate)]
    return out, rate / decimate


def goertzel(block, freq, rate):
    n = len(block)
    coeff = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for i, x in enumerate(block):
        x *= 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def main():
    path, offset, seconds = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    keys = [int(k) for k in sys.argv[4:]]
    samples, rate = mono(path, 4)
    rows = []
    for sec in range(seconds):
        start = int((offset + sec) * rate)
        block = samples[start:start + int(rate)]
        if len(block) < 2:
            break
        for k in keys:
            rows.append((sec, k, goertzel(block, 440.0 * 2 ** ((k - 69) / 12.0), rate)))
    top = max([p for _, _, p in rows] + [1e-12])
    for sec, k, p in rows:
        print(sec, k, '%.6f' % (p / top))


main()
