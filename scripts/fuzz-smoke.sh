#!/usr/bin/env bash
# The short fuzz run of the test script: builds the fuzz tree (build-fuzz) with clang and runs each
# target for about 30 seconds (ZEL_FUZZ_SECONDS to change it); fails on any crash or finding.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++ is not installed" >&2
  exit 1
fi
exec bash scripts/fuzz.sh "${ZEL_FUZZ_SECONDS:-30}"
