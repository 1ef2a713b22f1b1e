#!/usr/bin/env python3
"""No false alarms on SoundFont banks at their real sizes: the banks Debian
ships (TimGM6mb, FluidR3 GM, the OPL-3 bank, MuseScore General's SF3 bank of
Ogg Vorbis samples) and the editor-made fixture get no note from --check
nor in the JSON tree.

MuseScore General's writer leaves out the pad byte after its odd-sized smpl
chunk, so that the walk loses the preset data behind it; a copy with that
byte put back (and the sizes of LIST sdta and of the form grown by one) is
checked in its place. As shipped, the bank keeps the walk's own facts and
gets one hint on smpl naming the missing pad byte and the LIST pdta a byte
earlier; no check says the bank lacks what the walk went past.

Usage: tool_files_soundfont_test.py OSTROVANE_DUMP FIXTURES_FOLDER
"""
import json
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

BANKS = ["/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
         "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"]
UNPADDED_BANK = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"


def size_at(data, at):
    return struct.unpack_from("<I", data, at)[0]


def with_pad_byte(data):
    """The bank with the pad byte after smpl's odd-sized data put back."""
    at = 12
    while at + 12 <= len(data):
        if data[at:at + 4] == b"LIST" and data[at + 8:at + 12] == b"sdta":
            smpl = at + 12
            assert data[smpl:smpl + 4] == b"smpl", "sdta does not start with smpl"
            end = smpl + 8 + size_at(data, smpl + 4)
            assert size_at(data, smpl + 4) % 2 == 1 and data[end:end + 4] == b"LIST", "smpl is padded already"
            fixed = bytearray(data[:end] + b"\0" + data[end:])
            struct.pack_into("<I", fixed, 4, size_at(data, 4) + 1)
            struct.pack_into("<I", fixed, at + 4, size_at(data, at + 4) + 1)
            return bytes(fixed)
        at += 8 + size_at(data, at + 4) + (size_at(data, at + 4) & 1)
    raise AssertionError("no LIST sdta")


def notes_of(dump, files):
    """The notes of each file, from --check and from the JSON tree."""
    check = subprocess.run([dump, "--check", *files], capture_output=True, text=True)
    found = {}
    for file in files:
        tree = json.loads(subprocess.run([dump, "--json", file], capture_output=True, text=True, check=True).stdout)
        if tree["notes"] or tree["error"]:
            found[file] = tree["notes"] or tree["error"]
    return check, found


def shipped_bank_says_only_the_pad(dump):
    """The walk's facts and the one hint on smpl, and none of the checks'
    kinds: the walk went past LIST pdta, which is there."""
    listed = subprocess.run([dump, "--check", "--json", UNPADDED_BANK], capture_output=True, text=True)
    notes = json.loads(listed.stdout)["notes"]
    kinds = sorted(note["kind"] for note in notes)
    hints = [note for note in notes if note["hint"]]
    checks = [kind for kind in kinds if kind.startswith("soundfont-")]
    pad = [note for note in hints if "seems to be missing" in note["text"] and "LIST:pdta" in note["text"]]
    if checks or len(hints) != 1 or len(pad) != 1:
        return f"{UNPADDED_BANK} as shipped: {notes}"
    return None


def main():
    dump, fixtures = sys.argv[1], Path(sys.argv[2])
    missing = [bank for bank in BANKS + [UNPADDED_BANK] if not Path(bank).is_file()]
    if missing:
        print(f"missing banks (scripts/deps.sh test installs them): {missing}")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        padded = Path(folder, "MuseScore_General_Lite-padded.sf3")
        padded.write_bytes(with_pad_byte(Path(UNPADDED_BANK).read_bytes()))
        files = BANKS + [str(padded), str(fixtures / "polyphone-tiny.sf2")]
        check, found = notes_of(dump, files)
        if check.returncode != 0 or check.stdout or found:
            print(f"--check exited {check.returncode}:\n{check.stdout}{check.stderr}")
            for file, notes in found.items():
                print(f"{file}: {notes}")
            return 1
        shipped = shipped_bank_says_only_the_pad(dump)
        if shipped:
            print(shipped)
            return 1
        print(f"no notes on any of {len(files)} banks; the bank as shipped gets its one hint")
        return 0


if __name__ == "__main__":
    sys.exit(main())
