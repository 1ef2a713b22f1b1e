#!/usr/bin/env bash
# Builds the benchmark and prints its table: the speed and memory of opening
# files of a million and ten million chunks, ostrovane-dump and --extract of a
# 1 GiB chunk (README, "Speed and memory"). Not a test: it
# asserts nothing and takes a minute or two. Options go to the benchmark
# (--runs N, --dump PATH).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
bash "$root/scripts/deps.sh" bench

# The default preset's build type, in a folder of its own.
(cd "$root" && cmake --preset default -B "$build" -DOSTROVANE_TESTS=OFF >/dev/null)
cmake --build "$build" -j"$(nproc)" --target ostrovane-bench ostrovane-dump

echo "== Machine"
echo "processors: $(nproc)"
lscpu | head -n 14
free -h
uptime
echo
echo "== Benchmark"
"$build/bench/ostrovane-bench" "$@" 2> >(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints >&2)
