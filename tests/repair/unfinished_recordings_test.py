#!/usr/bin/env python3
"""Recordings whose programs stopped before writing the sizes, made from
real ones the way each writer leaves them: sox's and ffmpeg's output with
their sizes zeroed, left at 0xFFFFFFFF or cut inside a frame; the layout of a
recorder that writes a filler and data of size 0 until it closes; a field
recorder's bext and iXML before data of size 0 and its markers after the
sound; ffmpeg writing to a pipe; a RIFX twin; ffmpeg's RF64 (`-rf64 always`)
as it stands while ffmpeg writes (ds64's three sizes 0 until it closes the
file), with ds64 written once early or cut inside a frame, and the BW64 twins
of each. Each is explained by one note, and its repaired copy walks with no
note, holds the very sound bytes, and is read in full by sox, ffprobe and
sndfile-info (sox and libsndfile do not read BW64: a BW64 copy is read by
them under the identifier RF64, its bytes otherwise the same). Files the
tools finish get no repair.

Usage: unfinished_recordings_test.py OSTROVANE_DUMP
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

DUMP = sys.argv.pop(1) if len(sys.argv) > 1 else "ostrovane-dump"
FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"]


def run(*command, check=False):
    return subprocess.run(command, capture_output=True, check=check)


def is_wide(data):
    return data[:4] in (b"RF64", b"BW64")


def chunks(data, msb):
    """Top-level chunks of a well-formed form: (id, header offset, size),
    data's size in a 64-bit form from ds64 where its field defers to it."""
    order = ">" if msb else "<"
    pos, found = 12, []
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4], struct.unpack(order + "I", data[pos + 4:pos + 8])[0]
        if ident == b"data" and size == 0xFFFFFFFF and is_wide(data):
            size = struct.unpack("<Q", data[28:36])[0]
        found.append((ident, pos, size))
        pos += 8 + size + (size & 1)
    return found


def set32(data, at, value, msb):
    data[at:at + 4] = struct.pack((">" if msb else "<") + "I", value)


def set_ds64(data, riff, size, samples):
    """ds64's three sizes, in a 64-bit form whose first chunk it is."""
    data[20:44] = struct.pack("<QQQ", riff, size, samples)


def chunk(ident, payload):
    return ident + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


class UnfinishedRecordings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.work = cls.folder.name
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", cls.path("sox.wav"), "synth", "3", "sine", "440",
            check=True)
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-B", cls.path("sox-rifx.wav"), "synth", "3", "sine",
            "440", check=True)
        run(*FFMPEG, *TONE, "-ac", "2", "-c:a", "pcm_s24le", cls.path("ffmpeg.wav"), check=True)
        with open(cls.path("ffmpeg-pipe.wav"), "wb") as out:
            subprocess.run([*FFMPEG, *TONE, "-c:a", "pcm_s16le", "-f", "wav", "pipe:1"], stdout=out, check=True)
        run(*FFMPEG, *TONE, "-ac", "2", "-c:a", "pcm_s16le", "-rf64", "always", cls.path("rf64.wav"), check=True)
        # 24 bits in two channels: ffmpeg writes the extensible format.
        run(*FFMPEG, *TONE, "-ac", "2", "-c:a", "pcm_s24le", "-rf64", "always", cls.path("rf64-24.wav"), check=True)
        for name in ("rf64.wav", "rf64-24.wav"):
            data = Path(cls.path(name)).read_bytes()
            Path(cls.path("bw64" + name[4:])).write_bytes(b"BW64" + data[4:])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.work, name)

    def damaged(self):
        """Each damaged recording: name, bytes, the finished file's sound range."""
        made = []
        for source, msb in (("sox.wav", False), ("sox-rifx.wav", True), ("ffmpeg.wav", False)):
            data = bytearray(Path(self.path(source)).read_bytes())
            ident, at, size = next(c for c in chunks(data, msb) if c[0] == b"data")
            sound = bytes(data[at + 8:at + 8 + size])
            for name, form, data_size, cut in (("zeroed", 0, 0, 0), ("piped", 0xFFFFFFFF, 0xFFFFFFFF, 0),
                                               ("cut mid-frame", None, None, 3)):
                copy = bytearray(data[:len(data) - cut])
                if form is not None:
                    set32(copy, 4, form, msb)
                    set32(copy, at + 4, data_size, msb)
                made.append((f"{source} {name}", bytes(copy), sound[:len(sound) - cut]))
        pcm = Path(self.path("sox.wav")).read_bytes()
        fmt = next(pcm[p + 8:p + 8 + s] for i, p, s in chunks(pcm, False) if i == b"fmt ")
        sound = pcm[44:]
        # A filler of about 4 KB before data of size 0, the form's size of the header alone.
        filler = chunk(b"FLLR", bytes(4044))
        header = chunk(b"fmt ", fmt) + filler + b"data" + struct.pack("<I", 0)
        made.append(("filler and data of size 0", b"RIFF" + struct.pack("<I", 4 + len(header)) + b"WAVE" + header + sound,
                     sound))
        junk = chunk(b"JUNK", bytes(4044))
        header = chunk(b"fmt ", fmt) + junk + b"data" + struct.pack("<I", 0)
        made.append(("JUNK and data of size 0", b"RIFF" + struct.pack("<I", 4 + len(header)) + b"WAVE" + header + sound,
                     sound))
        # A field recorder: bext, iXML, data of size 0, the markers written after the sound at close.
        bext = chunk(b"bext", b"take 1".ljust(602, b"\0"))
        ixml = chunk(b"iXML", b"<?xml version=\"1.0\"?><BWFXML><TAKE>1</TAKE></BWFXML>")
        cue = chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 44100))
        body = chunk(b"fmt ", fmt) + bext + ixml + b"data" + struct.pack("<I", 0) + sound + cue
        made.append(("field recorder", b"RIFF" + struct.pack("<I", 0) + b"WAVE" + body, sound))
        piped = Path(self.path("ffmpeg-pipe.wav")).read_bytes()
        made.append(("ffmpeg to a pipe", piped, piped[piped.index(b"data") + 8:]))
        made += self.damaged_wide()
        return made

    def damaged_wide(self):
        """ffmpeg's RF64 files and their BW64 twins, left as a 64-bit writer
        leaves them: ffmpeg keeps ds64's sizes at 0 until it closes the file
        (seen by killing it mid-write); a recorder that wrote data's size once,
        early, and never the form's;
        a copy cut inside a frame; a writer that left the 32-bit fields at 0."""
        made = []
        for source in ("rf64.wav", "rf64-24.wav", "bw64.wav", "bw64-24.wav"):
            data = bytearray(Path(self.path(source)).read_bytes())
            ident, at, size = next(c for c in chunks(data, False) if c[0] == b"data")
            sound = bytes(data[at + 8:at + 8 + size])
            align = self.block_align(data, False)
            early = size // 3 - size // 3 % align
            for name, sizes, fields, cut in (("killed", (0, 0, 0), None, 0),
                                             ("data size written early", (0, early, early // align), None, 0),
                                             ("32-bit fields at 0", (0, 0, 0), 0, 0),
                                             ("cut mid-frame", None, None, 3)):
                copy = bytearray(data[:len(data) - cut])
                if sizes is not None:
                    set_ds64(copy, *sizes)
                if fields is not None:
                    set32(copy, 4, fields, False)
                    set32(copy, at + 4, fields, False)
                made.append((f"{source} {name}", bytes(copy), sound[:len(sound) - cut]))
        return made

    def test_each_recording_is_explained_and_repaired_in_full(self):
        for name, data, sound in self.damaged():
            with self.subTest(name):
                damaged, repaired = self.path("damaged.wav"), self.path("repaired.wav")
                Path(damaged).write_bytes(data)
                notes = json.loads(run(DUMP, "--check", "--json", damaged).stdout)["notes"]
                self.assertEqual([n["kind"] for n in notes if n["kind"] == "wave-unwritten-sizes"],
                                 ["wave-unwritten-sizes"], notes)
                self.assertIn("recording", next(n["text"] for n in notes if n["kind"] == "wave-unwritten-sizes"))
                if os.path.exists(repaired):
                    os.remove(repaired)
                result = run(DUMP, "--repair", "-o", repaired, damaged)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"data size", result.stdout)
                self.assertEqual(Path(damaged).read_bytes(), data, "the original is never written")
                check = run(DUMP, "--check", repaired)
                self.assertEqual((check.returncode, check.stdout), (0, b""), check.stdout)
                copy = Path(repaired).read_bytes()
                msb = copy[:4] == b"RIFX"
                ident, at, size = next(c for c in chunks(copy, msb) if c[0] == b"data")
                whole = len(sound) - len(sound) % self.block_align(copy, msb)
                self.assertEqual(copy[at + 8:at + 8 + size], sound[:whole])
                self.assertEqual(size, whole)
                frames = whole // self.block_align(copy, msb)
                if is_wide(copy):
                    self.assertEqual(copy[:4], data[:4])
                    self.assertEqual((copy[4:8], copy[at + 4:at + 8]), (b"\xff" * 4, b"\xff" * 4))
                    self.assertEqual(struct.unpack("<QQQ", copy[20:44]), (len(copy) - 8, whole, frames))
                self.assert_read_in_full(repaired, frames)

    def block_align(self, data, msb):
        ident, at, size = next(c for c in chunks(data, msb) if c[0] == b"fmt ")
        return struct.unpack((">" if msb else "<") + "H", data[at + 8 + 12:at + 8 + 14])[0]

    def assert_read_in_full(self, path, frames):
        probe = run("ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of", "csv=p=0", path)
        self.assertEqual(int(probe.stdout.split()[0]), frames, probe.stderr)
        data = Path(path).read_bytes()
        if data[:4] == b"BW64":
            path = self.path("as-rf64.wav")
            Path(path).write_bytes(b"RF64" + data[4:])
        soxi = run("soxi", "-s", path)
        self.assertEqual(int(soxi.stdout), frames, soxi.stderr)
        info = run("sndfile-info", path).stdout.decode(errors="replace")
        self.assertIn(f"Frames      : {frames}", info)

    def test_files_the_tools_finish_get_no_repair(self):
        for name in ("sox.wav", "sox-rifx.wav", "ffmpeg.wav", "rf64.wav", "rf64-24.wav", "bw64.wav", "bw64-24.wav"):
            with self.subTest(name):
                result = run(DUMP, "--repair", "-o", self.path("none.wav"), self.path(name))
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(b"nothing to repair", result.stderr)
                self.assertFalse(os.path.exists(self.path("none.wav")))
                self.assertEqual(run(DUMP, "--check", self.path(name)).stdout, b"")

    def test_the_original_is_never_the_output(self):
        data = bytearray(Path(self.path("sox.wav")).read_bytes())
        set32(data, 4, 0, False)
        damaged = self.path("self.wav")
        Path(damaged).write_bytes(data)
        link = self.path("link.wav")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(damaged, link)
        for target in (damaged, link):
            result = run(DUMP, "--repair", "-o", target, damaged)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(b"the file being read", result.stderr)
            self.assertEqual(Path(damaged).read_bytes(), bytes(data))


if __name__ == "__main__":
    unittest.main(verbosity=2)
