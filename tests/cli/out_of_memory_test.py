#!/usr/bin/env python3
"""ostrovane-dump out of memory: a tree of millions of chunks under a limit
of the address space ends in a sentence and exit 1, never in an abort.

Usage: out_of_memory_test.py OSTROVANE_DUMP
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile

# The tree of these chunks takes some 80 MB; listing them streamed takes
# a few, the limit lies between.
CHUNKS = 3_000_000
LIMIT = 64 << 20
SENTENCE = b"ostrovane-dump: not enough memory to finish the command\n"


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def run(dump, arguments, limit):
    return subprocess.run([dump] + arguments, preexec_fn=limited if limit else None,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "many.riff")
        with open(path, "wb") as out:
            out.write(b"RIFF" + struct.pack("<I", 4 + 8 * CHUNKS) + b"MANY" + b"JUNK\0\0\0\0" * CHUNKS)
        failures = []
        # The checks need the whole tree: without the limit it is made.
        free = run(dump, ["--check", path], limit=False)
        if free.returncode != 0:
            failures.append(f"--check without a limit: exit {free.returncode}, {free.stderr!r}")
        for arguments in (["--check", path], ["--summaries", path]):
            got = run(dump, arguments, limit=True)
            if got.returncode != 1 or got.stderr != SENTENCE:
                failures.append(f"{arguments[0]} under {LIMIT >> 20} MiB: exit {got.returncode}, {got.stderr!r}")
        # A listing streams its nodes and needs no tree: the limit does not touch it.
        listed = run(dump, [path], limit=True)
        if listed.returncode != 0:
            failures.append(f"the listing under the limit: exit {listed.returncode}, {listed.stderr!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
