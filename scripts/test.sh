#!/usr/bin/env bash
# Installs what is missing, builds everything twice (a normal build and one with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both; then runs the benchmark once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0

echo "== Normal build =="
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON
echo "== Tests (normal build) =="
ctest --test-dir build --output-on-failure --parallel "$(nproc)" || status=1

echo "== Sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) =="
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON -DZEL_WERROR=ON \
  -DZEL_BUILD_BENCH=OFF
echo "== Tests (sanitizer build) =="
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" || status=1

if [ -x build/bench/zelmara-bench ]; then
  echo "== Benchmark, one short run to see that it runs =="
  build/bench/zelmara-bench --benchmark_min_time=0.01 --benchmark_filter='/1$|Memcpy/1$' >/dev/null || status=1
fi

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== Fuzz targets, a short run each =="
  bash scripts/fuzz-smoke.sh || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "Some tests FAILED"
fi
exit "$status"
