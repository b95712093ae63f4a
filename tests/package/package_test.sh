#!/usr/bin/env bash
# Zelmara as a person installs it. Two checks, each in a temporary folder of its own:
#   package_test.sh CONFIG install   cmake --install into a temporary prefix
#   package_test.sh CONFIG deb       the Debian package: cpack, its fields and contents, unpacked
#                                    with dpkg-deb -x (never installed on the system), lintian
# Both run the installed programs from where they landed and compare a mosaic made there with the
# build tree's. CONFIG (written by packaging/CMakeLists.txt) sets build, version, build_cli,
# window (ON when the window program is built), helpers (helper executables for libexec) and
# gimp_plugin (the GIMP plug-in's place under the prefix, empty when it is not built).
# shellcheck disable=SC2154  # those six come from CONFIG
set -euo pipefail
config=$1
mode=$2
# shellcheck source=/dev/null
source "$config"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a program without any display, as help2man does at build time.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

programs=(zelmara-cli)
[ "$window" = ON ] && programs+=(zelmara)
icon_sizes=(16 22 24 32 48 64 128 256)

# The files every installation holds, relative to the prefix.
expected_files() {
  local program size helper
  for program in "${programs[@]}"; do
    echo "bin/$program"
    echo "share/man/man1/$program.1.gz"
  done
  for helper in $helpers; do echo "libexec/zelmara/$helper"; done
  if [ "$window" = ON ]; then
    echo share/applications/zelmara.desktop
    echo share/metainfo/org.zelmara.zelmara.metainfo.xml
    echo share/icons/hicolor/scalable/apps/zelmara.svg
    for size in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${size}x$size/apps/zelmara.png"; done
  fi
  echo share/bash-completion/completions/zelmara-cli
  echo share/doc/zelmara/copyright
  echo share/doc/zelmara/changelog.gz
}

# The files of the GIMP plug-in's package, relative to the prefix.
expected_plugin_files() {
  echo "$gimp_plugin"
  echo share/doc/gimp-plugin-zelmara/copyright
  echo share/doc/gimp-plugin-zelmara/changelog.gz
}

# A package's fields that every package of ours has.
check_fields() {
  local deb=$1 name=$2 field
  for field in "Package: $name" "Version: $version" "Section: graphics" "Priority: optional" \
    "Homepage: https://zelmara.org" "Maintainer: The Zelmara developers <developers@zelmara.org>"; do
    dpkg-deb -f "$deb" "${field%%:*}" | grep -qxF "${field#*: }" || fail "$name has no '$field'"
  done
}

# The packages that a package depends on must include the given ones.
check_depends() {
  local deb=$1 package depends
  shift
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{ print $1 }')
  for package in "$@"; do
    grep -qxF "$package" <<<"$depends" || fail "$(basename "$deb") does not depend on $package"
  done
}

check_lintian() {
  lintian --fail-on error,warning --display-info --tag-display-limit 0 "$1" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian reports errors or warnings for $(basename "$1")"
  grep -v '^running with root privileges' "$tmp/lintian.log" || true
}

# A small picture with a gradient and a few colour steps, as a binary PPM.
make_picture() {
  local x y band
  {
    printf 'P6\n40 28\n255\n'
    for ((y = 0; y < 28; y++)); do
      for ((x = 0; x < 40; x++)); do
        band=$((x / 10))
        printf '%b' "$(printf '\\%03o' $((x * 6)) $((y * 9)) $((band * 60)))"
      done
    done
  } >"$1"
}
picture=$tmp/picture.ppm
make_picture "$picture"
reference=$tmp/reference.png
"$build_cli" --size 8 --edges --emboss --seed 11 -q "$picture" -o "$reference"

# The installed programs run from PREFIX/bin: versions, help, a mosaic equal to the build tree's.
check_programs() {
  local prefix=$1 out
  out=$("$prefix/bin/zelmara-cli" --version) || fail "zelmara-cli --version failed"
  [ "$out" = "zelmara-cli $version" ] || fail "zelmara-cli --version says '$out'"
  # Taken whole first: grep -q stops reading at the first match, and a help longer than one
  # write would then end the tool with SIGPIPE, which pipefail reports.
  out=$("$prefix/bin/zelmara-cli" --help) || fail "zelmara-cli --help failed"
  grep -q '^Usage: zelmara-cli' <<<"$out" || fail "zelmara-cli --help"
  (cd "$tmp" && "$prefix/bin/zelmara-cli" --size 8 --edges --emboss --seed 11 -q \
    "$picture" -o "$tmp/installed.png") || fail "the installed zelmara-cli did not make a mosaic"
  cmp -s "$reference" "$tmp/installed.png" ||
    fail "the installed zelmara-cli made another mosaic than the build tree's"
  file -b "$tmp/installed.png" | grep -q '^PNG image data, 40 x 28' ||
    fail "the installed zelmara-cli wrote $(file -b "$tmp/installed.png")"
  rm -f "$tmp/installed.png"
  if [ "$window" = ON ]; then
    out=$(headless "$prefix/bin/zelmara" --version) || fail "zelmara --version failed"
    [ "$out" = "Zelmara $version" ] || fail "zelmara --version says '$out'"
    headless "$prefix/bin/zelmara" --help | grep -q 'Usage: .*zelmara \[options\]' ||
      fail "zelmara --help without a display"
  fi
}

# The manual pages list every long option of the program's --help; the changelog and the
# metainfo name the version that is installed.
check_documents() {
  local prefix=$1 program option page
  for program in "${programs[@]}"; do
    page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz")
    for option in $(headless "$prefix/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the manual page of $program lacks $option"
    done
  done
  gzip -dc "$prefix/share/doc/zelmara/changelog.gz" | head -n 1 | grep -qF "zelmara ($version)" ||
    fail "the changelog's last entry is not version $version"
  if [ "$window" = ON ]; then
    grep -qF "<release version=\"$version\"" "$prefix/share/metainfo/org.zelmara.zelmara.metainfo.xml" ||
      fail "the metainfo has no release $version"
    for size in "${icon_sizes[@]}"; do
      file -b "$prefix/share/icons/hicolor/${size}x$size/apps/zelmara.png" |
        grep -q "^PNG image data, $size x $size," || fail "the ${size}x$size icon is not of that size"
    done
    desktop-file-validate "$prefix/share/applications/zelmara.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net --strict "$prefix/share/metainfo/org.zelmara.zelmara.metainfo.xml" ||
      fail "appstreamcli validate"
  fi
}

# The completion, loaded into bash with bash-completion as a person's shell does, offers what
# the tool accepts at each place on a command line.
check_completion() {
  local script=$1 folder=$tmp/completion
  mkdir -p "$folder/sub"
  touch "$folder/photo.jpg" "$folder/SCAN.TIF" "$folder/drawing.wmf" "$folder/notes.txt"
  # words of the command line, the last one being completed | must be offered | must not
  local cases=(
    "--s|--size --seed|--edges -o"
    "--format |png jpg tif pcx dcx|wmf psd jxr"
    "--format=p|png pcx ppm pgm pbm pnm pix|jpg"
    "-d |sub|photo.jpg notes.txt"
    "-o |photo.jpg SCAN.TIF sub|drawing.wmf notes.txt"
    "|photo.jpg SCAN.TIF drawing.wmf sub|notes.txt"
    "--size ||photo.jpg sub"
    "--edges --q|--quality --quiet|--size"
  )
  local options
  options=$("$build_cli" --help | grep -E '^  -' | grep -oE -- '--[a-z][a-z-]*' | tr '\n' ' ')
  cases+=("-|$options -o -d -q|")
  local entry offered
  for entry in "${cases[@]}"; do
    IFS='|' read -r line wanted unwanted _ <<<"$entry"
    offered=$(cd "$folder" && bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      COMP_LINE="zelmara-cli $2"
      COMP_POINT=${#COMP_LINE}
      read -r -a COMP_WORDS <<<"${COMP_LINE//=/ = }"  # as readline splits the line
      [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _zelmara_cli zelmara-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}"' completion "$script" "$line")
    for word in $wanted; do
      grep -qxF -- "$word" <<<"$offered" || fail "completing 'zelmara-cli $line' does not offer $word"
    done
    for word in $unwanted; do
      ! grep -qxF -- "$word" <<<"$offered" || fail "completing 'zelmara-cli $line' offers $word"
    done
  done
}

case $mode in
  install)
    prefix=$tmp/prefix
    cmake --install "$build" --prefix "$prefix" --strip >/dev/null
    while read -r path; do
      [ -e "$prefix/$path" ] || fail "not installed: $path"
    done < <(expected_files)
    for helper in $helpers; do
      [ -x "$prefix/libexec/zelmara/$helper" ] || fail "the helper $helper is not executable"
    done
    if [ -n "$gimp_plugin" ]; then
      while read -r path; do
        [ -e "$prefix/$path" ] || fail "not installed: $path"
      done < <(expected_plugin_files)
      [ -x "$prefix/$gimp_plugin" ] || fail "the GIMP plug-in is not executable"
    fi
    # Nothing installed may point back into the build tree (a run path, a resource path).
    if grep -rlF "$build/" "$prefix"; then fail "installed files refer to the build tree"; fi
    check_programs "$prefix"
    check_documents "$prefix"
    check_completion "$prefix/share/bash-completion/completions/zelmara-cli"
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log") || {
      cat "$tmp/cpack.log"
      fail "cpack"
    }
    arch=$(dpkg --print-architecture)
    deb=$tmp/out/zelmara_${version}_$arch.deb
    [ -f "$deb" ] || {
      ls "$tmp/out" >&2
      fail "no $deb"
      exit 1
    }
    check_fields "$deb" zelmara
    # Dependencies come from the libraries the programs link, plus the coders loaded at run time;
    # the program does not pull in GIMP.
    check_depends "$deb" libc6 libstdc++6 libvips42 libraw20 libmagickcore-6.q16-6-extra
    dpkg-deb -f "$deb" Depends | grep -q gimp && fail "zelmara depends on GIMP's libraries"
    dpkg-deb -c "$deb" >"$tmp/contents"
    while read -r path; do
      grep -qE " \./usr/$path\$" "$tmp/contents" || fail "not in the package: /usr/$path"
    done < <(expected_files)
    # Everything belongs to root and lies in the folders of a Debian desktop program.
    awk '$2 != "root/root" { print "not owned by root:", $0 }' "$tmp/contents" | grep . && fail "owners"
    awk '{ print $6 }' "$tmp/contents" | grep -vE '^\./(usr/?)?$|^\./usr/(bin|libexec|share)/?$' |
      grep -vE '^\./usr/(bin/zelmara(-cli)?|libexec/zelmara/.*|share/(applications|metainfo|icons|man|bash-completion|doc)(/.*)?)$' &&
      fail "files in unexpected places"
    root=$tmp/root
    dpkg-deb -x "$deb" "$root"
    for helper in $helpers; do
      [ -x "$root/usr/libexec/zelmara/$helper" ] || fail "the helper $helper is not executable"
    done
    check_programs "$root/usr"
    [ "$window" = ON ] && { appstreamcli validate-tree --no-net --strict "$root" || fail "validate-tree"; }
    check_lintian "$deb"

    # The GIMP plug-in's own package: only the plug-in and its documents, depending on GIMP.
    if [ -n "$gimp_plugin" ]; then
      deb=$tmp/out/gimp-plugin-zelmara_${version}_$arch.deb
      [ -f "$deb" ] || fail "no $deb"
      check_fields "$deb" gimp-plugin-zelmara
      check_depends "$deb" gimp libgimp2.0 libc6
      dpkg-deb -c "$deb" | awk '$2 != "root/root" || $1 ~ /^-/ && $1 !~ /^-rw[x-]r-[x-]r-[x-]$/ { print }' |
        grep . && fail "gimp-plugin-zelmara: owners or modes"
      diff <(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | sort) \
        <(expected_plugin_files | sed 's|^|./usr/|' | sort) ||
        fail "gimp-plugin-zelmara holds other files than the plug-in and its documents"
      dpkg-deb -x "$deb" "$tmp/plugin-root"
      [ -x "$tmp/plugin-root/usr/$gimp_plugin" ] || fail "the plug-in is not executable"
      check_lintian "$deb"
    fi
    ;;
  *)
    echo "usage: package_test.sh CONFIG install|deb" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed ($mode)"
