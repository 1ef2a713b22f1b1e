#!/usr/bin/env bash
# Fails when a C++ file differs from the layout in .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "C++ layout: every file as .clang-format says"
