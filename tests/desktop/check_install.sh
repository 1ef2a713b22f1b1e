#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks that a desktop finds
# everything it needs there: the programs, the menu entry, the icons, the
# AppStream metadata, the manual pages.
# Usage: check_install.sh BUILD WORK
set -euo pipefail
build="$1" work="$2"
rm -rf "$work" && mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
# The one desktop entry names the ID that the icons share.
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry: ${entries[*]}"
entry="${entries[0]}"
id="$(basename "$entry" .desktop)"
for file in bin/ostrovane share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/ostrovane.1 share/man/man1/ostrovane-dump.1; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/ostrovane" ] || fail "bin/ostrovane is not executable"
if [ -e "$build/src/cli/ostrovane-dump" ]; then
  [ -x "$prefix/bin/ostrovane-dump" ] || fail "ostrovane-dump is built but not installed"
fi

# The entry the menu reads must pass the freedesktop checks without a word.
report="$(desktop-file-validate "$entry" 2>&1)" || fail "$report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=ostrovane %f' "$entry" || fail "Exec is not the program name with the file a file manager hands it"
grep -qx "Icon=$id" "$entry" || fail "Icon is not the theme name $id, the entry's own"

# The theme's 32-pixel slot holds a 32-pixel picture, and the scalable icon
# draws the same picture: rasterised at 32 pixels, only the folded corner's
# diagonal may differ from the bitmap.
png="$prefix/share/icons/hicolor/32x32/apps/$id.png"
[ "$(identify -format '%w %h' "$png")" = "32 32" ] || fail "the 32x32 icon is $(identify -format '%wx%h' "$png")"
[ "$(identify -format %k "$png")" -le 16 ] || fail "the 32x32 icon has more than 16 colours"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 32 -h 32 "$prefix/share/icons/hicolor/scalable/apps/$id.svg" -o "$work/svg32.png"
  differing="$(compare -metric AE "$work/svg32.png" "$png" null: 2>&1 || true)"
  [ "$differing" -le 16 ] || fail "the scalable icon differs from the bitmap in $differing of 1024 pixels"
else
  echo "rsvg-convert missing (package librsvg2-bin): the scalable icon was not compared with the bitmap"
fi

# The AppStream metadata as a software centre reads it: it passes
# appstreamcli's checks offline, carries the ID of the desktop entry it
# launches, offers the viewer for the entry's media types, and its newest
# release is the version the programs say.
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (package appstream: bash scripts/deps.sh test)"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -s "$metainfo" ] || fail "no share/metainfo/$id.metainfo.xml beside the entry $id.desktop"

# Errors and warnings fail; infos too. Pedantic remarks are shown, not held
# against it (the ID's capital letter is the reverse-DNS custom).
report="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "appstreamcli validate: $report"
echo "$report"
! grep -Eq '^[EWI]: ' <<<"$report" || fail "appstreamcli validate: $report"

# What a software centre pairs: the component and the entry it launches.
field() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[ "$(field id)" = "$id" ] || fail "the component's ID is $(field id), the entry's $id"
[ "$(field launchable)" = "$id.desktop" ] || fail "it launches $(field launchable), not $id.desktop"

# The media types it offers the viewer for are the entry's, no more, no fewer.
entry_types="$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort)"
offered="$(field mediatype | sort)"
[ "$offered" = "$entry_types" ] || fail "media types differ from the entry's MimeType: $(diff <(echo "$offered") <(echo "$entry_types") || true)"

# The newest release is this version: a version raised without a release
# entry would show software centres an old one.
latest="$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)"
version="$(QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' "$prefix/bin/ostrovane" --version)"
[ "$version" = "ostrovane $latest" ] || fail "the newest release is $latest, the viewer says '$version'"
echo "metainfo $id: valid offline, launches $id.desktop, $(wc -l <<<"$offered") media types, release $latest"

# The manual pages parse and open with their NAME section.
for page in ostrovane ostrovane-dump; do
  source="$prefix/share/man/man1/$page.1"
  grep -q '^\.SH NAME' "$source" || fail "$page.1 has no NAME section"
  warnings="$(groff -man -ww -z "$source" 2>&1)"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  MANWIDTH=80 man -l "$source" 2>/dev/null | grep -A1 '^NAME' | grep -Eq "^ *$page +- " ||
    fail "man -l $page.1 does not show the NAME line"
done
echo "installed into $prefix: programs, desktop entry, icons, AppStream metadata, manual pages"
