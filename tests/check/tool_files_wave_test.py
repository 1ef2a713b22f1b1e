#!/usr/bin/env python3
"""No false alarms on WAVE files at the sizes people record: sox, ffmpeg
and libsndfile (its converter, its metadata tool and its C interface
driven from Python) write WAV in every coding they offer, with channel
layouts, markers, sampler loops, instruments and broadcast extensions of
each version; none of them gets a note from --check. The files are made
afresh in a temporary folder and deleted after.

Usage: tool_files_wave_test.py OSTROVANE_DUMP
"""
import ctypes
import json
import math
import subprocess
import sys
import tempfile
from pathlib import Path

FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
# Twenty seconds of a chord at CD rate: a few megabytes a file.
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20"]

SOX = {
    "sox-u8": ["-b", "8", "-e", "unsigned-integer"],
    "sox-s16": ["-b", "16"],
    "sox-s24": ["-b", "24"],
    "sox-s32": ["-b", "32"],
    "sox-float": ["-b", "32", "-e", "floating-point"],
    "sox-double": ["-b", "64", "-e", "floating-point"],
    "sox-alaw": ["-e", "a-law"],
    "sox-ulaw": ["-e", "u-law"],
    "sox-ms-adpcm": ["-e", "ms-adpcm"],
    "sox-ima-adpcm": ["-e", "ima-adpcm"],
    "sox-s16-rifx": ["-b", "16", "-B"],
    "sox-s24-rifx": ["-b", "24", "-B"],
    "sox-float-rifx": ["-b", "32", "-e", "floating-point", "-B"],
}
# sox's GSM codes one channel at 8000 Hz.
SOX_MONO_8K = {"sox-gsm": ["-e", "gsm-full-rate"], "sox-ima-8k": ["-e", "ima-adpcm"]}

FFMPEG_WAV = {
    "ffmpeg-u8": ["-c:a", "pcm_u8"],
    "ffmpeg-s16": ["-c:a", "pcm_s16le"],
    "ffmpeg-s24": ["-c:a", "pcm_s24le"],
    "ffmpeg-s32": ["-c:a", "pcm_s32le"],
    "ffmpeg-f32": ["-c:a", "pcm_f32le"],
    "ffmpeg-f64": ["-c:a", "pcm_f64le"],
    "ffmpeg-alaw": ["-c:a", "pcm_alaw"],
    "ffmpeg-mulaw": ["-c:a", "pcm_mulaw"],
    "ffmpeg-ima": ["-c:a", "adpcm_ima_wav"],
    "ffmpeg-msadpcm": ["-c:a", "adpcm_ms"],
    "ffmpeg-mp3-128": ["-c:a", "libmp3lame", "-b:a", "128k"],
    "ffmpeg-mp3-vbr": ["-c:a", "libmp3lame", "-q:a", "4"],
    "ffmpeg-gsm": ["-ar", "8000", "-c:a", "libgsm_ms"],
    "ffmpeg-51": ["-af", "aformat=channel_layouts=5.1", "-c:a", "pcm_s16le"],
    "ffmpeg-51-side": ["-af", "aformat=channel_layouts=5.1(side)", "-c:a", "pcm_s24le"],
    "ffmpeg-60": ["-af", "aformat=channel_layouts=6.0", "-c:a", "pcm_s16le"],
    "ffmpeg-71": ["-af", "aformat=channel_layouts=7.1", "-c:a", "pcm_f32le"],
    "ffmpeg-quad": ["-af", "aformat=channel_layouts=quad", "-c:a", "pcm_s24le"],
    "ffmpeg-bext": ["-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "description=take",
                    "-metadata", "originator=Ostrovane", "-metadata", "time_reference=441000",
                    "-metadata", "umid=0x060A2B340101010101010F0013000000000000000000000000000000000000000"],
    "ffmpeg-info": ["-c:a", "pcm_s16le", "-metadata", "title=Tone", "-metadata", "artist=Ostrovane"],
    # The rest of the codings ffmpeg puts in WAV: each with the format tag and fields it gives it.
    "ffmpeg-s64": ["-c:a", "pcm_s64le"],
    "ffmpeg-mp2": ["-c:a", "mp2"],
    "ffmpeg-ac3": ["-c:a", "ac3"],
    "ffmpeg-eac3": ["-ar", "48000", "-c:a", "eac3"],
    "ffmpeg-dts": ["-ar", "48000", "-strict", "-2", "-c:a", "dts"],
    "ffmpeg-aac": ["-c:a", "aac"],
    "ffmpeg-flac": ["-c:a", "flac"],
    "ffmpeg-vorbis": ["-c:a", "libvorbis"],
    "ffmpeg-wmav1": ["-c:a", "wmav1"],
    "ffmpeg-wmav2": ["-c:a", "wmav2"],
    "ffmpeg-g726": ["-ar", "8000", "-c:a", "adpcm_g726"],
    "ffmpeg-g723": ["-ar", "8000", "-b:a", "6.3k", "-c:a", "g723_1"],
    "ffmpeg-yamaha": ["-c:a", "adpcm_yamaha"],
    "ffmpeg-swf": ["-c:a", "adpcm_swf"],
}

SNDFILE_CONVERT = ["-pcmu8", "-pcm16", "-pcm24", "-pcm32", "-float32", "-float64", "-ulaw", "-alaw", "-ima-adpcm",
                   "-ms-adpcm", "-gsm610"]


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


class Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


class CuePoint(ctypes.Structure):
    _fields_ = [("indx", ctypes.c_int32), ("position", ctypes.c_uint32), ("fcc_chunk", ctypes.c_int32),
                ("chunk_start", ctypes.c_int32), ("block_start", ctypes.c_int32), ("sample_offset", ctypes.c_uint32),
                ("name", ctypes.c_char * 256)]


class Cues(ctypes.Structure):
    _fields_ = [("cue_count", ctypes.c_uint32), ("cue_points", CuePoint * 100)]


class Loop(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int), ("start", ctypes.c_uint32), ("end", ctypes.c_uint32),
                ("count", ctypes.c_uint32)]


class Instrument(ctypes.Structure):
    _fields_ = [("gain", ctypes.c_int), ("basenote", ctypes.c_byte), ("detune", ctypes.c_byte),
                ("velocity_lo", ctypes.c_byte), ("velocity_hi", ctypes.c_byte), ("key_lo", ctypes.c_byte),
                ("key_hi", ctypes.c_byte), ("loop_count", ctypes.c_int), ("loops", Loop * 16)]


class Broadcast(ctypes.Structure):
    _fields_ = [("description", ctypes.c_char * 256), ("originator", ctypes.c_char * 32),
                ("originator_reference", ctypes.c_char * 32), ("origination_date", ctypes.c_char * 10),
                ("origination_time", ctypes.c_char * 8), ("time_reference_low", ctypes.c_uint32),
                ("time_reference_high", ctypes.c_uint32), ("version", ctypes.c_short), ("umid", ctypes.c_char * 64),
                ("loudness", ctypes.c_int16 * 5), ("reserved", ctypes.c_char * 180),
                ("coding_history_size", ctypes.c_uint32), ("coding_history", ctypes.c_char * 256)]


SF_FORMAT_WAV, SF_FORMAT_WAVEX = 0x010000, 0x130000
SF_CODINGS = {"u8": 0x0005, "pcm16": 0x0002, "pcm24": 0x0003, "pcm32": 0x0004, "float": 0x0006, "double": 0x0007,
              "ulaw": 0x0010, "alaw": 0x0011, "ima": 0x0012, "msadpcm": 0x0013, "gsm": 0x0020, "g721": 0x0030}
SFM_WRITE = 0x20
SFC_SET_CUE, SFC_SET_INSTRUMENT, SFC_SET_BROADCAST_INFO = 0x10CF, 0x10D1, 0x10F1


def sndfile_with_markers(path, container, coding, channels, rate, frames, version):
    """A file through libsndfile's C interface: cue points, an instrument
    with two loops, and a broadcast extension of the version given."""
    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    lib.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    lib.sf_write_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    info = Info(0, rate, channels, container | SF_CODINGS[coding], 0, 0)
    sound = lib.sf_open(str(path).encode(), SFM_WRITE, ctypes.byref(info))
    assert sound, f"libsndfile could not create {path}"
    cues = Cues()
    cues.cue_count = 3
    for i, offset in enumerate((0, frames // 3, frames - 1)):
        point = cues.cue_points[i]
        point.indx, point.position, point.fcc_chunk, point.sample_offset = i + 1, offset, 0x61746164, offset
    assert lib.sf_command(sound, SFC_SET_CUE, ctypes.byref(cues), ctypes.sizeof(cues)) == 1
    instrument = Instrument(gain=-6, basenote=60, detune=-12, velocity_lo=1, velocity_hi=127, key_lo=48, key_hi=72,
                            loop_count=2)
    for loop, (start, end) in zip(instrument.loops, ((0, frames // 2), (frames // 2, frames - 1))):
        loop.mode, loop.start, loop.end, loop.count = 801, start, end, 0
    assert lib.sf_command(sound, SFC_SET_INSTRUMENT, ctypes.byref(instrument), ctypes.sizeof(instrument)) == 1
    bext = Broadcast(description=b"A take", originator=b"libsndfile", originator_reference=b"OSTROVANE-2",
                     origination_date=b"2025-01-02", origination_time=b"03:04:05", time_reference_low=rate * 3600,
                     version=version)
    if version >= 1:
        bext.umid = bytes.fromhex("060A2B340101010101010F00130000000000000000000000000000000000000000")[:32]
    if version >= 2:
        bext.loudness[:] = (-2300, 700, -150, -1800, -2000)
    bext.coding_history = b"A=PCM,F=44100,W=16,M=stereo,T=sndfile\r\n"
    bext.coding_history_size = len(bext.coding_history)
    assert lib.sf_command(sound, SFC_SET_BROADCAST_INFO, ctypes.byref(bext), ctypes.sizeof(bext)) == 1
    block = 4096
    assert frames % block == 0
    samples = (ctypes.c_float * (block * channels))(
        *[0.5 * math.sin(i // channels * 0.05) for i in range(block * channels)])
    for _ in range(frames // block):
        assert lib.sf_write_float(sound, samples, block * channels) == block * channels
    lib.sf_close(sound)


def make(work):
    for name, options in SOX.items():
        run(["sox", "-n", "-r", "44100", "-c", "2", *options, f"{name}.wav", "synth", "20", "sine", "440", "sine",
             "660"], work)
    for name, options in SOX_MONO_8K.items():
        run(["sox", "-n", "-r", "8000", "-c", "1", *options, f"{name}.wav", "synth", "30", "sine", "440"], work)
    run(["sox", "-n", "-r", "48000", "-b", "24", "-c", "6", "sox-6ch.wav", "synth", "10", "sine", "440"], work)
    for name, options in FFMPEG_WAV.items():
        run([*FFMPEG, *TONE, *options, f"{name}.wav"], work)
    for option in SNDFILE_CONVERT:
        source = "sox-gsm.wav" if option == "-gsm610" else "sox-s24.wav"
        run(["sndfile-convert", option, source, f"sndfile{option}.wav"], work)
    run(["sndfile-convert", "-float32", "sox-6ch.wav", "sndfile-wavex.wavex"], work)
    # Its big-endian WAV, a RIFX form.
    for option in ("-pcm16", "-pcm24", "-float32"):
        run(["sndfile-convert", "-endian=big", option, "sox-s24.wav", f"sndfile-rifx{option}.wav"], work)
    run(["sndfile-metadata-set", "--bext-description", "Field take", "--bext-originator", "Ostrovane",
         "--bext-loudness-value", "-23", "--bext-coding-hist", "A=PCM,F=44100,W=16,M=stereo,T=sox",
         "sox-s16.wav", "sndfile-metadata-bext.wav"], work)
    frames = 4096 * 100  # about ten seconds, in whole blocks of the writes
    for version in (0, 1, 2):
        sndfile_with_markers(Path(work, f"sndfile-markers-v{version}.wav"), SF_FORMAT_WAV, "pcm16", 2, 44100, frames,
                             version)
    for coding in ("u8", "pcm24", "pcm32", "float", "double", "ima", "msadpcm"):
        sndfile_with_markers(Path(work, f"sndfile-markers-{coding}.wav"), SF_FORMAT_WAV, coding, 2, 44100, frames, 2)
    for coding in ("gsm", "g721", "ulaw", "alaw"):
        sndfile_with_markers(Path(work, f"sndfile-markers-{coding}.wav"), SF_FORMAT_WAV, coding, 1, 8000, 4096 * 40, 1)
    sndfile_with_markers(Path(work, "sndfile-markers-wavex.wav"), SF_FORMAT_WAVEX, "pcm24", 6, 48000, 4096 * 60, 2)


def fields(dump, path, chunk):
    """The summary and fields of a file's first chunk of that identifier."""
    tree = json.loads(subprocess.run([dump, "--json", path], capture_output=True, text=True, check=True).stdout)
    node = next(i for i, n in enumerate(tree["nodes"]) if n["id"] == chunk)
    decoded = json.loads(subprocess.run([dump, "--fields", str(node), "--json", path], capture_output=True, text=True,
                                        check=True).stdout)
    return decoded["summary"], {field["name"]: field["value"] for field in decoded["fields"]}


# What the decoders say of these files, as the tools that wrote them mean it:
# a coding's own bit rate, not the padded data over the trimmed duration,
# and a layout named only where the channel mask gives it.
EXPECTED_VALUES = [
    ("ffmpeg-mp3-128.wav", "data", "Bit rate", "128 kb/s"),
    ("ffmpeg-gsm.wav", "data", "Bit rate", "13 kb/s"),
    ("sox-gsm.wav", "data", "Bit rate", "13 kb/s"),
    ("ffmpeg-60.wav", "fmt ", "Channels", "6 (6.0)"),
    ("ffmpeg-51.wav", "fmt ", "Channels", "6 (5.1)"),
    ("ffmpeg-51-side.wav", "fmt ", "Channels", "6 (5.1 (side))"),
    ("ffmpeg-71.wav", "fmt ", "Channels", "8 (7.1)"),
]


def wrong_values(dump, work):
    wrong = []
    for name, chunk, field, value in EXPECTED_VALUES:
        _, said = fields(dump, str(Path(work, name)), chunk)
        if said.get(field) != value:
            wrong.append(f"{name}: {chunk} {field} is {said.get(field)!r}, not {value!r}")
    return wrong


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        make(work)
        made = sorted(str(path) for path in work.iterdir() if path.suffix in (".wav", ".wavex"))
        check = subprocess.run([dump, "--check", *made], capture_output=True, text=True)
        print(f"{len(made)} WAVE files made by sox, ffmpeg and libsndfile")
        if check.returncode != 0 or check.stdout:
            print(f"--check exited {check.returncode}:\n{check.stdout}{check.stderr}")
            return 1
        wrong = wrong_values(dump, work)
        if wrong:
            print("\n".join(wrong))
            return 1
        print("no notes on any of them")
        return 0


if __name__ == "__main__":
    sys.exit(main())
