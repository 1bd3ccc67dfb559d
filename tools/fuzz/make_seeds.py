#!/usr/bin/env python3
"""Writes small seed inputs for the fuzz targets: valid and broken saved states, audio files of
every format the analyser reads, and raw sample streams."""
import base64
import math
import os
import struct
import sys
import wave

out = sys.argv[1]


def put(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)


def state_block(xml):
    text = xml.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


ids = {"capo": 3, "gate": -40, "instrument": 2, "midiout": 1, "notation": 1, "refhz": 442,
       "slash": 0, "smooth": 80, "speed": 1, "tuning": 1, "vocab": 2}
full = "".join('<PARAM id="%s" value="%s"/>' % kv for kv in ids.items())
put("state", "valid", state_block('<?xml version="1.0" encoding="UTF-8"?><VELLORAN>%s</VELLORAN>' % full))
put("state", "lower", state_block('<velloran><PARAM id="capo" value="99"/></velloran>'))
put("state", "other-root", state_block('<OTHER><PARAM id="capo" value="4"/></OTHER>'))
put("state", "broken", state_block('<VELLORAN><PARAM id="capo" value='))
put("state", "short", b"VC2!\x05\0\0")
put("state", "doctype", state_block('<!DOCTYPE VELLORAN [<!ENTITY v "4">]><VELLORAN><PARAM id="capo" value="&v;"/></VELLORAN>'))
# Real blocks written by earlier versions (the ones the shell tests load).
saved = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "plugin", "saved-states")
for name in sorted(os.listdir(saved)):
    with open(os.path.join(saved, name), "rb") as f:
        put("state", "saved-" + name, f.read())
# Earlier findings: an int overflow in the framework's number reader on a long exponent, a heap
# over-read in the framework's XML parser at a character reference cut off by a zero byte, a
# processing instruction followed by text inside an element (the parser never returned), and text
# ending inside a multi-byte sequence.
put("state", "found-overread", base64.b64decode(
    "VkMyISskAgA8T2VmaHpIPlNuIyMmI3gAIyNWQyUyIXempqaipqamhaampqampqampqampqampqampqamptued3NsYXNo"
    "pqampqampqampqampqampqampqampqampqZDNMPDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PD"
    "w8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PD"
    "w8PDw8PDw8PDw8PDww=="))
put("state", "found-instruction", state_block('<VELLORAN><PARAM id="capo" value="4"/><?x?>8</VELLORAN>'))
put("state", "found-exponent", state_block('<VELLORAN><PARAM id="gate" value="-3e16666666666666666660"/></VELLORAN>'))
put("state", "found-cut-utf8", state_block('<VELLORAN><PARAM id="capo" value="4"/></VELLORAN>')[:-3] + b"\xe7\0")

# Audio: a short tone as WAV in two sample formats; AIFF, FLAC, Ogg and MP3 when sox can write
# them. The first byte of each seed picks the file extension (see the fuzz target).
rate = 22050
samples = [0.4 * math.sin(2 * math.pi * f * i / rate) for i in range(rate // 4) for f in (196.0,)]
for bits, fmt in ((16, "<h"), (24, None)):
    path = os.path.join(out, "tmp.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        if bits == 16:
            w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
        else:
            w.writeframes(b"".join(struct.pack("<i", int(s * 8388607))[:3] for s in samples))
    with open(path, "rb") as f:
        put("audiofile", "tone%d.wav" % bits, b"\x00" + f.read())
    if bits == 16 and os.system("command -v sox > /dev/null") == 0:
        for prefix, ext in ((1, "aiff"), (2, "flac"), (3, "ogg"), (4, "mp3")):
            dst = os.path.join(out, "tmp." + ext)
            if os.system("sox %s %s 2>/dev/null" % (path, dst)) == 0:
                with open(dst, "rb") as f:
                    put("audiofile", "tone." + ext, bytes([prefix]) + f.read())
                os.remove(dst)
    os.remove(path)

# A short song for the beat, bar and key code behind the analyser: G, C, D and G strummed on
# every beat at 120 beats a minute, 8-bit mono at 11025 Hz (about 70 kB).
rate = 11025
song = [0.0] * (rate * 13 // 2)
for beat in range(12):
    notes = ((43, 47, 50, 55, 59, 67), (48, 52, 55, 60, 64), (50, 57, 62, 66), (43, 47, 50, 55, 59, 67))[beat // 3]
    start = int((0.25 + 0.5 * beat) * rate)
    for i in range(int(0.5 * rate)):
        envelope = 0.12 * math.exp(-3.0 * i / rate)
        song[start + i] += envelope * sum(math.sin(2 * math.pi * 440.0 * 2 ** ((n - 69) / 12.0) * i / rate) for n in notes)
path = os.path.join(out, "tmp.wav")
with wave.open(path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(rate)
    w.writeframes(bytes(max(0, min(255, int(128 + 127 * v))) for v in song))
with open(path, "rb") as f:
    put("audiofile", "song.wav", b"\x00" + f.read())
os.remove(path)

# Earlier findings kept as files, named after their target (tests/fuzz/finds/audiofile-hang.bin:
# 4,097 channels of 24 bits, which the framework's WAV reader never finished).
finds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz", "finds")
for name in sorted(os.listdir(finds)):
    target = name.split("-")[0]
    with open(os.path.join(finds, name), "rb") as f:
        put(target, "found-" + name, f.read())

# Raw streams for the processing target: header bytes, then ops and float samples.
tone = b"".join(struct.pack("<f", s) for s in samples[:512])
put("process", "tone", bytes([4, 3, 1]) + bytes([200, 0, 2]) + tone)
put("process", "nan", bytes([3, 2, 0]) + bytes([201, 255, 0]) + struct.pack("<f", float("nan")) * 64)
put("process", "params", bytes([4, 4, 1]) + bytes([0, 255, 7, 200, 10, 128]) + bytes([210, 0, 1]) + tone)
