#!/usr/bin/env bash
# The viewer's command line as a shell uses it: a usage error ends the
# program with code 64 and a usage line before anything needs a display, and
# Qt's own options (with their values) are Qt's, not file names.
# Usage: check_command_line.sh PROGRAM
set -uo pipefail
program="$1"
export QT_QPA_PLATFORM=offscreen
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run CODE STREAM TEXT ARGS...: the program ends by itself (a window would
# keep it running until the timeout) with CODE, and STREAM holds TEXT.
run() {
  local code="$1" stream="$2" text="$3"
  shift 3
  timeout 20 "$program" "$@" >"$out" 2>"$err"
  local got=$?
  [ "$got" -ne 124 ] || fail "ostrovane $* kept running: a window showed"
  [ "$got" -eq "$code" ] || fail "ostrovane $* exited with $got, not $code: $(cat "$err")"
  grep -qF -- "$text" "$stream" || fail "ostrovane $* did not print '$text': $(cat "$out" "$err")"
}

run 64 "$err" "one file at a time: b.wav" a.wav b.wav
run 64 "$err" "Usage: ostrovane" a.wav b.wav
run 64 "$err" "unknown option: --bogus" --bogus a.wav
run 64 "$err" "unknown option: -x" -x
# Qt takes -platform and -style with their values; only --bogus is the program's.
run 64 "$err" "unknown option: --bogus" -platform offscreen -style Fusion --bogus
run 0 "$out" "ostrovane " -style Fusion --version
run 0 "$out" "ostrovane " -v
run 0 "$out" "Usage: ostrovane" --help
run 0 "$out" "Usage: ostrovane" --version -h
# Help, the version and usage errors need no display.
QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' run 0 "$out" "ostrovane " --version
QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' run 64 "$err" "unknown option: --bogus" --bogus
QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' run 64 "$err" "missing value after -style" a.wav -style
QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' run 1 "$err" "no display" a.wav
# A display where no X server answers: a message and code 1, not an abort.
QT_QPA_PLATFORM=xcb DISPLAY=:4242 run 1 "$err" "cannot be shown on this display"
# An argument in a usage error cannot send the terminal escape sequences.
run 64 "$err" 'unknown option: --\x1B[2J' $'--\e[2J'
! grep -q $'\e' "$err" || fail "a usage error wrote an escape character raw"
echo "command line: usage errors end with 64 before any window; Qt's options are Qt's"
