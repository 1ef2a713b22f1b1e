#!/usr/bin/env bash
# Builds the viewer (installing what is missing) and starts it; arguments go to the viewer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh" run
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target ostrovane
exec "$root/build-release/src/shell/ostrovane" "$@"
