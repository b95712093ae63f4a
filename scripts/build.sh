#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# ccache, where it is installed, shares compiled objects between build trees and checkouts.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" "$@"
else
  cmake -S . -B "$dir" "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
