#!/bin/bash
# ostrovane-dump on a disk that is really full: standard output on
# /dev/full, and -o onto an existing file in a small tmpfs (mounted in a
# namespace of our own where the system lets us). Each says why, once, and
# the older output stays as it was.
# Usage: full_disk_test.sh OSTROVANE_DUMP
set -u
dump=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A WAVE of one data chunk of 256 KiB.
python3 - "$work/big.wav" <<'PY'
import struct, sys
data = bytes(range(256)) * 1024
body = b"WAVE" + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

"$dump" --extract 1 "$work/big.wav" >/dev/full 2>"$work/err"
code=$?
[ "$code" = 1 ] || fail "stdout on /dev/full exits $code"
[ "$(grep -c 'No space left on device' "$work/err")" = 1 ] || fail "stdout on /dev/full said: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" = 1 ] || fail "more than one message: $(cat "$work/err")"

if ! unshare -rm true 2>/dev/null; then
  echo "SKIP: no mount namespace here for a small tmpfs"
  [ "$failed" = 0 ] && exit 77
  exit 1
fi
# Room for the older file but not for the chunk.
mkdir -p "$work/mnt"
unshare -rm bash -c '
  mount -t tmpfs -o size=64k tmpfs "$2/mnt" || exit 9
  echo older >"$2/mnt/out.raw"
  "$1" --extract 1 -o "$2/mnt/out.raw" "$2/big.wav" 2>"$2/err2"
  echo $? >"$2/code2"
  cat "$2/mnt/out.raw" >"$2/left"
  ls -A "$2/mnt" >"$2/names"
' _ "$dump" "$work" || { echo "SKIP: tmpfs cannot be mounted"; [ "$failed" = 0 ] && exit 77; exit 1; }
[ "$(cat "$work/code2")" = 1 ] || fail "-o on a full tmpfs exits $(cat "$work/code2")"
[ "$(cat "$work/err2")" = "ostrovane-dump: $work/big.wav: cannot write $work/mnt/out.raw: No space left on device" ] ||
  fail "-o on a full tmpfs said: $(cat "$work/err2")"
[ "$(cat "$work/left")" = older ] || fail "the older output became: $(head -c 40 "$work/left")"
[ "$(cat "$work/names")" = out.raw ] || fail "left in the folder: $(cat "$work/names")"
exit $failed
