#!/usr/bin/env bash
# Builds everything and runs every test (installing what is missing): the
# layout check, the default build's suite, the same build with clang and
# warnings as errors and its suite (but the desktop tests), the suite under
# AddressSanitizer and UBSan, then each fuzz target for a minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
bash "$root/scripts/deps.sh" test
cd "$root"

echo "== Layout"
bash scripts/check-format.sh

echo "== Build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

echo "== Clang build (warnings are errors) and tests"
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$jobs"
ctest --preset clang -j"$jobs"

echo "== Sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

echo "== Fuzz targets, a minute each"
bash scripts/fuzz.sh all 60
