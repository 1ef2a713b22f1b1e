#!/usr/bin/env python3
"""A RIFF WAVE recording past 4 GiB left unfinished, as `ffmpeg -rf64 auto`
leaves it when killed: its form and data sizes at 0xFFFFFFFF, and the JUNK
chunk of 28 bytes it keeps first, before fmt, as room for ds64. The repaired
copy is an RF64 form: the JUNK became ds64 with the sizes in full, and the
32-bit fields defer to it. Where no JUNK chunk leaves that room, or the form
is RIFX, the repair refuses with the reason and writes nothing.

The recordings are made sparse in the test's own folder (their sound is a
hole but for the real sound at its start and a mark at its far end) and
deleted after. The copy, of more than 4 GiB, is written in full only where
the disk has room to spare; otherwise only the changes are checked. ffprobe
and sndfile-info read its full length from ds64; sox is left out here, as it
reads the whole 4 GiB to count them (over a minute), and it reads the small
RF64 copies of unfinished_recordings_test.py in full.

Usage: big_recording_test.py OSTROVANE_DUMP
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

DUMP = sys.argv.pop(1) if len(sys.argv) > 1 else "ostrovane-dump"
GiB = 1 << 30
MARK = b"far end!"
EXIT_NOT_REPAIRED = 5


def run(*command):
    return subprocess.run(command, capture_output=True)


def header_chunks(head):
    """The chunks of ffmpeg's header up to data's: (id, bytes with header)."""
    pos, found = 12, []
    while head[pos:pos + 4] != b"data":
        size = struct.unpack("<I", head[pos + 4:pos + 8])[0]
        found.append((head[pos:pos + 4], head[pos:pos + 8 + size + (size & 1)]))
        pos += 8 + size + (size & 1)
    return found


class BigRecording(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        source = cls.path("auto.wav")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:a", "pcm_s16le",
                        "-rf64", "auto", source], check=True)
        data = Path(source).read_bytes()
        at = data.index(b"data")
        cls.chunks = header_chunks(data)
        cls.sound = data[at + 8:]
        # More sound than 32 bits count: the real sound, a hole, a mark.
        cls.sound_bytes = 4 * GiB + len(cls.sound) + len(MARK)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder.name, name)

    def recording(self, name, chunks, identifier=b"RIFF"):
        """A sparse unfinished recording with these chunks before data."""
        path = self.path(name)
        head = identifier + b"\xff\xff\xff\xffWAVE" + b"".join(chunks) + b"data\xff\xff\xff\xff"
        with open(path, "wb") as out:
            out.write(head + self.sound)
            out.seek(len(head) + self.sound_bytes - len(MARK))
            out.write(MARK)
        return path, len(head)

    def test_room_for_ds64_makes_an_rf64_copy(self):
        path, sound_start = self.recording("big.wav", [c for _, c in self.chunks])
        frames = self.sound_bytes // 4
        notes = json.loads(run(DUMP, "--check", "--json", path).stdout)["notes"]
        unwritten = [n["text"] for n in notes if n["kind"] == "wave-unwritten-sizes"]
        self.assertEqual(len(unwritten), 1, notes)
        self.assertIn(f"{frames} whole frames of 4 bytes", unwritten[0])
        copy = self.path("big-repaired.wav")
        room = shutil.disk_usage(self.folder.name).free
        if room < 3 * (sound_start + self.sound_bytes):
            # The changes are listed before the copy is written: an output
            # that cannot be made still shows them.
            result = run(DUMP, "--repair", "-o", "/nonexistent-folder/big.wav", path)
        else:
            result = run(DUMP, "--repair", "-o", copy, path)
            self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        riff_size = sound_start + self.sound_bytes - 8
        # The 32-bit fields are 0xFFFFFFFF already, and ffmpeg's JUNK is
        # ds64's size exactly: none of them is a change.
        self.assertEqual([line.split(":")[0] + ":" + line.split(":")[1] for line in lines], [
            "offset 0: form identifier RIFF -> RF64",
            "offset 12: chunk identifier JUNK -> ds64",
            f"offset 20: ds64 form size JUNK's fill -> {riff_size}",
            f"offset 28: ds64 data size JUNK's fill -> {self.sound_bytes}",
            f"offset 36: ds64 sample count JUNK's fill -> {frames}",
            "offset 44: ds64 table length JUNK's fill -> 0",
        ])
        if not os.path.exists(copy):
            return
        try:
            with open(copy, "rb") as made:
                head = made.read(sound_start + len(self.sound))
                made.seek(sound_start + self.sound_bytes - len(MARK))
                tail = made.read()
            self.assertEqual(head[:16], b"RF64\xff\xff\xff\xffWAVEds64")
            self.assertEqual(struct.unpack("<IQQQI", head[16:48]), (28, riff_size, self.sound_bytes, frames, 0))
            self.assertEqual(head[48:sound_start - 8], b"".join(c for _, c in self.chunks[1:]))
            self.assertEqual(head[sound_start - 8:sound_start], b"data\xff\xff\xff\xff")
            self.assertEqual(head[sound_start:], self.sound)
            self.assertEqual(tail, MARK)
            self.assertEqual(os.path.getsize(copy), sound_start + self.sound_bytes)
            check = run(DUMP, "--check", copy)
            self.assertEqual((check.returncode, check.stdout), (0, b""))
            probe = run("ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of", "csv=p=0", copy)
            self.assertEqual(int(probe.stdout.split()[0]), frames, probe.stderr)
            self.assertIn(f"Frames      : {frames}", run("sndfile-info", copy).stdout.decode(errors="replace"))
        finally:
            os.remove(copy)

    def test_without_room_for_ds64_the_repair_refuses(self):
        fmt = next(c for i, c in self.chunks if i == b"fmt ")
        junk = next(c for i, c in self.chunks if i == b"JUNK")
        short_junk = b"JUNK" + struct.pack("<I", 20) + bytes(20)
        rifx_fmt = b"fmt " + struct.pack(">I", 16) + struct.pack(">HHIIHH", 1, 2, 44100, 176400, 4, 16)
        cases = (("no JUNK", [fmt], b"RIFF", "no JUNK chunk of 28 bytes before fmt leaves room for ds64"),
                 ("JUNK too short", [short_junk, fmt], b"RIFF", "no JUNK chunk of 28 bytes"),
                 ("JUNK after fmt", [fmt, junk], b"RIFF", "no JUNK chunk of 28 bytes"),
                 ("RIFX", [b"JUNK" + struct.pack(">I", 28) + bytes(28), rifx_fmt], b"RIFX", "RIFX"))
        for name, chunks, identifier, why in cases:
            with self.subTest(name):
                path, _ = self.recording("refused.wav", chunks, identifier)
                out = self.path("refused-copy.wav")
                result = run(DUMP, "--repair", "-o", out, path)
                self.assertEqual(result.returncode, EXIT_NOT_REPAIRED, result.stderr)
                self.assertIn(why, result.stderr.decode())
                self.assertIn("passes 4 GiB", result.stderr.decode())
                self.assertFalse(os.path.exists(out))
                os.remove(path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
