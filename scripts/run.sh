#!/usr/bin/env bash
# Builds the viewer (installing what is missing) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build" -DOSTROVANE_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target ostrovane
exec "$root/build/src/shell/ostrovane"
