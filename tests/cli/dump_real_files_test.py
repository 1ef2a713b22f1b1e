#!/usr/bin/env python3
"""ostrovane-dump as a script calls it, on the real files of tests/fixtures/real.

Its chunk lists must agree with independent parsers: Python's chunk module
for every file, and webpmux -info for what it reports of WebP files. Its exit
codes and outputs are checked on a damaged file of each failure kind.

Usage: dump_real_files_test.py OSTROVANE_DUMP FIXTURE_FOLDER VERSION
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)  # deprecated, still the stock parser
    import chunk

DUMP, FIXTURES, VERSION = sys.argv[1:4]
REAL_FILES = sorted(os.listdir(FIXTURES))


def run(*arguments):
    return subprocess.run([DUMP, *arguments], capture_output=True, timeout=60)


def fixture(name):
    return os.path.join(FIXTURES, name)


def chunk_module_walk(path):
    """(depth, id, pos, size, list type) per chunk in file order, by the chunk module."""
    nodes = []

    def walk(container, base, depth, big_endian):
        while True:
            try:
                child = chunk.Chunk(container, bigendian=big_endian, align=True)
            except EOFError:
                return
            pos = base + child.offset
            name = child.getname()
            list_type = child.read(4) if name == b"LIST" else None
            nodes.append((depth, name, pos, child.getsize(), list_type))
            if list_type is not None:
                walk(child, pos, depth + 1, big_endian)
            child.skip()

    with open(path, "rb") as file:
        big_endian = file.read(4) == b"RIFX"
        file.seek(0)
        form = chunk.Chunk(file, bigendian=big_endian)
        form_type = form.read(4)
        nodes.append((0, form.getname(), 12, form.getsize() - 4, form_type))
        walk(form, form.offset, 1, big_endian)
    return nodes


def webpmux_info(path):
    lines = subprocess.run(["webpmux", "-info", path], capture_output=True, text=True, check=True).stdout
    return lines.splitlines()


class RealFilesAgreeWithIndependentParsers(unittest.TestCase):
    def test_there_is_a_file_of_each_kind(self):
        self.assertEqual(len(REAL_FILES), 23)
        for suffix in (".wav", ".avi", ".webp", ".sf2", ".ani"):
            self.assertTrue(any(name.endswith(suffix) for name in REAL_FILES), suffix)

    def test_every_chunk_as_the_chunk_module_reads_it(self):
        for name in REAL_FILES:
            with self.subTest(name):
                result = run("--json", fixture(name))
                self.assertEqual(result.returncode, 0, result.stderr)
                tree = json.loads(result.stdout.decode("utf-8"))
                self.assertIsNone(tree["error"])
                expected = chunk_module_walk(fixture(name))
                got = [(n["depth"], n["id"].encode("ascii"), n["pos"], n["size"]) for n in tree["nodes"]]
                self.assertEqual(got, [entry[:4] for entry in expected])
                # Containers are labelled with their type, as the module read it.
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

    def test_text_tree_matches_the_json_tree(self):
        for name in REAL_FILES:
            with self.subTest(name):
                text = run(fixture(name)).stdout.decode("utf-8").splitlines()
                nodes = json.loads(run("--json", fixture(name)).stdout)["nodes"]
                self.assertEqual(text, ["  " * node["depth"] + node["label"] for node in nodes])

    def test_every_chunk_view_of_every_file(self):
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

    def test_help_and_version(self):
        help_text = run("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn(b"--chunk", help_text.stdout)
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertEqual(version.stdout.decode().strip(), "ostrovane-dump " + VERSION)

    def test_output_is_utf8_without_control_characters(self):
        # 0x80 in the RIFX format chunk is the euro sign of Windows-1252.
        view = run("--chunk", "1", fixture("sox-s16-rifx.wav")).stdout.decode("utf-8")
        self.assertIn("\u20ac", view)
        hostile = self.damaged("hostile.riff", b"RIFF\x0e\x00\x00\x00\x1b[2J\x1b]0;\x02\x00\x00\x00\x07\x7f")
        for arguments in ((hostile,), ("--chunk", "1", hostile)):
            result = run(*arguments)
            self.assertEqual(result.returncode, 0, result.stderr)
            shown = result.stdout.decode("utf-8")
            self.assertFalse([c for c in shown if c != "\n" and (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F)], shown)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
