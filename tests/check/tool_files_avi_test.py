#!/usr/bin/env python3
"""No false alarms on AVI: files ffmpeg writes in the modes that matter
(several streams, B-frames, codecs of every kind of format, and one over
1 GiB, which it writes in two parts with OpenDML indexes) get no note from
--check. The files over 1 GiB list both parts, RIFF:AVI and RIFF:AVIX,
with all their chunks: as many frames as ffprobe counts.

Usage: tool_files_avi_test.py OSTROVANE_DUMP
"""
import subprocess
import sys
import tempfile
from pathlib import Path

FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
PICTURE = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"]
LOW_TONE = ["-f", "lavfi", "-i", "sine=frequency=220:sample_rate=22050:duration=2"]
MAP_THREE = ["-map", "0:v", "-map", "1:a", "-map", "2:a"]

# name: inputs and options after them.
MADE = {
    "video-and-two-audio": [*PICTURE, *TONE, *LOW_TONE, *MAP_THREE, "-c:v", "mpeg4", "-c:a", "pcm_s16le"],
    "two-audio-codecs": [*PICTURE, *TONE, *LOW_TONE, *MAP_THREE, "-c:v", "mjpeg", "-c:a:0", "libmp3lame",
                         "-c:a:1", "ac3"],
    "mpeg4-b-frames": [*PICTURE, *TONE, "-c:v", "mpeg4", "-bf", "2", "-c:a", "libmp3lame"],
    "xvid-b-frames": [*PICTURE, *TONE, "-c:v", "libxvid", "-bf", "2", "-c:a", "ac3"],
    "x264-b-frames": [*PICTURE, *TONE, "-c:v", "libx264", "-bf", "3", "-c:a", "pcm_s24le"],
    "mjpeg-ima": [*PICTURE, *TONE, "-c:v", "mjpeg", "-c:a", "adpcm_ima_wav"],
    "mjpeg-msadpcm-stereo": [*PICTURE, *TONE, "-ac", "2", "-c:v", "mjpeg", "-c:a", "adpcm_ms"],
    "rawvideo-u8": [*PICTURE, *TONE, "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_u8"],
    "rawvideo-yuv-float": [*PICTURE, *TONE, "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le"],
    "rawvideo-palette": [*PICTURE, "-c:v", "rawvideo", "-pix_fmt", "pal8"],
    "huffyuv-mulaw": [*PICTURE, *TONE, "-c:v", "huffyuv", "-c:a", "pcm_mulaw"],
    "dv-pcm": ["-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=1", *TONE, "-c:v", "dvvideo",
               "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ar", "48000"],
    "audio-only-mp3": [*TONE, "-c:a", "libmp3lame"],
    "audio-only-5.1": [*TONE, "-af", "aformat=channel_layouts=5.1", "-c:a", "pcm_s16le"],
    # The audio codings ffmpeg puts in AVI besides those above, each under the rules of a WAVE's format.
    "mjpeg-gsm": [*PICTURE, *TONE, "-ar", "8000", "-c:v", "mjpeg", "-c:a", "libgsm_ms"],
    "mjpeg-g726": [*PICTURE, *TONE, "-ar", "8000", "-c:v", "mjpeg", "-c:a", "adpcm_g726"],
    "mjpeg-yamaha": [*PICTURE, *TONE, "-c:v", "mjpeg", "-c:a", "adpcm_yamaha"],
    "mjpeg-alaw-s24": [*PICTURE, *TONE, *LOW_TONE, *MAP_THREE, "-c:v", "mjpeg", "-c:a:0", "pcm_alaw",
                       "-c:a:1", "pcm_s24le"],
    "mpeg4-aac": [*PICTURE, *TONE, "-c:v", "mpeg4", "-c:a", "aac"],
    "mpeg4-flac": [*PICTURE, *TONE, "-c:v", "mpeg4", "-c:a", "flac"],
    # Pictures of a colour table and of other pixel layouts.
    "zmbv-palette": [*PICTURE, "-c:v", "zmbv", "-pix_fmt", "pal8"],
    "png-palette": [*PICTURE, "-c:v", "png", "-pix_fmt", "pal8"],
    "rawvideo-gray": [*PICTURE, "-c:v", "rawvideo", "-pix_fmt", "gray"],
    "msvideo1": [*PICTURE, "-c:v", "msvideo1"],
    # More index entries than one read of the index holds.
    "many-entries": ["-f", "lavfi", "-i", "testsrc=size=16x16:rate=1000:duration=5", "-f", "lavfi", "-i",
                     "sine=sample_rate=8000:duration=5", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_u8"],
}

# What the summaries must say of some of them: the unit of an ADPCM
# stream's rate and length is a block of the samples its format gives, and
# an index's count is that of all its entries, not of the entries read.
SUMMARIES = {
    "mjpeg-ima": lambda lines, sizes: any("blocks of 2041 samples per second" in line and "Audio stream" in line
                                          for line in lines),
    "many-entries": lambda lines, sizes: any(line.strip().startswith(f"idx1 {sizes['idx1']} bytes — "
                                                                     f"{sizes['idx1'] // 16} index entries,")
                                             for line in lines),
}

# Over 1 GiB of raw frames: the first part ends near 1 GiB and the rest
# go into an AVIX part. Video alone, where the first part's header counts
# the frame that opens the second; and with compressed audio, which the
# extended header counts with the frames.
BIG = {
    "big-video-only": ["-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-frames:v", "418",
                       "-c:v", "rawvideo", "-pix_fmt", "bgr24"],
    "big-with-mp3": ["-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-f", "lavfi", "-i",
                     "sine=sample_rate=48000", "-frames:v", "419", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                     "-c:a", "libmp3lame", "-shortest"],
}


def check(dump, path):
    result = subprocess.run([dump, "--check", str(path)], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def summaries_hold(dump, name, path):
    lines = subprocess.run([dump, "--summaries", str(path)], capture_output=True, text=True).stdout.splitlines()
    sizes = {}
    for line in lines:
        words = line.split()
        if len(words) >= 3 and words[2] == "bytes":
            sizes.setdefault(words[0], int(words[1]))
    return SUMMARIES[name](lines, sizes)


def both_parts_listed(dump, path):
    """RIFF:AVI then RIFF:AVIX, each with a movi list, and every frame
    (ffmpeg keeps time with an empty chunk, which ffprobe counts as none)."""
    lines = subprocess.run([dump, str(path)], capture_output=True, text=True).stdout.splitlines()
    forms = [line.split()[0] for line in lines if not line.startswith(" ")]
    movi = [line for line in lines if line.strip().startswith("LIST:movi")]
    frames = sum(1 for line in lines if line.strip().startswith("00dc") and line.split()[1] != "0")
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", str(path)], capture_output=True, text=True)
    return forms == ["RIFF:AVI", "RIFF:AVIX"] and len(movi) == 2 and str(frames) == probe.stdout.strip()


def main():
    dump = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        for name, options in MADE.items():
            path = work / f"{name}.avi"
            subprocess.run([*FFMPEG, *options, str(path)], check=True)
            code, said = check(dump, path)
            if code != 0 or said:
                failed.append(f"{name}: exit {code}\n{said}")
            if name in SUMMARIES and not summaries_hold(dump, name, path):
                failed.append(f"{name}: the summaries say otherwise")
        for name, options in BIG.items():
            path = work / f"{name}.avi"
            subprocess.run([*FFMPEG, *options, str(path)], check=True)
            if path.stat().st_size <= 1 << 30:
                failed.append(f"{name}: only {path.stat().st_size} bytes")
            code, said = check(dump, path)
            if code != 0 or said:
                failed.append(f"{name}: exit {code}\n{said}")
            if not both_parts_listed(dump, path):
                failed.append(f"{name}: the parts are not listed whole")
            path.unlink()
    print(f"{len(MADE) + len(BIG)} AVI files made by ffmpeg")
    for failure in failed:
        print(failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
