#!/usr/bin/env python3
"""No false alarms on the 64-bit WAVs: what ffmpeg writes with -rf64 always
(RF64, its sizes in ds64) in each of its PCM codings, with a broadcast
extension and with a peak envelope, and with -rf64 auto (a RIFF with the
JUNK that ds64 would take the place of); and BW64, which ffmpeg does not
write, made from each RF64 by its identifier, as the two are laid out
alike. --check finds nothing, the tree and JSON give data's size from
ds64, and libsndfile counts the sample frames the summary counts.

Usage: tool_files_rf64_test.py OSTROVANE_DUMP
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1.5", "-ac", "2"]

# name: options after the input.
MADE = {
    "s16": ["-c:a", "pcm_s16le", "-rf64", "always"],
    "s24": ["-c:a", "pcm_s24le", "-rf64", "always"],
    "f32": ["-c:a", "pcm_f32le", "-rf64", "always"],
    "s16-bext": ["-c:a", "pcm_s16le", "-rf64", "always", "-write_bext", "1", "-metadata", "description=Take 1"],
    "s16-peak": ["-c:a", "pcm_s16le", "-rf64", "always", "-write_peak", "on"],
    "s16-auto": ["-c:a", "pcm_s16le", "-rf64", "auto"],
}


def dump(tool, *arguments):
    return subprocess.run([tool, *arguments], capture_output=True, text=True)


def frames_by_sndfile(path):
    for line in subprocess.run(["sndfile-info", str(path)], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Frames"):
            return int(line.split(":")[1])
    return None


def problems(tool, path, frames):
    found = []
    check = dump(tool, "--check", str(path))
    if check.returncode != 0 or check.stdout or check.stderr:
        found.append(f"--check exit {check.returncode}: {check.stdout}{check.stderr}")
    tree = json.loads(dump(tool, "--json", str(path)).stdout)
    data = [node for node in tree["nodes"] if node["id"] == "data"]
    wide = tree["nodes"][0]["id"] in ("RF64", "BW64")
    if tree["notes"] or len(data) != 1 or (wide and "resolvedSize" not in data[0]):
        found.append(f"the JSON tree: {tree}")
    summary = dump(tool, "--summaries", str(path)).stdout
    if frames is not None and f"data {data[0].get('resolvedSize', data[0]['size'])} bytes — {frames} sample frames" \
            not in summary:
        found.append(f"libsndfile counts {frames} sample frames; the summaries say\n{summary}")
    return found


def main():
    tool = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        for name, options in MADE.items():
            path = Path(folder, f"{name}.wav")
            subprocess.run([*FFMPEG, *TONE, *options, str(path)], check=True)
            frames = frames_by_sndfile(path)
            failed += [f"{name}: {problem}" for problem in problems(tool, path, frames)]
            bytes_ = path.read_bytes()
            if bytes_[:4] == b"RF64":
                twin = Path(folder, f"{name}-bw64.wav")
                twin.write_bytes(b"BW64" + bytes_[4:])
                failed += [f"{name} as BW64: {problem}" for problem in problems(tool, twin, frames)]
    print(f"{len(MADE)} WAVs that ffmpeg wrote with -rf64, and their BW64 twins")
    for failure in failed:
        print(failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
