#!/usr/bin/env python3
"""Writes the two small sound files the window tests open: a RIFF WAV with an
INFO list and a big-endian RIFX WAV whose data run through every byte value,
so the dump shows hex digits, Windows-1252 characters and placeholders; and
a damaged WAV for the picture of the marks and the details window."""
import struct
import sys
from pathlib import Path


def chunk(order, identifier, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return identifier + struct.pack(order + "I", len(payload)) + payload + pad


def wave(order, form, body_chunks):
    body = b"WAVE" + b"".join(body_chunks)
    return form + struct.pack(order + "I", len(body)) + body


def fmt(order, channels=1, rate=8000, bits=16):
    block = channels * bits // 8
    return chunk(order, b"fmt ", struct.pack(order + "HHIIHH", 1, channels, rate, rate * block, block, bits))


def write_sounds(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    ramp = b"".join(struct.pack("<h", (i * 997) % 65536 - 32768) for i in range(64))
    info = chunk("<", b"LIST", b"INFO" + chunk("<", b"INAM", b"Ostrovane test tone\0"))
    riff = wave("<", b"RIFF", [fmt("<"), info, chunk("<", b"data", ramp)])
    every_byte = bytes((i * 37 + 65) % 256 for i in range(256))
    rifx = wave(">", b"RIFX", [fmt(">"), chunk(">", b"data", every_byte)])
    (folder / "tone.wav").write_bytes(riff)
    (folder / "tone-big-endian.wav").write_bytes(rifx)
    return folder / "tone.wav", folder / "tone-big-endian.wav"


def write_damaged(folder):
    """A WAV as tag editors and interrupted copies leave them: its INFO list
    two bytes longer than its items, and the file cut inside its data."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    items = chunk("<", b"INAM", b"Harbour at dawn\0") + chunk("<", b"IART", b"Ostrovane\0")
    info = b"LIST" + struct.pack("<I", 4 + len(items) + 2) + b"INFO" + items + b"\0\0"
    tone = b"".join(struct.pack("<h", (i * 1499) % 65536 - 32768) for i in range(800))
    whole = wave("<", b"RIFF", [fmt("<"), info, chunk("<", b"data", tone)])
    path = folder / "harbour-cut.wav"
    path.write_bytes(whole[:len(whole) - 1000])
    return path


if __name__ == "__main__":
    for path in write_sounds(sys.argv[1] if len(sys.argv) > 1 else "."):
        print(path)
