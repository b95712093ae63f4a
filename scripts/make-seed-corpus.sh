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

n=0
for f in "$tmp"/*; do
  name=$(basename "$f")
  ext=${name##*.}
  n=$((n + 1))
  { printf '%s\n' "$ext"; cat "$f"; } >"$out/image_read/$name"
done
# A few read by name, under no extension, and under a misleading one.
for f in photo.png photo.tga photo.bmp photo.jpg; do
  [ -f "$tmp/$f" ] || continue
  ext=${f##*.}
  { printf '@%s\n' "$ext"; cat "$tmp/$f"; } >"$out/image_read/byname-$f"
  { printf '\n'; cat "$tmp/$f"; } >"$out/image_read/noext-$f"
  { printf 'jpg\n'; cat "$tmp/$f"; } >"$out/image_read/as-jpg-$f"
done
printf 'txt\nnot a picture\n' >"$out/image_read/text.txt"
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

echo "seed corpus: $n image files, $(ls "$out/effects" | wc -l) effect inputs, $(ls "$out/cli_args" | wc -l) command lines in $out"
