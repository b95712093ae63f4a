#!/usr/bin/env bash
# Runs the libFuzzer targets, each for a given time, one after the other.
#
#   scripts/fuzz.sh [--build-dir DIR] [--no-build] [--corpus DIR] SECONDS [TARGET...]
#
# TARGET is image_read, effects or cli_args (default: all three). The fuzz tree is configured with
# clang and built first (only the fuzz targets and what they need) unless --no-build is given. Each
# target starts from the seed corpus (remade every time) plus what earlier runs kept in the corpus
# folder (default DIR/corpus/TARGET); its log goes to DIR/logs/TARGET.log, a crashing input to
# DIR/artifacts/. Exit status: 0 when every target ran clean, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
do_build=1
corpus_root=
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --corpus) corpus_root=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [--build-dir DIR] [--no-build] [--corpus DIR] SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(image_read effects cli_args)
corpus_root=${corpus_root:-$build/corpus}

if [ "$do_build" -eq 1 ]; then
  generator=()
  if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ]; then generator=(-G Ninja); fi
  CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_BUILD_FUZZ=ON -DZEL_BUILD_APP=OFF -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF \
    -DZEL_WERROR=ON >/dev/null
  cmake --build "$build" --parallel "$(nproc)" \
    --target fuzz_image_read fuzz_effects fuzz_cli_args zel-make-seeds zelmara-decoder
fi

seeds=$build/seeds
bash scripts/make-seed-corpus.sh "$build" "$seeds" >/dev/null
mkdir -p "$build/logs" "$build/artifacts"

# The image reader's decoding helper, built into the fuzz tree.
export ZELMARA_LIBEXECDIR=$(cd "$build" && pwd)/libexec/zelmara
# The libraries' own leaks at exit are theirs (caches kept until the process ends).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for t in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "fuzz_$t: not built" >&2
    status=1
    continue
  fi
  corpus=$corpus_root/$t
  mkdir -p "$corpus"
  log=$build/logs/$t.log
  # Memory is capped per process and per allocation; a single input may take 30 s at most. DCMTK
  # reserves a deflated DICOM element's declared length (up to 4 GiB, never filled when the data
  # is not there; a failed reservation is an error) before inflating it: for the image reader a
  # single allocation may reach that, while the memory actually used stays capped at 2 GiB.
  malloc_limit=2048
  [ "$t" = image_read ] && malloc_limit=4200
  set +e
  "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$t: clean, ${seconds}s, ${runs:-?} runs, ${rate:-?} exec/s, ${last:-no coverage line}"
  else
    echo "fuzz_$t: FAILED (exit $rc), see $log" >&2
    grep -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|fuzz_[a-z_]+: |Test unit written' "$log" | head -10 >&2 || true
    status=1
  fi
done
exit "$status"
