#!/usr/bin/env python3
"""The built ostrovane-dump as a script calls it, on the real files of tests/fixtures/real.

What only this test checks: the built program's exit codes and outputs on a
damaged file of each failure kind, and its chunk lists against parsers that
share no code with it: a plain reader of the container written here from
the format's description, and webpmux -info for what it reports of WebP
files. The output's contract itself is checked in process (cli_tests).

Usage: dump_real_files_test.py OSTROVANE_DUMP FIXTURE_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import struct
import unittest

DUMP, FIXTURES = sys.argv[1:3]
REAL_FILES = sorted(os.listdir(FIXTURES))


def run(*arguments):
    return subprocess.run([DUMP, *arguments], capture_output=True, timeout=60)


def fixture(name):
    return os.path.join(FIXTURES, name)


def plain_walk(path):
    """(depth, id, pos, size, container type) per chunk in file order, for a sound file.

    A chunk is an identifier, a 32-bit size in the form's byte order, its data
    and a pad byte after an odd size; "LIST" chunks hold a type and chunks.
    """
    with open(path, "rb") as file:
        data = file.read()
    order = ">" if data[:4] == b"RIFX" else "<"
    form_size, = struct.unpack(order + "I", data[4:8])
    nodes = [(0, data[:4], 12, form_size - 4, data[8:12])]

    def walk(start, end, depth):
        at = start
        while at + 8 <= end:
            name = data[at:at + 4]
            size, = struct.unpack(order + "I", data[at + 4:at + 8])
            list_type = data[at + 8:at + 12] if name == b"LIST" else None
            nodes.append((depth, name, at + 8, size, list_type))
            if list_type is not None:
                walk(at + 12, at + 8 + size, depth + 1)
            at += 8 + size + (size & 1)

    walk(12, 8 + form_size, 1)
    return nodes


def webpmux_info(path):
    lines = subprocess.run(["webpmux", "-info", path], capture_output=True, text=True, check=True).stdout
    return lines.splitlines()


class RealFilesAgreeWithIndependentParsers(unittest.TestCase):
    def test_there_is_a_file_of_each_kind(self):
        self.assertEqual(len(REAL_FILES), 9)
        for suffix in (".wav", ".avi", ".webp"):
            self.assertTrue(any(name.endswith(suffix) for name in REAL_FILES), suffix)

    def test_every_chunk_as_a_plain_reader_finds_it(self):
        for name in REAL_FILES:
            with self.subTest(name):
                result = run("--json", fixture(name))
                self.assertEqual(result.returncode, 0, result.stderr)
                tree = json.loads(result.stdout.decode("utf-8"))
                self.assertIsNone(tree["error"])
                expected = plain_walk(fixture(name))
                got = [(n["depth"], n["id"].encode("ascii"), n["pos"], n["size"]) for n in tree["nodes"]]
                self.assertEqual(got, [entry[:4] for entry in expected])
                # Containers are labelled with their type, as the reader found it.
                for node, entry in zip(tree["nodes"], expected):
                    if entry[4] is not None:
                        kind = "RIFF:" if entry[0] == 0 else "LIST:"
                        prefix = kind + entry[4].decode("ascii") + " "
                        self.assertTrue(node["label"].startswith(prefix), (node["label"], prefix))

    def test_byte_order_follows_the_identifier(self):
        for name in REAL_FILES:
            with self.subTest(name):
                tree = json.loads(run("--json", fixture(name)).stdout)
                with open(fixture(name), "rb") as file:
                    rifx = file.read(4) == b"RIFX"
                self.assertEqual(tree["byteOrder"],
                                 "Network Byte Order (MSB first)" if rifx else "Intel Byte Order (LSB first)")
                self.assertEqual(rifx, name.endswith("-rifx.wav"))

    def test_webp_chunks_match_what_webpmux_reports(self):
        for name in (n for n in REAL_FILES if n.endswith(".webp")):
            with self.subTest(name):
                info = webpmux_info(fixture(name))
                nodes = json.loads(run("--json", fixture(name)).stdout)["nodes"]
                ids = [node["id"] for node in nodes]
                size_of = {node["id"]: node["size"] for node in nodes}
                extended = "No features present." not in info
                self.assertEqual("VP8X" in ids, extended)
                frames = [line for line in info if line.startswith("Number of frames:")]
                self.assertEqual(ids.count("ANMF"), int(frames[0].split(":")[1]) if frames else 0)
                for line, chunk_id in (("Size of the ICC profile data:", "ICCP"),
                                       ("Size of the EXIF metadata:", "EXIF"),
                                       ("Size of the XMP metadata:", "XMP ")):
                    reported = [entry for entry in info if entry.startswith(line)]
                    self.assertEqual(chunk_id in ids, bool(reported), chunk_id)
                    if reported:
                        self.assertEqual(size_of[chunk_id], int(reported[0].split(":")[1]), chunk_id)

    def test_every_chunk_view_shows_the_files_own_bytes(self):
        for name in REAL_FILES:
            nodes = json.loads(run("--json", fixture(name)).stdout)["nodes"]
            for index, node in enumerate(nodes):
                with self.subTest(name=name, node=index):
                    result = run("--chunk", str(index), "--json", fixture(name))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    view = json.loads(result.stdout)
                    self.assertEqual(view["id"], node["id"])
                    self.assertEqual(view["grey"], node["id"] in ("RIFF", "RIFX", "LIST"))
                    self.assertEqual(len(view["dump"]), 0 if view["grey"] else (min(node["size"], 1024) + 7) // 8)
                    with open(fixture(name), "rb") as file:
                        file.seek(node["pos"])
                        first = file.read(min(node["size"], 8))
                    if view["dump"]:
                        self.assertEqual(view["dump"][0][:3 * len(first)].split(), [f"{b:02X}" for b in first])


class ExitCodesAndDamagedFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrovane-dump-test-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def damaged(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def test_a_file_cut_short_prints_the_tree_up_to_the_cut_and_exits_1(self):
        with open(fixture("ffmpeg-mjpeg.avi"), "rb") as file:
            whole = file.read()
        full_text = run(fixture("ffmpeg-mjpeg.avi")).stdout.decode("utf-8").splitlines()
        cut = self.damaged("cut.avi", whole[:5000])  # inside the JUNK chunk before the frames
        text = run(cut)
        self.assertEqual(text.returncode, 1)
        lines = text.stdout.decode("utf-8").splitlines()
        self.assertEqual(lines, full_text[:len(lines)])
        self.assertEqual(lines[-1], "  JUNK 1016 bytes")
        self.assertIn(b"Read beyond end of file.", text.stderr)
        tree = run("--json", cut)
        self.assertEqual(tree.returncode, 1)
        parsed = json.loads(tree.stdout)
        self.assertEqual(parsed["error"], "Read beyond end of file.")
        self.assertEqual(len(parsed["nodes"]), len(lines))

    def test_refusals_and_usage_errors(self):
        not_riff = self.damaged("not-riff.wav", b"RIFX"[::-1] + bytes(40))
        missing = os.path.join(self.folder, "missing.wav")
        cases = [
            ((missing,), 2, b"This file is locked."),
            ((self.folder,), 2, b"This file is locked."),
            (("--json", not_riff), 3, b"This is not a RIFF file"),
            ((), 64, b"Usage:"),
            (("--chunk", "3", fixture("sox-u8.wav")), 64, b"Usage:"),  # nodes 0 to 2
            (("--chunk", "x", fixture("sox-u8.wav")), 64, b"Usage:"),
            (("--unknown", fixture("sox-u8.wav")), 64, b"Usage:"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
