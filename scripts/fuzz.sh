#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one or all of them.
# Usage: fuzz.sh walk|chunk_view|chunk_data|decode|check|repair|all [seconds per target, default 60] [libFuzzer flags]
# A crash, leak, hang (10 s per input) or sanitizer report fails the run;
# the input that did it is kept under build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${2:-60}"
case "${1:-all}" in
  walk|chunk_view|chunk_data|decode|check|repair) targets=("$1") ;;
  all) targets=(walk chunk_view chunk_data decode check repair) ;;
  *) echo "usage: $0 walk|chunk_view|chunk_data|decode|check|repair|all [seconds]" >&2; exit 64 ;;
esac

# The whole preset, not only the targets run: it is the core and the
# targets, and a build that fails anywhere in it fails here.
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)")

# The fuzzer adds what it finds to its corpus: work on a copy, so that the
# repository is never written.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp "$root"/fuzz/corpus/* "$work/corpus/"
if [ -d "$root/tests/fixtures" ]; then
  find "$root/tests/fixtures" -type f -size -1024k ! -name '*.sh' ! -name '*.py' -exec sh -c 'cp "$1" "$2/fixture-$(basename "$1")"' _ {} "$work/corpus" \;
fi

for target in "${targets[@]}"; do
  echo "== Fuzzing ${target}_fuzz for ${seconds} s"
  log="$build/artifacts/${target}.log"
  status=0
  "$build/fuzz/${target}_fuzz" "$work/corpus" \
    -dict="$root/fuzz/riff.dict" -max_len=65536 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/${target}-" "${@:3}" >"$log" 2>&1 || status=$?
  # Without the progress lines: what is left is the outcome and any report.
  grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$log" || true
  [ "$status" -eq 0 ] || { echo "${target}_fuzz failed ($status); see $log and $build/artifacts/" >&2; exit 1; }
done
