#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a scratch root (no root rights
# needed) and checks what a user gets: both programs report the version, the installed batch tool
# converts a map, the desktop entry and the manual pages validate, the file types are told apart.
# Usage: package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 version=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/pkg/vintrel_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one vintrel_${version}_ARCH.deb, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The dependencies come from the libraries the programs link (dpkg-shlibdeps), with versions.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libyaml-cpp0.7 libgraphicsmagick++-q16-12 libpng16-16; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library"
done
[ "$(dpkg-deb -f "$deb" Package)" = vintrel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

root="$work/root"
dpkg -x "$deb" "$root"
cli="$root/usr/bin/vintrel-cli"
[ "$("$cli" --version)" = "vintrel-cli $version" ] || fail "vintrel-cli --version: $("$cli" --version)"
gui=false
if [ -x "$root/usr/bin/vintrel" ]; then
  gui=true
  [ "$("$root/usr/bin/vintrel" --version)" = "vintrel $version" ] || fail "vintrel --version"
fi

# One conversion with the installed tool: the installed sample map to a ROS map and back.
sample="$root/usr/share/vintrel/maps/willow.map"
cmp -s "$sample" "$source/examples/willow.map" || fail "the installed sample map differs"
"$cli" convert "$sample" "$work/office.yaml" || fail "convert to a ROS map"
grep -q '^image: office.pgm' "$work/office.yaml" || fail "the .yaml names its picture: $(cat "$work/office.yaml")"
[ "$(head -c 2 "$work/office.pgm")" = P5 ] || fail "office.pgm is not a binary PGM"
# The ROS map is the office's whole picture, 566 x 608, with the same walls and free floor.
known() { "$cli" info "$1" | grep -o '[0-9]* free, [0-9]* occupied'; }
"$cli" info "$work/office.yaml" | grep -q '^size: 566 x 608 cells' || fail "the ROS map's size: $("$cli" info "$work/office.yaml")"
[ "$(known "$work/office.yaml")" = "$(known "$sample")" ] && [ -n "$(known "$sample")" ] || fail "the cells changed on the way"

# Documents, completion, icon.
for file in usr/share/doc/vintrel/README.md usr/share/doc/vintrel/LICENSE \
            usr/share/bash-completion/completions/vintrel-cli; do
  [ -s "$root/$file" ] || fail "$file is missing"
done
bash -n "$root/usr/share/bash-completion/completions/vintrel-cli" || fail "the completion is not valid bash"

# The manual pages format without a warning and describe every subcommand.
pages=("$root"/usr/share/man/man1/*.1*)
[ -f "${pages[0]}" ] || fail "no manual pages"
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man cannot read $page"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
cli_page=$(MANWIDTH=200 man -E UTF-8 -l "$root"/usr/share/man/man1/vintrel-cli.1* 2>/dev/null)
subcommands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }')
[ -n "$subcommands" ] || fail "no subcommands in --help"
for sub in $subcommands; do
  grep -q "vintrel-cli $sub" <<<"$cli_page" || fail "the manual page lacks the subcommand $sub"
done

if $gui; then
  desktop="$root/usr/share/applications/vintrel.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec= names no installed program: $exec_line"
  for size in 16x16 48x48 256x256 scalable; do
    ls "$root/usr/share/icons/hicolor/$size/apps/vintrel".* >/dev/null 2>&1 || fail "no $size icon"
  done
  # The file types: a compact .map and a ROS map description are ours, other YAML is not.
  mime="$work/share/mime"
  mkdir -p "$mime/packages"
  cp "$root/usr/share/mime/packages/vintrel.xml" "$mime/packages/"
  xmllint --noout "$mime/packages/vintrel.xml" || fail "the MIME description is not well-formed"
  if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    update-mime-database "$mime" >/dev/null 2>&1
    printf 'name: robot\nlinks: [1, 2]\n' > "$work/plain.yaml"
    type_of() { XDG_DATA_DIRS="$work/share:/usr/share" gio info -a standard::content-type "$1" | sed -n 's/.*content-type: //p'; }
    [ "$(type_of "$work/office.yaml")" = application/x-ros-occupancy-map ] || fail "a ROS map is $(type_of "$work/office.yaml")"
    [ "$(type_of "$work/plain.yaml")" != application/x-ros-occupancy-map ] || fail "plain YAML was claimed"
    [ "$(type_of "$sample")" = application/x-vintrel-map ] || fail "a .map is $(type_of "$sample")"
    grep -q '^MimeType=.*application/x-vintrel-map;' "$desktop" || fail "the desktop entry does not open .map files"
  fi
fi
echo "package test passed"
