#!/usr/bin/env python3
"""The installed desktop entry as a file manager reads it: it takes a file
(%f), and its MimeType list names types of the shared-mime-info database
that cover every kind of file of the RIFF family, as the database tells a
file's type by its name and its first bytes.

  check_desktop_entry.py BUILD WORK

Exit code 77 means the check could not run here (the reason is printed)."""
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from viewer_on_screen import SKIP, installed_entry  # noqa: E402

REAL = HERE.parent / "fixtures" / "real"
MIME = Path("/usr/share/mime")
# Types that shared-mime-info itself does not define but SoundFont editors
# add to the database; without them a SoundFont is application/x-riff.
ADDED_BY_OTHER_PROGRAMS = {"audio/x-sf2"}


def chunk(identifier, payload):
    return identifier + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def form(kind, chunks):
    body = kind + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def crafted(folder):
    """Small files of the kinds no tool on the machine writes, with their usual names."""
    kinds = {
        "soundfont.sf2": form(b"sfbk", [chunk(b"LIST", b"INFO" + chunk(b"ifil", b"\2\0\1\0"))]),
        "song.rmi": form(b"RMID", [chunk(b"data", b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))]),
        "instruments.dls": form(b"DLS ", [chunk(b"colh", struct.pack("<I", 0))]),
        "pointer.ani": form(b"ACON", [chunk(b"anih", bytes(36))]),
        "no-name-hint": form(b"WAVE", [chunk(b"fmt ", bytes(16))]),
    }
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in kinds.items():
        (folder / name).write_bytes(data)
    return [folder / name for name in kinds]


def entry_field(entry, key):
    line = next((l for l in entry.read_text().splitlines() if l.startswith(key + "=")), None)
    assert line, f"the desktop entry has no {key}="
    return line[len(key) + 1:]


def database_names():
    names = set()
    for table in ("types", "aliases"):
        names.update(line.split()[0] for line in (MIME / table).read_text().splitlines() if line.strip())
    return names


def main():
    build, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    if not (MIME / "types").exists():
        print("SKIPPED: the shared-mime-info database is not installed (package shared-mime-info)")
        sys.exit(SKIP)
    try:
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
    except (ImportError, ValueError):
        print("SKIPPED: GIO's Python binding is not importable (package python3-gi)")
        sys.exit(SKIP)
    shutil.rmtree(work, ignore_errors=True)
    prefix = work / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True, stdout=subprocess.DEVNULL)
    entry = installed_entry(prefix)

    assert entry_field(entry, "Exec") == "ostrovane %f", "the entry does not take the file a file manager hands it"
    listed = [name for name in entry_field(entry, "MimeType").split(";") if name]
    unknown = [name for name in listed if name not in database_names() | ADDED_BY_OTHER_PROGRAMS]
    assert not unknown, f"MimeType names the database does not know: {unknown}"
    # GIO takes an entry only when its program is on the PATH, as after an install.
    os.environ["PATH"] = f"{prefix / 'bin'}:{os.environ.get('PATH', '')}"
    info = Gio.DesktopAppInfo.new_from_filename(str(entry))
    assert info and info.supports_files(), "GIO does not take the entry as one that opens files"

    files = sorted(REAL.glob("*")) + crafted(work / "crafted")
    uncovered = []
    for path in files:
        data = path.read_bytes()[:4096]
        guessed, _ = Gio.content_type_guess(str(path), data)
        if not any(Gio.content_type_is_a(guessed, name) for name in listed):
            uncovered.append(f"{path.name}: {guessed}")
        print(f"{path.name}: {guessed}")
    assert not uncovered, f"files of the family the entry is not offered for: {uncovered}"
    print(f"the entry takes %f and is offered for all {len(files)} files of the family")


if __name__ == "__main__":
    main()
