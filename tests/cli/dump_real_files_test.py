#!/usr/bin/env python3
"""The built ostrovane-dump as a script calls it, on the real files of tests/fixtures/real.

What only this test checks: the built program's exit codes and outputs on a
damaged file of each failure kind, several files in one run, a terminal (a
pseudo-terminal) and a sparse file of more than 2 GiB; and its chunk lists
and the bytes that --extract and --hex give against parsers that share no
code with it: a plain reader of the container written here from the
format's description, and webpmux -info for what it reports of WebP files.
The output's contract itself is checked in process (cli_tests).

Usage: dump_real_files_test.py OSTROVANE_DUMP FIXTURE_FOLDER
"""
import json
import os
import pty
import select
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


def plain_chunk_data(path):
    """The data of every chunk the plain reader finds, keyed by its data position."""
    with open(path, "rb") as file:
        data = file.read()
    return {pos: data[pos:pos + size] for depth, name, pos, size, list_type in plain_walk(path)[1:]}


def webpmux_info(path):
    lines = subprocess.run(["webpmux", "-info", path], capture_output=True, text=True, check=True).stdout
    return lines.splitlines()


class RealFilesAgreeWithIndependentParsers(unittest.TestCase):
    def test_there_is_a_file_of_each_kind(self):
        self.assertEqual(len(REAL_FILES), 29)
        for suffix in (".wav", ".avi", ".webp", ".sf2", ".ani"):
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

    def test_the_tree_says_its_format_version_right_after_the_file(self):
        name = fixture(REAL_FILES[0])
        alone = [run("--json", name).stdout, run("--json", "--summaries", name).stdout]
        several = run("--json", name, fixture("missing.wav")).stdout.splitlines()
        self.assertEqual(len(several), 2)
        for document in alone + several:
            tree = json.loads(document)
            self.assertEqual(list(tree)[:3], ["file", "formatVersion", "byteOrder"])
            self.assertEqual(tree["formatVersion"], 1)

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


class ChunkDataOfRealFiles(unittest.TestCase):
    def test_extract_gives_the_bytes_the_plain_reader_finds(self):
        for name in REAL_FILES:
            nodes = json.loads(run("--json", fixture(name)).stdout)["nodes"]
            expected = plain_chunk_data(fixture(name))
            for index, node in enumerate(nodes[1:], start=1):
                with self.subTest(name=name, node=index):
                    result = run("--extract", str(index), fixture(name))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, expected[node["pos"]])

    def test_hex_lines_show_every_byte_after_its_offset(self):
        path = fixture("ffmpeg-info.wav")
        result = run("--hex", "6", path)  # the data chunk, past the 1024 bytes of the view
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("utf-8").splitlines()
        with open(path, "rb") as file:
            file.seek(118)
            data = file.read(1600)
        self.assertEqual(len(lines), 200)
        for number, line in enumerate(lines):
            offset, dump = line.split(": ", 1)
            self.assertEqual(int(offset), 118 + 8 * number)
            self.assertEqual(len(offset), 4)  # right-aligned to "1710"
            self.assertEqual(dump[:24].split(), [f"{b:02X}" for b in data[8 * number:8 * number + 8]])

    def test_several_files_in_one_run(self):
        names = [fixture(name) for name in REAL_FILES]
        lines = run("--json", *names).stdout.decode("utf-8").splitlines()
        self.assertEqual(len(lines), len(names))
        for name, line in zip(names, lines):
            self.assertEqual(json.loads(line), json.loads(run("--json", name).stdout))
        text = run(*names).stdout.decode("utf-8")
        self.assertEqual(text, "\n".join(f"==> {name} <==\n" + run(name).stdout.decode("utf-8") for name in names))


def read_all(descriptor):
    """What a pseudo-terminal's other end got, until the program has closed it."""
    got = b""
    while select.select([descriptor], [], [], 10)[0]:
        try:
            block = os.read(descriptor, 65536)
        except OSError:  # the other end is closed
            break
        if not block:
            break
        got += block
    return got


class ToATerminal(unittest.TestCase):
    def run_on_terminal(self, *arguments):
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen([DUMP, *arguments], stdout=terminal, stderr=subprocess.PIPE)
            os.close(terminal)
            shown = read_all(controller)
            with process.stderr:
                return process.wait(timeout=60), shown, process.stderr.read()
        finally:
            os.close(controller)

    def test_binary_is_refused_unless_forced_or_sent_to_a_file(self):
        path = fixture("sox-u8.wav")
        code, shown, errors = self.run_on_terminal("--extract", "2", path)
        self.assertEqual(code, 64)
        self.assertEqual(shown, b"")
        self.assertIn(b"not written to a terminal", errors)
        code, shown, errors = self.run_on_terminal("--extract", "1", "--force", path)
        self.assertEqual(code, 0, errors)
        self.assertEqual(len(shown), 16 + shown.count(b"\r"))  # the terminal may add carriage returns
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "data.raw")
            code, shown, errors = self.run_on_terminal("--extract", "2", "-o", output, path)
            self.assertEqual((code, shown), (0, b""), errors)
            with open(output, "rb") as file:
                self.assertEqual(len(file.read()), 400)

    def test_text_goes_to_a_terminal(self):
        code, shown, errors = self.run_on_terminal("--hex", "1", fixture("sox-u8.wav"))
        self.assertEqual(code, 0, errors)
        self.assertIn(b"20: 01 00 01 00 40 1F 00 00", shown)


GIB = 1 << 30


class ASparseFileOfMoreThan2GiB(unittest.TestCase):
    """A chunk of almost 2 GiB, then one that lies across the 2 GiB mark, in a
    file of holes: the data are streamed whatever their size, in constant
    memory, and positions past 2 GiB are read and shown as they are."""

    BIG = 0x7FFF0000  # node 1's size
    SPAN = 0x20000  # node 2's size

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ostrovane-dump-sparse-")
        cls.path = os.path.join(cls.folder, "sparse.riff")
        cls.span_pos = 20 + cls.BIG + 8
        with open(cls.path, "wb") as file:
            # The form claims the most a size field can; the walk stops after node 2.
            file.write(b"RIFF" + (0x7FFFFFFF).to_bytes(4, "little") + b"BNCH")
            file.write(b"big " + cls.BIG.to_bytes(4, "little") + b"head")
            file.seek(20 + cls.BIG - 4)
            file.write(b"tail" + b"span" + cls.SPAN.to_bytes(4, "little") + b"from")
            file.seek(cls.span_pos + cls.SPAN - 2)
            file.write(b"to")
        info = os.stat(cls.path)
        cls.sparse = info.st_blocks * 512 < 64 << 20
        cls.size = info.st_size

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def setUp(self):
        if not self.sparse:
            self.skipTest("this file system keeps no holes")

    def stream(self, *arguments):
        """Reads the output as it comes; returns its length, its first and last bytes, and the peak memory."""
        process = subprocess.Popen([DUMP, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        length, head, tail = 0, b"", b""
        while block := process.stdout.read(1 << 20):
            length += len(block)
            head = head or block[:8]
            tail = (tail + block)[-8:]
        errors = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        return process.returncode, length, head, tail, usage.ru_maxrss * 1024, errors

    def test_the_file_is_larger_than_2_gib(self):
        self.assertGreater(self.size, 2 * GIB)
        tree = run(self.path).stdout.decode()
        self.assertEqual(tree, f"RIFF:BNCH 2147483643 bytes\n  big  {self.BIG} bytes\n  span {self.SPAN} bytes\n")

    def test_a_chunk_of_almost_2_gib_streams_in_constant_memory(self):
        code, length, head, tail, peak, errors = self.stream("--extract", "1", self.path)
        self.assertEqual(code, 0, errors)
        self.assertEqual((length, head[:4], tail[-4:]), (self.BIG, b"head", b"tail"))
        self.assertLess(peak, 64 << 20)  # the block, not the chunk

    def test_a_chunk_across_2_gib_is_read_where_it_lies(self):
        code, length, head, tail, peak, errors = self.stream("--extract", "2", self.path)
        self.assertEqual(code, 0, errors)
        self.assertEqual((length, head[:4], tail[-2:]), (self.SPAN, b"from", b"to"))
        hex_lines = run("--hex", "2", "--offset", str(self.SPAN - 8), self.path).stdout.decode()
        end = self.span_pos + self.SPAN - 8
        self.assertGreater(end, 2 * GIB)
        self.assertEqual(hex_lines, f"{end}: 00 00 00 00 00 00 74 6F ......to\n")

    def test_a_chunk_past_the_end_writes_what_is_there(self):
        cut = os.path.join(self.folder, "cut.riff")
        with open(self.path, "rb") as source, open(cut, "wb") as file:
            file.write(source.read(64))
            file.truncate(20 + GIB // 4)  # the big chunk ends past this
        code, length, head, _, peak, errors = self.stream("--extract", "1", cut)
        self.assertEqual(code, 1)
        self.assertEqual((length, head[:4]), (GIB // 4, b"head"))
        self.assertIn(b"Read beyond end of file.", errors)
        self.assertLess(peak, 64 << 20)
        os.remove(cut)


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

    def test_check_exits_with_its_own_code_when_something_is_wrong(self):
        with open(fixture("ffmpeg-mjpeg.avi"), "rb") as file:
            whole = file.read()
        # A second form is walked and says nothing; bytes after the last that
        # are no form are noted.
        two_forms = self.damaged("two-forms.avi", whole + whole.replace(b"AVI ", b"AVIX", 1))
        trailing = self.damaged("trailing.avi", whole + b"tail bytes")
        cases = [
            (fixture("ffmpeg-mjpeg.avi"), 0, ""),
            (two_forms, 0, ""),
            (trailing, 4, f"{len(whole)}: (file): 10 bytes after the form were not walked; they hold unknown data\n"),
            (self.damaged("cut.avi", whole[:5000]), 1, None),
        ]
        for path, code, out in cases:
            with self.subTest(path=path):
                result = run("--check", path)
                self.assertEqual(result.returncode, code, result.stderr)
                if out is not None:
                    self.assertEqual(result.stdout.decode("utf-8"), out)
        self.assertEqual(run("--check", fixture("sox-u8.wav"), trailing).returncode, 4)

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


    def test_a_refused_file_says_what_it_is(self):
        """Files ffmpeg writes in the containers people mistake for RIFF: the
        message says what their first bytes are; JSON's error keeps the box's
        caption; a file nothing is known of is refused as before."""
        kinds = {"aiff": "an AIFF file (IFF FORM)", "ogg": "an Ogg file", "flac": "a FLAC file",
                 "mp3": "an MP3 file with an ID3 tag", "mp4": "an ISO media file (MP4, QuickTime and their kin)",
                 "w64": "a Sony Wave64 file", "au": None}
        for extension, kind in kinds.items():
            with self.subTest(extension=extension):
                path = os.path.join(self.folder, "tone." + extension)
                subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=duration=0.1", path], check=True)
                said = f"This is not a RIFF file: its first bytes are those of {kind}" if kind else \
                    "This is not a RIFF file"
                for arguments in (("--check",), ("--chunk", "0"), ()):
                    result = run(*arguments, path)
                    self.assertEqual(result.returncode, 3)
                    self.assertEqual(result.stderr.decode(), f"ostrovane-dump: {path}: {said}\n")
                tree = json.loads(run("--json", path, path).stdout.splitlines()[0])
                self.assertEqual(tree["error"], "This is not a RIFF file")


class SeveralFormsAndSizesFromDs64(unittest.TestCase):
    """Nodes of later forms answer every node option; a 64-bit form's sizes
    from ds64 are the labels', --extract's and JSON's "resolvedSize"."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_the_node_options_on_a_later_form(self):
        with open(fixture("ffmpeg-mjpeg.avi"), "rb") as file:
            whole = file.read()
        path = os.path.join(self.folder, "two-forms.avi")
        with open(path, "wb") as file:
            file.write(whole + whole.replace(b"AVI ", b"AVIX", 1))
        nodes = json.loads(run("--json", path).stdout)["nodes"]
        half = len(nodes) // 2
        self.assertEqual([node["depth"] for node in nodes[:half]], [node["depth"] for node in nodes[half:]])
        self.assertEqual(nodes[half]["label"], "RIFF:AVIX 6752 bytes")
        frame = max(number for number, node in enumerate(nodes) if node["id"] == "00dc")
        data = whole[nodes[frame - half]["pos"]:nodes[frame - half]["pos"] + nodes[frame]["size"]]
        self.assertEqual(run("--extract", str(frame), path).stdout, data)
        self.assertIn(f"offset {nodes[frame]['pos']}", run("--chunk", str(frame), path).stdout.decode())
        self.assertTrue(run("--hex", str(frame), path).stdout.startswith(f"{nodes[frame]['pos']}: ".encode()))
        self.assertIn(b"Video (AVI) extension", run("--fields", str(half), path).stdout)

    def test_ffmpeg_rf64_as_the_tree_and_json_show_it(self):
        path = os.path.join(self.folder, "tone.wav")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=sample_rate=8000:duration=0.5", "-rf64", "always", path], check=True)
        size = os.path.getsize(path)
        tree = json.loads(run("--json", path).stdout)
        root, data = tree["nodes"][0], tree["nodes"][-1]
        self.assertEqual((root["id"], root["label"], root["size"], root["resolvedSize"]),
                         ("RF64", f"RF64:WAVE {size - 12} bytes", -5, size - 12))
        self.assertEqual((data["label"], data["size"], data["resolvedSize"]), ("data 8000 bytes", -1, 8000))
        self.assertTrue(all("resolvedSize" not in node for node in tree["nodes"][1:-1]))
        self.assertEqual(tree["notes"], [])
        with open(path, "rb") as file:
            self.assertEqual(run("--extract", str(len(tree["nodes"]) - 1), path).stdout, file.read()[-8000:])


class OneOpenForAllTheDecoding(unittest.TestCase):
    """Summaries and fields read the chunks through the one file held for the run, never by name per node."""

    def test_a_handful_of_opens_whatever_the_number_of_chunks(self):
        texts = b"".join(b"INAM" + struct.pack("<I", 10) + b"Text %04d\0" % i for i in range(2000))
        info = b"LIST" + struct.pack("<I", 4 + len(texts)) + b"INFO" + texts
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "many-texts.wav")
            with open(path, "wb") as out:
                out.write(b"RIFF" + struct.pack("<I", 4 + len(info)) + b"WAVE" + info)
            for arguments in (("--summaries",), ("--summaries", "--json"), ("--fields", "2")):
                with self.subTest(arguments=arguments):
                    trace = os.path.join(folder, "trace")
                    # The leak checker cannot run under a tracer; the opens are what is counted here.
                    environment = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
                    subprocess.run(["strace", "-f", "-e", "trace=open,openat", "-o", trace, DUMP, *arguments, path],
                                   capture_output=True, timeout=60, check=True, env=environment)
                    with open(trace, encoding="utf-8", errors="replace") as log:
                        opens = sum(1 for line in log if '"%s"' % path in line)
                    # The walk's own open, and the one file that decoding holds.
                    self.assertLessEqual(opens, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
