#!/usr/bin/env python3
"""No false alarms on WebP and animated cursors at real sizes: pictures of
hundreds of pixels and animations of dozens of frames made afresh by
cwebp, img2webp, gif2webp and webpmux (an ICC profile, Exif and XMP added
in each place webpmux, exiftool and cwebp put them, on still, lossless,
alpha and animated files), and cursors assembled from icotool's icons and cursors, with and
without a sequence and rates. None may get a note from the walk or from the
checks, in --check or in the JSON tree.

Usage: tool_files_webp_test.py OSTROVANE_DUMP
"""
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from tool_files_test import FFMPEG, notes_of  # noqa: E402


def run(command, cwd):
    """Runs a tool quietly (webpmux reports each file it saves), showing its words when it fails."""
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{command} failed: {done.stderr}")

PICTURE = ["-f", "lavfi", "-i", "testsrc=size=640x480:rate=1"]
MOVING = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3"]


def write_profile(path):
    """An ICC profile header with no tags: webpmux stores it as it is."""
    header = struct.pack(">I4sI4s4s4s", 132, b"none", 0x02100000, b"mntr", b"RGB ", b"XYZ ")
    header += bytes(12) + b"acsp" + bytes(128 - 40)
    path.write_bytes(header + struct.pack(">I", 0))


def make_sources(work):
    run([*FFMPEG, *PICTURE, "-frames:v", "1", "still.png"], work)
    run(["convert", "-size", "300x200", "xc:none", "-fill", "#f008", "-draw", "circle 150,100 150,10",
         "alpha.png"], work)
    run([*FFMPEG, *MOVING, "moving.gif"], work)
    run([*FFMPEG, *MOVING, "-vf", "format=rgba,geq=r='r(X,Y)':a='if(gt(X,80),255,0)'", "-f", "image2",
         "frame%02d.png"], work)
    write_profile(work / "profile.icc")
    (work / "exif.bin").write_bytes(b"II*\0\010\0\0\0\0\0\0\0\0\0")
    (work / "meta.xmp").write_text('<x:xmpmeta xmlns:x="adobe:ns:meta/"></x:xmpmeta>\n')


def make_stills(work):
    for name, options in {"lossy": ["-q", "75"], "lossless": ["-lossless"], "near-lossless": ["-near_lossless", "60"],
                          "sharp": ["-sharp_yuv", "-q", "90"], "small": ["-resize", "17", "13"]}.items():
        run(["cwebp", "-quiet", *options, "still.png", "-o", f"cwebp-{name}.webp"], work)
    for name, options in {"lossy": ["-q", "75"], "lossless": ["-lossless"], "exact": ["-exact", "-alpha_q", "40"],
                          "raw-alpha": ["-alpha_method", "0"], "filtered": ["-alpha_filter", "best"],
                          "no-alpha": ["-noalpha"]}.items():
        run(["cwebp", "-quiet", *options, "alpha.png", "-o", f"cwebp-alpha-{name}.webp"], work)


def make_animations(work):
    for name, options in {"lossy": ["-lossy"], "lossless": [], "mixed": ["-mixed"], "min-size": ["-min_size"],
                          "keyframes": ["-kmax", "3"]}.items():
        run(["gif2webp", "-quiet", *options, "moving.gif", "-o", f"gif2webp-{name}.webp"], work)
    frames = sorted(str(path.name) for path in work.glob("frame*.png"))
    run(["img2webp", "-loop", "3", "-d", "80", "-lossy", *frames, "-o", "img2webp-lossy.webp"], work)
    run(["img2webp", "-mixed", "-d", "50", *frames, "-o", "img2webp-mixed.webp"], work)
    run(["img2webp", "-lossless", frames[0], "-lossy", "-q", "40", frames[1], "-d", "200", frames[2],
         "-o", "img2webp-switch.webp"], work)
    # webpmux's own frames, placed and blended each its own way.
    run(["cwebp", "-quiet", "-q", "60", "-resize", "64", "48", "still.png", "-o", "part-lossy.webp"], work)
    run(["cwebp", "-quiet", "-resize", "32", "32", "alpha.png", "-o", "part-alpha.webp"], work)
    run(["webpmux", "-frame", "part-lossy.webp", "+100+0+0+0-b", "-frame", "part-alpha.webp", "+100+20+10+1+b",
         "-frame", "part-lossy.webp", "+50+0+0", "-loop", "0", "-bgcolor", "255,10,20,30", "-o",
         "webpmux-frames.webp"], work)


def add_metadata(work):
    """ICC, Exif and XMP on each kind of file, alone and together."""
    bases = ["cwebp-lossy", "cwebp-lossless", "cwebp-alpha-lossy", "gif2webp-mixed", "webpmux-frames"]
    for base in bases:
        for kind, payload in (("icc", "profile.icc"), ("exif", "exif.bin"), ("xmp", "meta.xmp")):
            run(["webpmux", "-set", kind, payload, f"{base}.webp", "-o", f"webpmux-{base}-{kind}.webp"], work)
        run(["webpmux", "-set", "exif", "exif.bin", f"webpmux-{base}-icc.webp", "-o", "with-exif.tmp"], work)
        run(["webpmux", "-set", "xmp", "meta.xmp", "with-exif.tmp", "-o", f"webpmux-{base}-all.webp"], work)
        # Stripped again: VP8X stays, its flags cleared.
        run(["webpmux", "-strip", "icc", f"webpmux-{base}-all.webp", "-o", f"webpmux-{base}-stripped.webp"], work)
    run(["webpmux", "-set", "loop", "7", "gif2webp-lossy.webp", "-o", "webpmux-loop.webp"], work)
    run(["webpmux", "-duration", "300,2,4", "gif2webp-lossy.webp", "-o", "webpmux-duration.webp"], work)
    run(["webpmux", "-get", "frame", "2", "gif2webp-mixed.webp", "-o", "webpmux-got-frame.webp"], work)


def add_metadata_elsewhere(work):
    """Exiftool's and cwebp's own places for the same metadata."""
    for base in ["cwebp-lossy", "cwebp-alpha-lossless", "gif2webp-lossy"]:
        run(["cp", f"{base}.webp", f"exiftool-{base}.webp"], work)
        run(["exiftool", "-q", "-overwrite_original", "-Artist=Ostrovane", "-XMP:Title=Test card",
             "-ICC_Profile<=profile.icc", f"exiftool-{base}.webp"], work)
    run([*FFMPEG, "-i", "still.png", "still.jpg"], work)
    run(["exiftool", "-q", "-overwrite_original", "-Artist=Ostrovane", "-XMP:Title=Test card",
         "-ICC_Profile<=profile.icc", "still.jpg"], work)
    run(["cwebp", "-quiet", "-metadata", "all", "still.jpg", "-o", "cwebp-metadata-all.webp"], work)


def chunk(identifier, payload):
    return identifier + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def cursor(icons, steps=None, rates=None, default_rate=6):
    """An ACON form over icotool's files, as a cursor editor writes it."""
    flags = 1 | (2 if steps is not None else 0)
    count = len(steps) if steps is not None else len(icons)
    anih = struct.pack("<9I", 36, len(icons), count, 0, 0, 0, 0, default_rate, flags)
    body = b"ACON" + chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Pointer\0")) + chunk(b"anih", anih)
    if rates is not None:
        body += chunk(b"rate", struct.pack(f"<{len(rates)}I", *rates))
    if steps is not None:
        body += chunk(b"seq ", struct.pack(f"<{len(steps)}I", *steps))
    body += chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", icon) for icon in icons))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make_cursors(work):
    pictures = []
    for index, colour in enumerate(["blue", "red", "green"]):
        for size in (32, 48):
            name = f"arrow{index}-{size}.png"
            run(["convert", "-size", f"{size}x{size}", "xc:none", "-fill", colour, "-draw",
                 f"polygon 0,0 {size - 4},{size // 2} {size // 2},{size - 4}", name], work)
        pictures.append((f"arrow{index}-32.png", f"arrow{index}-48.png"))
    for index, (small, large) in enumerate(pictures):
        run(["icotool", "-c", "-o", f"frame{index}.ico", small], work)
        run(["icotool", "-c", "-o", f"sizes{index}.ico", small, large], work)
        run(["icotool", "-c", "--cursor", "-X", "2", "-Y", "3", "-o", f"frame{index}.cur", small], work)
        run(["icotool", "-c", "-r", large, "-o", f"png{index}.ico", small], work)

    def read(pattern):
        return [(work / pattern.format(index)).read_bytes() for index in range(3)]

    made = {
        "icons-in-order": cursor(read("frame{}.ico")),
        "icons-rated": cursor(read("frame{}.ico"), rates=[5, 10, 30]),
        "cursors-sequenced": cursor(read("frame{}.cur"), steps=[0, 1, 2, 1, 0, 0], rates=[4, 4, 8, 8, 12, 60]),
        "sizes-sequenced": cursor(read("sizes{}.ico"), steps=[2, 1, 0]),
        "png-images": cursor(read("png{}.ico"), steps=[0, 0, 1, 2], rates=[10, 20, 10, 20]),
    }
    for name, data in made.items():
        (work / f"icotool-{name}.ani").write_bytes(data)


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        make_sources(work)
        make_stills(work)
        make_animations(work)
        add_metadata(work)
        add_metadata_elsewhere(work)
        make_cursors(work)
        made = sorted(str(path) for path in work.iterdir() if path.suffix in (".webp", ".ani"))
        check, found = notes_of(dump, made)
        print(f"{len(made)} WebP files and cursors made by the tools")
        if check.returncode != 0 or check.stdout or found:
            print(f"--check exited {check.returncode}:\n{check.stdout}{check.stderr}")
            for file, notes in found.items():
                print(f"{file}: {notes}")
            return 1
        print("no notes on any of them")
        return 0


if __name__ == "__main__":
    sys.exit(main())
