#!/usr/bin/env python3
"""Writes the invitation's ring: two seconds of 16-bit mono PCM at 22050 Hz,
two bursts of a trill that alternates 600 and 800 Hz every 25 ms, each
0.4 s long with a 0.2 s pause between them, then a second of silence, so
that the sound played over and over rings like a telephone.

    make_ringing.py OUT.wav [OUT.wav ...]
"""
import math
import struct
import sys

RATE = 22050
TONES = (600.0, 800.0)
SWITCH = 0.025    # seconds of each tone of the trill
FADE = 0.005      # seconds of fade at each end of a burst: no click
AMPLITUDE = 0.5   # of full scale
# (start, length) of each burst, in seconds, and the whole length.
BURSTS = ((0.0, 0.4), (0.6, 0.4))
LENGTH = 2.0


def samples():
    phase = 0.0
    out = []
    for n in range(int(LENGTH * RATE)):
        t = n / RATE
        value = 0.0
        for start, length in BURSTS:
            if start <= t < start + length:
                into = t - start
                tone = TONES[int(into / SWITCH) % 2]
                # The phase runs on across a change of tone.
                phase += 2 * math.pi * tone / RATE
                envelope = min(1.0, into / FADE, (length - into) / FADE)
                value = AMPLITUDE * envelope * math.sin(phase)
        out.append(int(round(value * 32767)))
    return out


def wav(data):
    body = struct.pack('<%dh' % len(data), *data)
    header = b'RIFF' + struct.pack('<I', 36 + len(body)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b'data' + struct.pack('<I', len(body))
    return header + body


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sound = wav(samples())
    for path in sys.argv[1:]:
        with open(path, 'wb') as out:
            out.write(sound)


if __name__ == '__main__':
    main()
