#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -x build/bin/zelmara ]; then
  exec build/bin/zelmara "$@"
fi
echo "The window program is not built yet; running the effect tests instead." >&2
exec ctest --test-dir build --output-on-failure
