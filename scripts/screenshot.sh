#!/usr/bin/env bash
# Shows the window in a virtual X display (Xvfb), opens a photo, makes a preview and photographs
# the window. First it starts the program itself once and checks that its window appears.
#
#   scripts/screenshot.sh [PHOTO] [OUTPUT.png] [driver options...]
#
# PHOTO defaults to a wallpaper photo, OUTPUT to docs/screenshot.png. A photo larger than the view
# is first scaled down to fit it (ImageMagick), as the view shows pictures at 100 %; set
# ZEL_SHOT_KEEP_SIZE=1 to open it as it is. Driver options, e.g. --edges --emboss --size 14
# --randomness 80, set the controls before "Preview".
# ZEL_BUILD_DIR picks the build tree (default: build); its two programs are built first.
set -euo pipefail
cd "$(dirname "$0")/.."

photo=${1:-}
if [ -z "$photo" ]; then
  photo=$(ls /usr/share/wallpapers/ColorfulCups/contents/images/*.jpg \
    /usr/share/wallpapers/*/contents/images/*.jpg 2>/dev/null | head -n 1 || true)
fi
if [ -z "$photo" ] || [ ! -f "$photo" ]; then
  echo "usage: scripts/screenshot.sh PHOTO [OUTPUT.png] [driver options...]" >&2
  exit 2
fi
output=${2:-docs/screenshot.png}
shift $(($# > 2 ? 2 : $#))
build=${ZEL_BUILD_DIR:-build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target zelmara zelmara-window-driver >/dev/null
program="$build/bin/zelmara"
driver="$build/tests/app/zelmara-window-driver"
for f in "$program" "$driver"; do
  [ -x "$f" ] || { echo "missing $f: is Qt 6 installed (scripts/install-deps.sh)?" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$output")"
if [ -z "${ZEL_SHOT_KEEP_SIZE:-}" ] && command -v convert >/dev/null 2>&1; then
  convert "$photo" -resize '590x574>' "$work/photo.png"
  photo="$work/photo.png"
fi

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs inside the virtual display: $1 program, $2 driver, $3 photo, $4 output, then driver options.
set -euo pipefail
program=$1 driver=$2 photo=$3 output=$4
shift 4
title="Zelmara - https://zelmara.org"

wait_for_window() {
  for _ in $(seq 1 100); do
    if xwininfo -name "$title" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "the window did not appear" >&2
  return 1
}

# The program itself, untouched: its window must appear.
"$program" &
pid=$!
wait_for_window
import -window "$title" "$(dirname "$output")/.zelmara-empty.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
rm -f "$(dirname "$output")/.zelmara-empty.png"
echo "zelmara started and showed its window"

# The scripted run: open the photo, preview, photograph the window.
"$driver" "$photo" --seconds 60 "$@" >"$output.log" &
pid=$!
for _ in $(seq 1 300); do
  if grep -q -e ready -e failed "$output.log" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q ready "$output.log"; then
  echo "the preview was not made" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 0.5
import -window "$title" "$output"
kill "$pid"
wait "$pid" 2>/dev/null || true
rm -f "$output.log"
INSIDE

xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inside.sh" "$program" "$driver" "$photo" "$output" "$@"
echo "screenshot: $output ($(du -k "$output" | cut -f1) KiB)"
