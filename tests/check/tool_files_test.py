#!/usr/bin/env python3
"""No false alarms: files that real tools write (sox, ffmpeg, libsndfile's
sndfile-convert, cwebp, gif2webp, img2webp, webpmux) get no note from the
walk nor from the checks of chunks against each other, in --check and in
the JSON tree. Every file is made afresh in a temporary folder, in the
encodings and layouts each tool offers: any note on one is a fault of ours.

Usage: tool_files_test.py OSTROVANE_DUMP FIXTURES_FOLDER
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3"]
PICTURE = ["-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=0.5"]

SOX_WAV = {
    "sox-u8": ["-b", "8", "-e", "unsigned-integer"],
    "sox-s16-stereo": ["-b", "16", "-c", "2"],
    "sox-s16-rifx": ["-b", "16", "-B"],
    "sox-s24": ["-b", "24"],
    "sox-s32": ["-b", "32"],
    "sox-float": ["-b", "32", "-e", "floating-point"],
    "sox-double": ["-b", "64", "-e", "floating-point"],
    "sox-alaw": ["-e", "a-law"],
    "sox-ulaw": ["-e", "u-law"],
    "sox-ms-adpcm": ["-e", "ms-adpcm"],
    "sox-ima-adpcm": ["-e", "ima-adpcm"],
    "sox-gsm": ["-e", "gsm-full-rate"],
    "sox-6ch": ["-b", "16", "-c", "6"],
    "sox-s24-stereo": ["-b", "24", "-c", "2"],
}

FFMPEG_WAV = {
    "ffmpeg-s16": ["-c:a", "pcm_s16le"],
    "ffmpeg-u8": ["-c:a", "pcm_u8"],
    "ffmpeg-s24": ["-c:a", "pcm_s24le"],
    "ffmpeg-s32": ["-c:a", "pcm_s32le"],
    "ffmpeg-f32": ["-c:a", "pcm_f32le"],
    "ffmpeg-f64": ["-c:a", "pcm_f64le"],
    "ffmpeg-alaw": ["-c:a", "pcm_alaw"],
    "ffmpeg-mulaw": ["-c:a", "pcm_mulaw"],
    "ffmpeg-ima": ["-c:a", "adpcm_ima_wav"],
    "ffmpeg-msadpcm": ["-c:a", "adpcm_ms"],
    "ffmpeg-mp3": ["-c:a", "libmp3lame"],
    "ffmpeg-gsm": ["-c:a", "libgsm_ms"],
    "ffmpeg-51": ["-af", "aformat=channel_layouts=5.1", "-c:a", "pcm_s16le"],
    "ffmpeg-quad-s24": ["-af", "aformat=channel_layouts=quad", "-c:a", "pcm_s24le"],
    "ffmpeg-bext": ["-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "description=take"],
    "ffmpeg-info": ["-c:a", "pcm_s16le", "-metadata", "title=Tone", "-metadata", "artist=Ostrovane"],
    "ffmpeg-rf64-auto": ["-c:a", "pcm_s16le", "-rf64", "auto"],
}

FFMPEG_AVI = {
    "ffmpeg-mjpeg-pcm": ["-c:v", "mjpeg", "-c:a", "pcm_s16le"],
    "ffmpeg-mpeg4-mp3": ["-c:v", "mpeg4", "-c:a", "libmp3lame"],
    "ffmpeg-x264-ac3": ["-c:v", "libx264", "-c:a", "ac3"],
    "ffmpeg-raw-u8": ["-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_u8"],
    "ffmpeg-ffv1-ima": ["-c:v", "ffv1", "-c:a", "adpcm_ima_wav"],
    "ffmpeg-huffyuv-msadpcm": ["-c:v", "huffyuv", "-c:a", "adpcm_ms"],
    "ffmpeg-msmpeg4-mp2": ["-c:v", "msmpeg4v2", "-c:a", "mp2"],
    "ffmpeg-cinepak-alaw": ["-c:v", "cinepak", "-c:a", "pcm_alaw"],
    "ffmpeg-mpeg4-stereo-s16": ["-c:v", "mpeg4", "-ac", "2", "-c:a", "pcm_s16le"],
}

SNDFILE_WAV = ["-pcmu8", "-pcm16", "-pcm24", "-pcm32", "-float32", "-float64", "-ulaw", "-alaw", "-ima-adpcm",
               "-ms-adpcm", "-gsm610"]


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def make_sounds(work):
    for name, options in SOX_WAV.items():
        run(["sox", "-n", "-r", "8000", *options, f"{name}.wav", "synth", "0.3", "sine", "440"], work)
    for name, options in FFMPEG_WAV.items():
        run([*FFMPEG, *TONE, *options, f"{name}.wav"], work)
    for option in SNDFILE_WAV:
        run(["sndfile-convert", option, "sox-s24.wav", f"sndfile{option}.wav"], work)
    run(["sndfile-convert", "-pcm16", "sox-s16-stereo.wav", "sndfile-stereo.wav"], work)
    run(["sndfile-convert", "-float32", "sox-6ch.wav", "sndfile-wavex.wavex"], work)


def make_videos(work):
    for name, options in FFMPEG_AVI.items():
        run([*FFMPEG, *PICTURE, *TONE, "-shortest", *options, f"{name}.avi"], work)
    run([*FFMPEG, *PICTURE, "-c:v", "mjpeg", "ffmpeg-video-only.avi"], work)
    run([*FFMPEG, *PICTURE, "-c:v", "mpeg4", "-vtag", "DIVX", "-g", "3", "ffmpeg-divx-gop.avi"], work)


def make_pictures(work):
    run([*FFMPEG, "-f", "lavfi", "-i", "testsrc=size=48x32:rate=1", "-frames:v", "1", "still.png"], work)
    run(["convert", "-size", "48x32", "xc:none", "-fill", "red", "-draw", "circle 20,15 20,4", "alpha.png"], work)
    run(["convert", "-size", "32x32", "xc:white", "-fill", "blue", "-draw", "rectangle 4,4 12,12", "-delay", "10",
         "(", "-size", "32x32", "xc:white", "-fill", "green", "-draw", "circle 16,16 16,4", ")",
         "(", "-size", "32x32", "xc:none", "-fill", "red", "-draw", "rectangle 20,20 30,30", ")",
         "-loop", "0", "moving.gif"], work)
    for name, options in {"cwebp-lossy": ["-q", "60"], "cwebp-lossless": ["-lossless"],
                          "cwebp-near-lossless": ["-near_lossless", "40"]}.items():
        run(["cwebp", "-quiet", *options, "still.png", "-o", f"{name}.webp"], work)
    for name, options in {"cwebp-alpha-lossy": ["-q", "60"], "cwebp-alpha-lossless": ["-lossless"],
                          "cwebp-alpha-exact": ["-exact", "-alpha_q", "50"]}.items():
        run(["cwebp", "-quiet", *options, "alpha.png", "-o", f"{name}.webp"], work)
    for name, options in {"gif2webp-lossy": ["-lossy"], "gif2webp-lossless": [], "gif2webp-mixed": ["-mixed"],
                          "gif2webp-min-size": ["-min_size"]}.items():
        run(["gif2webp", "-quiet", *options, "moving.gif", "-o", f"{name}.webp"], work)
    run(["img2webp", "-loop", "2", "-d", "100", "-lossy", "still.png", "-lossless", "alpha.png", "still.png",
         "-o", "img2webp-mixed.webp"], work)
    run(["img2webp", "-mixed", "-d", "80", "alpha.png", "still.png", "-o", "img2webp-auto.webp"], work)
    Path(work, "exif.bin").write_bytes(b"II*\0\010\0\0\0\0\0\0\0\0\0")
    run(["webpmux", "-set", "exif", "exif.bin", "cwebp-alpha-lossless.webp", "-o", "webpmux-exif-alpha.webp"], work)
    run(["webpmux", "-set", "exif", "exif.bin", "gif2webp-mixed.webp", "-o", "webpmux-exif-animated.webp"], work)
    run([*FFMPEG, *PICTURE, "-c:v", "libwebp_anim", "-loop", "0", "ffmpeg-animated.webp"], work)
    run([*FFMPEG, "-i", "alpha.png", "-c:v", "libwebp", "-lossless", "1", "ffmpeg-alpha.webp"], work)


def notes_of(dump, files):
    """The notes of each file, from --check and from the JSON tree."""
    check = subprocess.run([dump, "--check", *files], capture_output=True, text=True)
    found = {}
    for file in files:
        tree = json.loads(subprocess.run([dump, "--json", file], capture_output=True, text=True, check=True).stdout)
        if tree["notes"] or tree["error"]:
            found[file] = tree["notes"] or tree["error"]
    return check, found


def main():
    dump, fixtures = sys.argv[1], Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        make_sounds(work)
        make_videos(work)
        make_pictures(work)
        made = sorted(str(path) for path in work.iterdir() if path.suffix in (".wav", ".wavex", ".avi", ".webp"))
        real = sorted(str(path) for path in fixtures.iterdir() if path.is_file())
        check, found = notes_of(dump, made + real)
        print(f"{len(made)} files made by the tools, {len(real)} real fixtures")
        failed = check.returncode != 0 or check.stdout or found
        if failed:
            print(f"--check exited {check.returncode}:\n{check.stdout}{check.stderr}")
            for file, notes in found.items():
                print(f"{file}: {notes}")
            return 1
        print("no notes on any of them")
        return 0


if __name__ == "__main__":
    sys.exit(main())
