#!/usr/bin/env bash
# Writes the fuzz targets' seed corpus: scripts/make-seed-corpus.sh FUZZ_BUILD_DIR OUT_DIR
# OUT_DIR/image_read: tiny valid files of every readable format, each as "EXT\n" + the file's bytes
#   (some also as "@EXT\n...", read by name, and some under a wrong or no extension);
# OUT_DIR/effects: a few byte strings that select pictures and settings;
# OUT_DIR/cli_args: command lines, the arguments separated by NUL bytes.
set -euo pipefail
build=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -rf "$out"
mkdir -p "$out/image_read" "$out/effects" "$out/cli_args"

# Every writable format, written by the image-file layer itself.
"$build/fuzz/zel-make-seeds" "$tmp"

# Formats that are only read, made with ImageMagick's command-line tool when it is there.
if command -v convert >/dev/null 2>&1; then
  src="$tmp/photo.png"
  convert "$src" "$tmp/photo.ico" 2>/dev/null || true
  convert "$src" "$tmp/photo.psd" 2>/dev/null || true
  convert "$src" -monochrome "$tmp/photo.wbmp" 2>/dev/null || true
  convert "$src" -monochrome "$tmp/photo.fax" 2>/dev/null || true
  convert "$src" "$tmp/photo.webp" 2>/dev/null || true
  convert "$src" -monochrome "$tmp/mono.pbm" 2>/dev/null || true
  convert "$src" -colorspace gray "$tmp/grey.pgm" 2>/dev/null || true
  convert "$src" -depth 16 "$tmp/deep.png" 2>/dev/null || true
  convert "$src" -colorspace cmyk "$tmp/cmyk.jpg" 2>/dev/null || true
  convert "$src" -colorspace cmyk "$tmp/cmyk.tif" 2>/dev/null || true
  convert "$src" -orient RightTop "$tmp/rotated.tif" 2>/dev/null || true
  convert "$src" -compress RLE "$tmp/rle.tga" 2>/dev/null || true
  convert "$src" -compress RLE -type palette "$tmp/rle8.bmp" 2>/dev/null || true
fi

# DICOM in the transfer syntaxes DCMTK reads, made by its own tools when they are there.
if command -v img2dcm >/dev/null 2>&1 && [ -f "$tmp/photo.bmp" ]; then
  img2dcm -i BMP "$tmp/photo.bmp" "$tmp/plain.dcm" >/dev/null 2>&1 || true
  if [ -f "$tmp/plain.dcm" ]; then
    dcmconv +tb "$tmp/plain.dcm" "$tmp/big-endian.dcm" >/dev/null 2>&1 || true
    dcmconv +ti "$tmp/plain.dcm" "$tmp/implicit.dcm" >/dev/null 2>&1 || true
    dcmconv +td "$tmp/plain.dcm" "$tmp/deflated.dcm" >/dev/null 2>&1 || true
    dcmcrle "$tmp/plain.dcm" "$tmp/rle.dcm" >/dev/null 2>&1 || true
    dcmcjpeg +eb "$tmp/plain.dcm" "$tmp/baseline.dcm" >/dev/null 2>&1 || true
    dcmcjpeg +e1 "$tmp/plain.dcm" "$tmp/lossless.dcm" >/dev/null 2>&1 || true
    dcmcjpls "$tmp/plain.dcm" "$tmp/jpeg-ls.dcm" >/dev/null 2>&1 || true
  fi
fi

# Videos, tiny, made by FFmpeg's tool when it is there.
if command -v ffmpeg >/dev/null 2>&1; then
  for v in "avi mpeg4" "mpg mpeg1video" "wmv wmv2"; do
    set -- $v
    ffmpeg -loglevel quiet -f lavfi -i testsrc=size=32x24:rate=5 -frames:v 2 -c:v "$2" \
      "$tmp/clip.$1" </dev/null || true
  done
fi

# An enhanced metafile: a header (frame 4 x 3 mm at 10 pixels a millimetre), a red brush, a
# rectangle, the end. Little-endian 32-bit words.
emf_words=(1 88 0 0 39 29 0 0 400 300 0x464D4520 0x10000 168 5 3 0 0 0 1000 1000 100 100
  39 24 1 0 0x000000FF 0  37 12 1  43 24 0 0 20 30  14 20 0 16 20)
for w in "${emf_words[@]}"; do
  v=$((w))
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
done >"$tmp/drawing.emf"

n=0
for f in "$tmp"/*; do
  name=$(basename "$f")
  ext=${name##*.}
  n=$((n + 1))
  { printf '%s\n' "$ext"; cat "$f"; } >"$out/image_read/$name"
done
# A few read by name, under no extension, and under a misleading one.
for f in photo.png photo.tga photo.bmp photo.jpg plain.dcm clip.avi drawing.emf; do
  [ -f "$tmp/$f" ] || continue
  ext=${f##*.}
  { printf '@%s\n' "$ext"; cat "$tmp/$f"; } >"$out/image_read/byname-$f"
  { printf '\n'; cat "$tmp/$f"; } >"$out/image_read/noext-$f"
  { printf 'jpg\n'; cat "$tmp/$f"; } >"$out/image_read/as-jpg-$f"
done
printf 'txt\nnot a picture\n' >"$out/image_read/text.txt"
# Playlists and concatenation scripts under videos' names, read by name: the file they name must
# never be opened.
printf '@avi\nffconcat version 1.0\nfile seg.mpg\n' >"$out/image_read/concat-avi"
printf '@mpg\n#EXTM3U\n#EXTINF:1,\nseg.mpg\n' >"$out/image_read/m3u-mpg"
printf 'wmv\n#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://localhost/seg.ts\n' >"$out/image_read/hls-wmv"
printf 'nef\nnot a camera file' >"$out/image_read/fake.nef"

# Effects: the provider reads the settings from the end, so varied tails give varied settings.
for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
  printf 'zelmara seed %02d %s' "$i" "$(printf '%*s' $((i * 7)) '' | tr ' ' "$(printf '\\%03o' $((65 + i)))")" \
    >"$out/effects/seed-$i"
done

# Command lines.
cli() {
  local name=$1
  shift
  local first=1
  : >"$out/cli_args/$name"
  for a in "$@"; do
    if [ $first -eq 0 ]; then printf '\0' >>"$out/cli_args/$name"; fi
    printf '%s' "$a" >>"$out/cli_args/$name"
    first=0
  done
}
cli single in.jpg -o out.png
cli batch --size 24 --edges --seed 7 a.jpg b.png -d out --format png
cli all --size 8 --randomness 100 --edges --emboss --quality 90 --max-pixels 0 -q in.tif -o o.jpg
cli help --help
cli version --version
cli bad --size=abc in.jpg -o x.png
cli equals --size=12 --randomness=0 in.jpg --output=o.bmp
cli dashdash -o o.png -- -in.jpg
cli both a.jpg -o a.png -d out
cli looks --color mean --outline 2.5:ff8000 in.jpg -o out.png --svg cells.svg
cli svg --outline=0.5 in.jpg --svg cells.svg
cli outline-edges --edges --outline 3 in.jpg -o out.png

echo "seed corpus: $n image files, $(ls "$out/effects" | wc -l) effect inputs, $(ls "$out/cli_args" | wc -l) command lines in $out"
