#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "$@"
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
