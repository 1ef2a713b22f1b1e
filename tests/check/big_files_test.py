#!/usr/bin/env python3
"""Files past 4 GiB, as capture tools and recorders write them: an OpenDML
AVI of 5 GiB in five forms (RIFF:AVI, then RIFF:AVIX parts, each with its
standard index, the first with idx1, indx pointing at every part's index)
and an RF64 WAV of 5 GiB and its BW64 twin, whose sizes are in ds64. Both
are made sparse in the test's own folder (their data are holes, so making
them takes no time and no disk) and deleted after; a few bytes written at
the far end of the data show that what is read there is the file's.

Every form is walked and listed, node numbers run on through them, the
sizes from ds64 are in the labels and in JSON's "resolvedSize", --check
finds nothing, and --extract and --hex read the right bytes past 4 GiB.
ffprobe and sndfile-info, which read these files their own way, agree on
the frames and the sample frames.

Usage: big_files_test.py OSTROVANE_DUMP
"""
import json
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

GiB = 1 << 30
WIDTH, HEIGHT = 1280, 720
FRAME = WIDTH * HEIGHT * 3
PART = GiB  # each form of the AVI holds about this much
MARK = b"far end!"


def chunk_header(identifier, size):
    return identifier + struct.pack("<I", size)


class SparseWriter:
    """Writes pieces at their offsets and leaves holes between them."""

    def __init__(self, path):
        self.file = open(path, "wb")
        self.at = 0

    def put(self, data):
        self.file.seek(self.at)
        self.file.write(data)
        self.at += len(data)

    def skip(self, count):
        self.at += count

    def close(self, length):
        self.file.truncate(length)
        self.file.close()


def make_opendml_avi(path, total_frames):
    """RIFF:AVI with hdrl, movi, ix00 and idx1, then RIFF:AVIX parts with
    movi and ix00, as ffmpeg lays them out; indx's room is written last."""
    per_part = PART // (FRAME + 8)
    parts = [min(per_part, total_frames - start) for start in range(0, total_frames, per_part)]
    writer = SparseWriter(path)
    # The header list: avih, a video stream's strh, strf and indx, odml's dmlh.
    indx_entries = len(parts)
    indx_size = 24 + 16 * indx_entries
    strl = (chunk_header(b"strh", 56) +
            b"vids" + bytes(4) + struct.pack("<IHHIIIIIIiI4h", 0, 0, 0, 0, 1, 25, 0, total_frames, FRAME, -1, 0,
                                             0, 0, WIDTH, HEIGHT) +
            chunk_header(b"strf", 40) +
            struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, FRAME, 0, 0, 0, 0) +
            chunk_header(b"indx", indx_size))
    strl_size = 4 + len(strl) + indx_size
    odml = chunk_header(b"LIST", 4 + 8 + 248) + b"odml" + chunk_header(b"dmlh", 248) + struct.pack("<I244x", total_frames)
    hdrl_size = 4 + 8 + 56 + 8 + strl_size + len(odml)
    avih = struct.pack("<IIIIIIIIII", 40000, FRAME * 25, 0, 0x110, parts[0], 0, 1, FRAME, WIDTH, HEIGHT) + bytes(16)
    hdrl = chunk_header(b"LIST", hdrl_size) + b"hdrl" + chunk_header(b"avih", 56) + avih
    hdrl += chunk_header(b"LIST", strl_size) + b"strl" + strl
    indx_at = 12 + len(hdrl)  # the data of indx
    super_entries = []
    start = 0
    last_data = None
    for part, frames in enumerate(parts):
        form_start = writer.at
        movi_size = 4 + frames * (8 + FRAME) + 8 + 24 + 8 * frames
        idx1_size = 16 * frames if part == 0 else 0
        if part == 0:
            form_size = 4 + len(hdrl) + indx_size + len(odml) + 8 + movi_size + 8 + idx1_size
            writer.put(b"RIFF" + struct.pack("<I", form_size) + b"AVI ")
            writer.put(hdrl)
            writer.skip(indx_size)
            writer.put(odml)
        else:
            form_size = 4 + 8 + movi_size
            writer.put(b"RIFF" + struct.pack("<I", form_size) + b"AVIX")
        writer.put(chunk_header(b"LIST", movi_size) + b"movi")
        movi_type = writer.at - 4
        offsets = []
        for _ in range(frames):
            offsets.append(writer.at)
            writer.put(chunk_header(b"00dc", FRAME))
            last_data = writer.at
            writer.skip(FRAME)
        ix_at = writer.at
        ix = struct.pack("<HBBI4sQI", 2, 0, 1, frames, b"00dc", movi_type, 0)
        ix += b"".join(struct.pack("<II", header + 8 - movi_type, FRAME) for header in offsets)
        writer.put(chunk_header(b"ix00", len(ix)) + ix)
        super_entries.append(struct.pack("<QII", ix_at, 8 + len(ix), frames))
        if part == 0:
            idx1 = b"".join(b"00dc" + struct.pack("<III", 0x10, header - movi_type, FRAME) for header in offsets)
            writer.put(chunk_header(b"idx1", len(idx1)) + idx1)
        assert writer.at == form_start + 8 + form_size
        start += frames
    end = writer.at
    writer.at = indx_at
    writer.put(struct.pack("<HBBI4s12x", 4, 0, 0, indx_entries, b"00dc") + b"".join(super_entries))
    writer.at = last_data + FRAME - len(MARK)
    writer.put(MARK)
    writer.close(end)
    return parts, last_data


def make_rf64(path, data_size, identifier=b"RF64"):
    """A 16-bit stereo 48 kHz WAV whose form and data sizes are in ds64."""
    fmt = chunk_header(b"fmt ", 16) + struct.pack("<HHIIHH", 1, 2, 48000, 192000, 4, 16)
    head_size = 12 + 8 + 28 + len(fmt) + 8
    riff_size = head_size - 8 + data_size
    ds64 = chunk_header(b"ds64", 28) + struct.pack("<QQQI", riff_size, data_size, data_size // 4, 0)
    writer = SparseWriter(path)
    writer.put(identifier + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt + chunk_header(b"data", 0xFFFFFFFF))
    writer.at = head_size + data_size - len(MARK)
    writer.put(MARK)
    writer.close(head_size + data_size)
    return head_size


def dump(tool, *arguments):
    return subprocess.run([tool, *arguments], capture_output=True)


def check_silent(tool, path, failures):
    result = dump(tool, "--check", str(path))
    if result.returncode != 0 or result.stdout or result.stderr:
        failures.append(f"{path.name}: --check exit {result.returncode}: {result.stdout.decode()}"
                        f"{result.stderr.decode()}")


def check_avi(tool, folder, failures):
    path = folder / "opendml-5gib.avi"
    total = 5 * GiB // (FRAME + 8) + 1
    parts, last_data = make_opendml_avi(path, total)
    if path.stat().st_size <= 5 * GiB:
        failures.append(f"the AVI holds only {path.stat().st_size} bytes")
    check_silent(tool, path, failures)
    tree = json.loads(dump(tool, "--json", str(path)).stdout)
    roots = [node for node in tree["nodes"] if node["depth"] == 0]
    labels = [node["label"].split()[0] for node in roots]
    if labels != ["RIFF:AVI"] + ["RIFF:AVIX"] * (len(parts) - 1):
        failures.append(f"the forms listed: {labels}")
    frames = sum(1 for node in tree["nodes"] if node["id"] == "00dc")
    if frames != total or tree["notes"] or tree["error"]:
        failures.append(f"{frames} frames of {total} listed; notes {tree['notes']}, error {tree['error']}")
    last = max(node for node, listed in enumerate(tree["nodes"]) if listed["id"] == "00dc")
    far = dump(tool, "--extract", str(last), "--offset", str(FRAME - len(MARK)), str(path))
    if far.stdout != MARK:
        failures.append(f"--extract of node {last}'s last bytes gave {far.stdout[:16]!r}")
    summary = dump(tool, "--summaries", str(path)).stdout.decode().splitlines()
    ix = [line for line in summary if line.strip().startswith("ix00")]
    if len(ix) != len(parts) or f"form {len(parts)} (RIFF:AVIX)" not in ix[-1]:
        failures.append(f"the standard indexes: {ix}")
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=nb_frames",
                            "-of", "csv=p=0", str(path)], capture_output=True, text=True)
    if probe.stdout.strip() != str(total):
        failures.append(f"ffprobe counts {probe.stdout.strip()} frames, not {total}")
    path.unlink()


def check_rf64(tool, folder, failures):
    data_size = 5 * GiB
    for identifier in (b"RF64", b"BW64"):
        path = folder / f"{identifier.decode().lower()}-5gib.wav"
        head = make_rf64(path, data_size, identifier)
        check_silent(tool, path, failures)
        lines = dump(tool, str(path)).stdout.decode().splitlines()
        expected = [f"{identifier.decode()}:WAVE {head - 12 + data_size} bytes", "  ds64 28 bytes", "  fmt  16 bytes",
                    f"  data {data_size} bytes"]
        if lines != expected:
            failures.append(f"{path.name}: the tree reads {lines}")
        nodes = json.loads(dump(tool, "--json", str(path)).stdout)["nodes"]
        data = nodes[-1]
        if data["size"] != -1 or data.get("resolvedSize") != data_size or nodes[0].get("resolvedSize") != head - 12 + data_size:
            failures.append(f"{path.name}: JSON gives {nodes[0]} and {data}")
        far = dump(tool, "--extract", "3", "--offset", str(data_size - len(MARK)), str(path))
        hex_lines = dump(tool, "--hex", "3", "--offset", str(data_size - 8), str(path)).stdout.decode()
        if far.stdout != MARK or not hex_lines.startswith(f"{head + data_size - 8}: "):
            failures.append(f"{path.name}: the data's far end reads {far.stdout!r} and {hex_lines!r}")
        summary = dump(tool, "--summaries", str(path)).stdout.decode()
        if f"{data_size // 4} sample frames" not in summary:
            failures.append(f"{path.name}: the summaries say {summary}")
        if identifier == b"RF64":
            info = subprocess.run(["sndfile-info", str(path)], capture_output=True, text=True).stdout
            if f"Frames      : {data_size // 4}" not in info:
                failures.append(f"sndfile-info reads otherwise:\n{info}")
        path.unlink()


def main():
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        check_avi(tool, Path(folder), failures)
        check_rf64(tool, Path(folder), failures)
    for failure in failures:
        print(failure)
    if not failures:
        print("a 5 GiB OpenDML AVI of several forms and 5 GiB RF64 and BW64 files: walked whole, nothing noted")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
