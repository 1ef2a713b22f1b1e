#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its name, maintainer and
# dependencies, unpacks it into a throwaway root and runs the programs there.
# Usage: check_package.sh BUILD WORK     (exit 77: skipped, reason printed)
set -euo pipefail
build="$1" work="$2"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/ostrovane_*.deb)
[ -f "${debs[0]}" ] || fail "no ostrovane_*.deb in $work"
deb="${debs[0]}"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ostrovane ] || fail "package name $(field Package)"
[ "$(field Maintainer)" = "Ostrovane developers" ] || fail "maintainer $(field Maintainer)"
depends="$(field Depends)"
# The libraries come from dpkg-shlibdeps; the platform plugin is only
# recommended by Qt itself, yet without it no window can open.
for package in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libc6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
entry="$(find "$root/usr/share/applications" -name '*.desktop' 2>/dev/null | head -n 1)"
[ -n "$entry" ] || fail "the package holds no desktop entry"
id="$(basename "$entry" .desktop)"
for file in usr/bin/ostrovane usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/32x32/apps/$id.png usr/share/icons/hicolor/scalable/apps/$id.svg \
    usr/share/man/man1/ostrovane-dump.1; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
missing="$(ldd "$root/usr/bin/ostrovane" | grep 'not found' || true)"
[ -z "$missing" ] || fail "the packaged viewer misses libraries: $missing"
echo "package: $deb"
echo "Depends: $depends"

dump="$root/usr/bin/ostrovane-dump"
if [ ! -x "$dump" ]; then
  echo "SKIPPED: the package holds no usr/bin/ostrovane-dump (not built in $build), so its --version was not run"
  exit 77
fi
version="$("$dump" --version)" || fail "ostrovane-dump --version exited with $?"
grep -q "$(sed -n 's/^Version: //p' <(dpkg-deb -I "$deb"))" <<<"$version" ||
  fail "ostrovane-dump --version says '$version', the package is $(field Version)"
echo "ostrovane-dump --version from the unpacked package: $version"
