#!/usr/bin/env python3
"""The layers include one way only: a file under src/LAYER may include only
headers of the layers that LAYER builds on (and the generated version.h),
and only the model and the shell may include Qt at all: ostrovane-dump
starts without loading it.

Usage: check_layers.py SRC_FOLDER
"""
import re
import sys
from pathlib import Path

USES = {
    "platform": set(),
    "chunks": {"platform"},
    "inspect": {"chunks", "platform"},
    "decode": {"chunks", "platform"},
    "check": {"repair", "decode", "chunks", "platform"},
    "report": {"decode", "inspect", "chunks", "platform"},
    "repair": {"inspect", "decode", "chunks", "platform"},
    "model": {"report", "check", "repair", "decode", "chunks", "platform"},
    "shell": {"model", "report", "repair", "check", "decode", "inspect", "chunks", "platform"},
    "cli": {"report", "repair", "check", "decode", "inspect", "chunks", "platform"},
}
QT_MODULES = {"model": {"QtCore"}, "shell": {"QtCore", "QtGui", "QtWidgets"}}
OUR_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)


def problems(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent.parent != src:
            continue
        layer, text = path.parent.name, path.read_text(encoding="utf-8")
        allowed = USES.get(layer)
        if allowed is None:
            found.append(f"{path}: the folder {layer} is no known layer")
            continue
        for header in OUR_INCLUDE.findall(text):
            top = header.split("/")[0] if "/" in header else None
            if header == "version.h" or top == layer or top in allowed:
                continue
            found.append(f"{path}: {layer} must not include \"{header}\"")
        for header in SYSTEM_INCLUDE.findall(text):
            if header.startswith("Q") and not QT_MODULES.get(layer):
                found.append(f"{path}: {layer} is plain C++ but includes <{header}>")
    return found


if __name__ == "__main__":
    found = problems(Path(sys.argv[1]))
    print("\n".join(found) if found else "every include runs down the layers")
    sys.exit(1 if found else 0)
