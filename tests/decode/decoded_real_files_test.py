#!/usr/bin/env python3
"""What the decoders say of the real files in tests/fixtures/real, against
what independent tools report of the same files: soxi (sox), sndfile-info
and sndfile-metadata-get (libsndfile), exiftool, ffprobe (ffmpeg), webpinfo
(libwebp), sf2dump (libgig), identify (ImageMagick) and file.

The decoded fields come from the program users run, `ostrovane-dump --fields
N --json`, node by node.

Usage: decoded_real_files_test.py OSTROVANE_DUMP FIXTURE_FOLDER
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

DUMP, FIXTURES = sys.argv[1:3]
REAL_FILES = sorted(os.listdir(FIXTURES))


def fixture(name):
    return os.path.join(FIXTURES, name)


def tool(*command):
    if not shutil.which(command[0]):
        raise AssertionError(f"{command[0]} is not installed (scripts/deps.sh test installs it)")
    return subprocess.run(command, capture_output=True, text=True, check=True, timeout=60).stdout


def dump_json(*arguments):
    result = subprocess.run([DUMP, *arguments], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    return json.loads(result.stdout.decode("utf-8"))


def dump_json_failing(*arguments):
    """What ostrovane-dump writes when it ends with exit code 1."""
    result = subprocess.run([DUMP, *arguments], capture_output=True, timeout=60)
    if result.returncode != 1:
        raise AssertionError(f"exit code {result.returncode}: {result.stderr.decode()}")
    return json.loads(result.stdout.decode("utf-8"))


def decoded(name):
    """Every node of the file: label, id, pos, size, summary ("" when none),
    fields as [name, offset, size, value] and notes."""
    nodes = dump_json("--json", fixture(name))["nodes"]
    for index, node in enumerate(nodes):
        said = dump_json("--fields", str(index), "--json", fixture(name))
        node["summary"] = said["summary"] or ""
        node["fields"] = [[f["name"], f["offset"], f["size"], f["value"]] for f in said["fields"]]
        node["notes"] = said["notes"]
    return nodes


def fields(node):
    """Field values by name; a name that repeats keeps its first value."""
    values = {}
    for name, _, _, value in node["fields"]:
        values.setdefault(name, value)
    return values


def nodes_with_id(nodes, chunk_id):
    return [node for node in nodes if node["id"] == chunk_id]


def only(nodes, chunk_id):
    found = nodes_with_id(nodes, chunk_id)
    assert len(found) == 1, f"{len(found)} {chunk_id!r} chunks"
    return found[0]


def number(value):
    """The number a field's value starts with."""
    return int(re.match(r"-?\d+", value).group())


def same_text(value):
    """Line breaks and runs of spaces as one space, as the decoders show them."""
    return " ".join(value.split())


def text_of(value):
    """A text field's text: the decoders say "(empty)" where there is none."""
    return "" if value == "(empty)" else value


def decimal(value):
    """The decimal number a field's value starts with."""
    return float(re.match(r"-?[\d.]+", value).group())


def seconds(value):
    """A duration as the decoders write it ("0.010 s", "125 µs"), in seconds."""
    number, unit = re.match(r"([\d.]+) (s|µs)", value).groups()
    return float(number) * (1e-6 if unit == "µs" else 1)


def coding_history(values):
    """The coding history's lines, one field each, as one text."""
    return " ".join(v for n, v in values.items() if n == "Coding history" or n.startswith("Coding history line "))


def ffprobe_stream(name):
    return json.loads(tool("ffprobe", "-v", "error", "-show_streams", "-of", "json", fixture(name)))["streams"][0]


# sox reads no MPEG inside a WAV; ffprobe checks that file.
SOX_CANNOT_READ = {"ffmpeg-mp3.wav"}

# soxi's encoding for the format the decoders name first in the fmt summary.
SOXI_ENCODINGS = {
    "PCM": ("Signed Integer PCM", "Unsigned Integer PCM"),
    "IEEE float": ("Floating Point PCM",),
    "A-law": ("A-law",),
    "mu-law": ("u-law",),
    "IMA ADPCM": ("IMA ADPCM",),
    "Microsoft ADPCM": ("MS ADPCM",),
    "GSM 6.10": ("GSM",),
}


class WaveFiles(unittest.TestCase):
    def test_every_wave_format_as_soxi_reports_it(self):
        for name in (n for n in REAL_FILES if n.endswith(".wav") and n not in SOX_CANNOT_READ):
            with self.subTest(name):
                nodes = decoded(name)
                fmt = only(nodes, "fmt ")
                values = fields(fmt)
                path = fixture(name)
                self.assertEqual(number(values["Channels"]), int(tool("soxi", "-c", path)))
                self.assertEqual(values["Sample rate"], tool("soxi", "-r", path).strip() + " Hz")
                bits = values.get("Valid bits per sample", values["Bits per sample"])
                self.assertEqual(number(bits), int(tool("soxi", "-b", path)))
                encoding = fmt["summary"].split(",")[0]
                self.assertIn(tool("soxi", "-e", path).strip(), SOXI_ENCODINGS[encoding], fmt["summary"])
                # soxi counts ADPCM in whole blocks of samples, as the decoders do.
                data = fields(only(nodes, "data"))
                self.assertEqual(number(data["Sample frames"]), int(tool("soxi", "-s", path)))
                self.assertAlmostEqual(seconds(data["Duration"]), float(tool("soxi", "-D", path)), delta=0.0006)

    def test_channel_layouts_as_ffprobe_names_them(self):
        for name in (n for n in REAL_FILES if n.endswith(".wav")):
            with self.subTest(name):
                channels = fields(only(decoded(name), "fmt "))["Channels"]
                # ffprobe names a layout only where a channel mask gives one; RIFX it does not read.
                if name.endswith("-rifx.wav") or "channel_layout" not in ffprobe_stream(name):
                    continue
                layout = re.search(r"\((.*)\)", channels)[1].replace(" ", "")
                self.assertEqual(layout, ffprobe_stream(name)["channel_layout"])

    def test_mpeg_in_a_wave_as_ffprobe_reads_it(self):
        nodes = decoded("ffmpeg-mp3.wav")
        stream = ffprobe_stream("ffmpeg-mp3.wav")
        fmt, data = fields(only(nodes, "fmt ")), fields(only(nodes, "data"))
        self.assertTrue(only(nodes, "fmt ")["summary"].startswith("MPEG Layer 3"))
        # ffprobe takes the length from the fact chunk, as the decoders do.
        self.assertEqual(number(data["Sample frames"]), stream["duration_ts"])
        self.assertAlmostEqual(seconds(data["Duration"]), float(stream["duration"]), places=3)
        self.assertEqual(re.search(r"\((.*) kb/s\)", fmt["Bytes per second"])[1], str(int(stream["bit_rate"]) // 1000))

    def test_data_written_to_a_pipe_as_sox_counts_it(self):
        path = os.path.join(FIXTURES, "..", "streamed", "sox-pipe.wav")
        said = dump_json_failing("--fields", "2", "--json", path)
        frames = next(f["value"] for f in said["fields"] if f["name"] == "Sample frames")
        counted = re.search(r"Samples read:\s*(\d+)", subprocess.run(["sox", path, "-n", "stat"], capture_output=True,
                                                                      text=True, check=True).stderr)[1]
        self.assertEqual(frames, counted)
        self.assertEqual(said["error"], "Read beyond end of file.")

    def test_extensible_formats_name_their_speakers_and_sub_format(self):
        # sox writes a big-endian file's sub-format GUID with its tag in file order.
        expected = {"sox-s24-extensible.wav": ("0x00000003 (FL FR)", "00000001-0000-0010"),
                    "sox-s24-extensible-rifx.wav": ("0x00000003 (FL FR)", "00010000-0000-1000"),
                    "sox-6ch-extensible.wav": ("0x0000003F (FL FR FC LFE BL BR)", "00000001-0000-0010"),
                    "ffmpeg-bext.wav": ("0x00000003 (FL FR)", "00000001-0000-0010")}
        for name, (mask, guid) in expected.items():
            with self.subTest(name):
                values = fields(only(decoded(name), "fmt "))
                self.assertEqual(values["Channel mask"], mask)
                standard = guid == "00000001-0000-0010"
                self.assertEqual(values["Sub-format"], guid + "-8000-00AA00389B71 (PCM" + (
                    ")" if standard else " in sox's byte-swapped form, not the standard GUID "
                    "00000001-0000-0010-8000-00AA00389B71)"))
                self.assertEqual(int(tool("soxi", "-c", fixture(name))), number(values["Channels"]))

    def test_markers_as_libsndfile_reads_them(self):
        name = "sndfile-markers.wav"
        nodes = decoded(name)
        report = tool("sndfile-info", fixture(name))
        cue = only(nodes, "cue ")
        reported = re.findall(r"Cue ID :\s*(\d+)\s+Pos :\s*(\d+)\s+Chunk : (\S+)\s+Chk Start : (\d+)\s+"
                              r"Blk Start : (\d+)\s+Offset :\s*(\d+)", report)
        self.assertEqual(cue["summary"], f"{len(reported)} cue points")
        values = fields(cue)
        for index, (identifier, position, chunk, _, _, offset) in enumerate(reported, 1):
            self.assertEqual(values[f"Cue {index} identifier"], identifier)
            self.assertEqual(values[f"Cue {index} position"], position)
            self.assertEqual(values[f"Cue {index} chunk"], f'"{chunk}"')
            self.assertEqual(values[f"Cue {index} sample offset"], offset)
        smpl = fields(only(nodes, "smpl"))
        self.assertEqual(number(smpl["MIDI unity note"]), int(re.search(r"Midi Note\s*:\s*(\d+)", report)[1]))
        self.assertEqual(number(smpl["Sample period"]), int(re.search(r"Period\s*:\s*(\d+)", report)[1]))
        self.assertEqual(smpl["Loops"], re.search(r"Loop Count\s*:\s*(\d+)", report)[1])
        loop = re.search(r"Type :\s*(\d+)\s+Start :\s*(\d+)\s+End :\s*(\d+)", report)
        self.assertEqual((number(smpl["Loop 1 type"]), smpl["Loop 1 start"], smpl["Loop 1 end"]),
                         (int(loop[1]), loop[2], loop[3]))
        self.assertEqual(fields(only(nodes, "fact"))["Sample frames"], re.search(r"frames\s*:\s*(\d+)", report)[1])
        peak = fields(only(nodes, "PEAK"))
        for channel, position, value in re.findall(r"^\s+(\d+)\s+(\d+)\s+([\d.]+)$", report, re.M):
            self.assertEqual(number(peak[f"Channel {int(channel) + 1} peak position"]), int(position))
            shown = peak[f"Channel {int(channel) + 1} peak"]
            self.assertAlmostEqual(decimal(shown), float(value), places=5)
            decibels = float(re.search(r"\((-?[\d.]+) dBFS\)", shown)[1])
            self.assertAlmostEqual(decibels, 20 * math.log10(float(value)), places=2)
        for chunk_id in ("INAM", "IART", "ICMT"):
            text = re.search(rf"{chunk_id} : (.*)", report)[1]
            self.assertEqual(only(nodes, chunk_id)["summary"].split(": ", 1)[1], text)

    def test_broadcast_extension_as_exiftool_and_libsndfile_read_it(self):
        for name in ("ffmpeg-bext.wav", "ffmpeg-bext-utf8.wav", "sndfile-markers.wav"):
            with self.subTest(name):
                values = fields(only(decoded(name), "bext"))
                exif = json.loads(tool("exiftool", "-j", "-RIFF:all", fixture(name)))[0]
                self.assertEqual(values["Description"], exif["Description"])
                self.assertEqual(values["Originator"], exif["Originator"])
                self.assertEqual(text_of(values["Originator reference"]), exif["OriginatorReference"])
                date = (text_of(values["Origination date"]) + " " + text_of(values["Origination time"])).strip()
                self.assertEqual(date, exif["DateTimeOriginal"].replace(":", "-", 2))
                self.assertEqual(number(values["Time reference"]), exif["TimeReference"])
                # Hours since midnight go past a day as they are.
                elapsed = exif["TimeReference"] / exif["SampleRate"]
                self.assertIn(f"({int(elapsed // 3600):02d}:{int(elapsed // 60 % 60):02d}:{int(elapsed % 60):02d}.",
                              values["Time reference"])
                self.assertEqual(number(values["Version"]), exif["BWFVersion"])
                umid = "0" * 64 if values["UMID"] == "none" else values["UMID"]
                self.assertEqual(umid, exif["BWF_UMID"])
                self.assertEqual(coding_history(values), same_text(exif["CodingHistory"]))
        loudness = fields(only(decoded("sndfile-markers.wav"), "bext"))
        report = tool("sndfile-metadata-get", "--bext-loudness-value", "--bext-loudness-range", "--bext-max-truepeak",
                      "--bext-max-momentary", "--bext-max-shortterm", fixture("sndfile-markers.wav"))
        for field, label in (("Loudness value", "Loudness value"), ("Loudness range", "Loudness range"),
                             ("Maximum true peak level", "Max. true peak level"),
                             ("Maximum momentary loudness", "Max. momentary level"),
                             ("Maximum short-term loudness", "Max. short term level")):
            reported = re.search(rf"{re.escape(label)}\s*:\s*(\S+)", report)[1]
            self.assertEqual(loudness[field].split()[0], reported, field)
        # ffmpeg reads the time reference and the UMID back as its own tags.
        tags = json.loads(tool("ffprobe", "-v", "error", "-show_format", "-of", "json",
                               fixture("ffmpeg-bext.wav")))["format"]["tags"]
        values = fields(only(decoded("ffmpeg-bext.wav"), "bext"))
        self.assertEqual(str(number(values["Time reference"])), tags["time_reference"])
        self.assertEqual("0x" + values["UMID"], tags["umid"])


class AviFiles(unittest.TestCase):
    def streams(self, name):
        return json.loads(tool("ffprobe", "-v", "error", "-count_packets", "-show_streams", "-of", "json",
                               fixture(name)))["streams"]

    def test_headers_and_streams_as_ffprobe_and_exiftool_report_them(self):
        for name in (n for n in REAL_FILES if n.endswith(".avi")):
            with self.subTest(name):
                nodes = decoded(name)
                streams = self.streams(name)
                exif = json.loads(tool("exiftool", "-j", "-RIFF:all", fixture(name)))[0]
                main = fields(only(nodes, "avih"))
                self.assertEqual(number(main["Streams"]), len(streams))
                self.assertEqual(number(main["Total frames"]), exif["FrameCount"])
                self.assertEqual(number(main["Width"]), exif["ImageWidth"])
                self.assertEqual(number(main["Height"]), exif["ImageHeight"])
                self.assertAlmostEqual(1e6 / number(main["Microseconds per frame"]), exif["FrameRate"], places=2)
                headers = nodes_with_id(nodes, "strh")
                formats = nodes_with_id(nodes, "strf")
                self.assertEqual(len(headers), len(streams))
                for header, stream_format, stream in zip(headers, formats, streams):
                    self.check_stream(fields(header), fields(stream_format), stream)

    def check_stream(self, header, stream_format, stream):
        kind = {"video": '"vids" (video)', "audio": '"auds" (audio)'}[stream["codec_type"]]
        self.assertEqual(header["Type"], kind)
        rate, scale = number(header["Rate"]), number(header["Scale"])
        if stream["codec_type"] == "video":
            self.assertEqual(header["Handler"], f'"{stream["codec_tag_string"]}"')
            self.assertEqual(stream_format["Compression"], f'"{stream["codec_tag_string"]}"')
            self.assertEqual(number(stream_format["Width"]), stream["width"])
            self.assertEqual(abs(number(stream_format["Height"])), stream["height"])
            num, den = map(int, stream["r_frame_rate"].split("/"))
            self.assertEqual(rate * den, num * scale)
            self.assertEqual(header["Length"].split(",")[0], f'{stream["nb_frames"]} frames')
            self.assertAlmostEqual(seconds(header["Length"].split(", ")[1]), float(stream["duration"]), places=3)
        else:
            self.assertEqual(number(stream_format["Sample rate"]), int(stream["sample_rate"]))
            self.assertEqual(number(stream_format["Channels"]), stream["channels"])
            self.assertEqual(number(stream_format["Bits per sample"]), stream["bits_per_sample"])
            self.assertEqual(rate // scale * number(header["Sample size"]) // stream["channels"],
                             int(stream["sample_rate"]) * stream["bits_per_sample"] // 8)

    def test_stream_names_and_index_as_ffprobe_reports_them(self):
        nodes = decoded("ffmpeg-av.avi")
        streams = self.streams("ffmpeg-av.avi")
        names = [node["summary"] for node in nodes_with_id(nodes, "strn")]
        self.assertEqual(names, ["Stream name: " + stream["tags"]["title"] for stream in streams])
        index = fields(only(nodes, "idx1"))
        self.assertEqual(number(index['Entries for "00dc"']), int(streams[0]["nb_read_packets"]))
        self.assertEqual(number(index['Entries for "01wb"']), int(streams[1]["nb_read_packets"]))

    def test_open_dml_header_counts_the_video_frames(self):
        nodes = decoded("gst-odml.avi")
        video = next(s for s in self.streams("gst-odml.avi") if s["codec_type"] == "video")
        self.assertEqual(only(nodes, "dmlh")["summary"], f"OpenDML: {video['nb_frames']} frames in all")


def webpinfo_chunks(name):
    """webpinfo's report as (chunk id, length, {key: value}, offset) per chunk."""
    chunks = []
    for line in tool("webpinfo", "-bitstream_info", fixture(name)).splitlines():
        head = re.match(r"Chunk (.{4}) at offset\s+(\d+), length\s+(\d+)", line)
        if head:
            chunks.append((head[1], int(head[3]), {}, int(head[2])))
        elif chunks and ":" in line:
            key, value = line.split(":", 1)
            chunks[-1][2][key.strip()] = value.strip()
        elif chunks and line.strip().startswith("Canvas size"):
            chunks[-1][2]["Canvas size"] = line.strip()[len("Canvas size "):]
    return chunks


class WebpFiles(unittest.TestCase):
    def test_chunks_as_webpinfo_reports_them(self):
        for name in (n for n in REAL_FILES if n.endswith(".webp")):
            with self.subTest(name):
                nodes = [n for n in decoded(name) if n["id"] not in ("RIFF", "RIFX")]
                reported = webpinfo_chunks(name)
                # webpinfo lists the chunks inside each animation frame after it.
                frames = [(offset, offset + length) for chunk_id, length, _, offset in reported if chunk_id == "ANMF"]
                inner = [chunk for chunk in reported if any(start < chunk[3] < end for start, end in frames)]
                outer = [chunk for chunk in reported if chunk not in inner]
                self.assertEqual([n["id"] for n in nodes], [chunk[0] for chunk in outer])
                for node, (chunk_id, length, report, _) in zip(nodes, outer):
                    # webpinfo's length counts the header and the pad byte.
                    self.assertEqual(node["size"] + node["size"] % 2, length - 8)
                    self.check_chunk(chunk_id, fields(node), node["summary"], report)
                frame_chunks = [v for n in nodes if n["id"] == "ANMF" for f, _, _, v in n["fields"] if f == "Frame chunk"]
                self.assertEqual(len(frame_chunks), len(inner))
                for frame, (chunk_id, length, report, _) in zip(frame_chunks, inner):
                    self.check_frame_chunk(frame, chunk_id, length, report)
                for frame in (n for n in nodes if n["id"] == "ANMF"):
                    has_alpha = any(v.startswith('"ALPH"') for f, _, _, v in frame["fields"] if f == "Frame chunk")
                    self.assertEqual(fields(frame)["Alpha"] != "none", has_alpha)

    def check_frame_chunk(self, frame, chunk_id, length, report):
        parts = frame.split(", ")
        self.assertEqual(parts[0], f'"{chunk_id}"')
        size = number(parts[1])
        self.assertEqual(size + size % 2, length - 8)
        if chunk_id == "ALPH":
            compression = {"0": "compression none", "1": "compression lossless"}[report["Compression"]]
            self.assertEqual(parts[2:], [compression, "filter " + report["Filter"].split(" (")[0].lower()])
        else:
            self.assertEqual(parts[2], f"{report['Width']}x{report['Height']}")

    def check_chunk(self, chunk_id, values, summary, report):
        if chunk_id == "VP8X":
            flags = values["Flags"]
            for key, feature in (("ICCP", "ICC profile"), ("Alpha", "alpha"), ("EXIF", "EXIF"), ("XMP", "XMP"),
                                 ("Animation", "animation")):
                self.assertEqual(feature in flags, report[key] == "1", key)
            width, height = report["Canvas size"].split(" x ")
            self.assertEqual((number(values["Canvas width"]), number(values["Canvas height"])),
                             (int(width), int(height)))
        elif chunk_id == "ANIM":
            self.assertEqual(number(values["Loop count"]), int(report["Loop count"]))
            argb = report["Background color"].split(")")[1].split()
            self.assertEqual(values["Background colour"], f"#{''.join(argb[1:]).upper()}, alpha {int(argb[0], 16)}")
        elif chunk_id == "ANMF":
            for key, field in (("Offset_X", "X offset"), ("Offset_Y", "Y offset"), ("Width", "Width"),
                               ("Height", "Height"), ("Duration", "Duration")):
                self.assertEqual(number(values[field]), int(report[key]), key)
            self.assertEqual("no blending" in values["Flags"], report["Blend"] == "1")
            self.assertEqual("disposed to background" in values["Flags"], report["Dispose"] == "1")
        elif chunk_id in ("VP8 ", "VP8L"):
            self.assertEqual((number(values["Width"]), number(values["Height"])),
                             (int(report["Width"]), int(report["Height"])))
            if chunk_id == "VP8L":
                self.assertEqual(values["Alpha"] == "used", report["Alpha"] == "1")
        elif chunk_id in ("ICCP", "EXIF", "XMP "):
            self.assertIn("bytes", summary)

    def test_colour_profile_and_exif_tags_as_exiftool_reads_them(self):
        name = "cwebp-metadata.webp"
        nodes = decoded(name)
        read = json.loads(tool("exiftool", "-j", "-n", "-ICC_Profile:all", "-EXIF:all", fixture(name)))[0]
        profile = fields(only(nodes, "ICCP"))
        for field, tag in (("Preferred CMM", "ProfileCMMType"), ("Device class", "ProfileClass"),
                           ("Colour space", "ColorSpaceData"), ("Connection space", "ProfileConnectionSpace"),
                           ("Creator", "ProfileCreator")):
            self.assertEqual(profile[field].split(" (")[0], f'"{read[tag]}"', field)
        self.assertEqual(profile["Created"], read["ProfileDateTime"].replace(":", "-", 2))
        self.assertEqual(profile["Description"], read["ProfileDescription"])
        self.assertIn(read["ProfileDescription"], only(nodes, "ICCP")["summary"])
        exif = fields(only(nodes, "EXIF"))
        for field, tag in (("Make", "Make"), ("Model", "Model"), ("Date taken", "DateTimeOriginal")):
            self.assertEqual(exif[field], read[tag], field)
        self.assertEqual(number(exif["Orientation"]), read["Orientation"])


class SoundFontFiles(unittest.TestCase):
    def test_soundfont_as_sf2dump_reports_it(self):
        name = "polyphone-tiny.sf2"
        nodes = decoded(name)
        report = tool("sf2dump", fixture(name))
        major, minor = re.search(r"Version: (\d+)\.(\d+)", report).groups()
        self.assertEqual(only(nodes, "ifil")["summary"], f"SoundFont {int(major)}.{int(minor):02d}")
        self.assertEqual(only(nodes, "INAM")["summary"], "Bank name: " + re.search(r"Bank Name: (.*)", report)[1])
        self.assertEqual(only(nodes, "isng")["summary"], "Sound engine: " + re.search(r"Sound Engine: (.*)", report)[1])
        presets = re.findall(r"^\t(\S.*?) \(Preset: (\d+), Bank: (\d+)", report, re.M)
        self.assertEqual([(v, n) for n, _, _, v in only(nodes, "phdr")["fields"]],
                         [(preset, f"Preset {bank}:{number}") for preset, number, bank in presets])
        samples = re.findall(r"^\t(\S+) \(Depth: \d+, SampleRate: (\d+)", report, re.M)
        headers = only(nodes, "shdr")["fields"]
        self.assertEqual([(v, n) for n, _, _, v in headers if re.fullmatch(r"Sample \d+, \d+ Hz", n)],
                         [(sample, f"Sample {i}, {rate} Hz") for i, (sample, rate) in enumerate(samples)])
        # Each sample's points and loop, as sf2dump reads them.
        points = re.findall(r"Start: (\d+), End: (\d+), Start Loop: (\d+), End Loop: (\d+)", report)
        said = {n: v for n, _, _, v in headers}
        self.assertEqual([(said[f"Sample {i} start"], said[f"Sample {i} end"], said[f"Sample {i} loop"])
                          for i in range(len(points))],
                         [(start, end, f"{loop_start} to {loop_end}") for start, end, loop_start, loop_end in points])
        instruments = re.findall(r"^\t(\S.*?) \(Instrument bag: \d+\)", report, re.M)
        self.assertEqual([v for _, _, _, v in only(nodes, "inst")["fields"]], instruments)
        pdta = only([n for n in nodes if n["label"].startswith("LIST:pdta")], "LIST")
        counts = re.findall(r"^(Samples|Instruments|Presets) \((\d+)\)", report, re.M)
        expected = {kind: int(count) for kind, count in counts}
        self.assertEqual(pdta["summary"], f"{expected['Presets']} preset, {expected['Instruments']} instrument, "
                                          f"{expected['Samples']} sample")


class CursorFiles(unittest.TestCase):
    def test_animated_cursor_as_file_and_identify_see_it(self):
        name = "script-cursor.ani"
        nodes = decoded(name)
        described = tool("file", "-b", fixture(name))
        title = only(nodes, "INAM")["summary"].split(": ", 1)[1]
        artist = only(nodes, "IART")["summary"].split(": ", 1)[1]
        self.assertIn(f'animated cursor "{title}" {artist}', described)
        icons = nodes_with_id(nodes, "icon")
        fram = next(n for n in nodes if n["label"].startswith("LIST:fram"))
        self.assertEqual(fram["summary"], f"{len(icons)} icons")
        self.assertEqual(number(fields(only(nodes, "anih"))["Frames"]), len(icons))
        with open(fixture(name), "rb") as file:
            data = file.read()
        with tempfile.TemporaryDirectory() as folder:
            for index, icon in enumerate(icons):
                path = os.path.join(folder, f"frame{index}.ico")
                with open(path, "wb") as out:
                    out.write(data[icon["pos"]:icon["pos"] + icon["size"]])
                width, height = tool("identify", "-format", "%w %h", path).split()
                self.assertTrue(icon["summary"].startswith(f"Icon {width}x{height}"), icon["summary"])
        steps = struct.unpack("<5I", data[only(nodes, "seq ")["pos"]:][:20])
        self.assertEqual([fields(only(nodes, "seq "))[f"Step {i}"] for i in range(5)],
                         [f"frame {step}" for step in steps])


class EveryRealFile(unittest.TestCase):
    def test_fields_lie_in_their_chunk_and_texts_are_safe(self):
        for name in REAL_FILES:
            with self.subTest(name):
                for node in decoded(name):
                    data_start = node["pos"] + (4 if node["id"] == "LIST" else 0)
                    end = node["pos"] + max(node["size"], 0)
                    texts = [node["summary"], *node["notes"]]
                    for field_name, offset, size, value in node["fields"]:
                        texts += [field_name, value]
                        if size > 0:
                            self.assertTrue(data_start <= offset and offset + size <= end, (node["label"], field_name))
                    for text in texts:
                        self.assertFalse([c for c in text if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F], text)
                    self.assertEqual(node["notes"], [], node["label"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
