#!/usr/bin/env bash
# The installed AppStream metadata as a software centre reads it: it passes
# appstreamcli's checks without a warning (offline), carries the ID of the
# desktop entry it launches, offers the viewer for the entry's media types,
# and its latest release is the version the programs say.
# Usage: check_metainfo.sh BUILD WORK     (exit 77: skipped, reason printed)
set -euo pipefail
build="$1" work="$2"
rm -rf "$work" && mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v appstreamcli >/dev/null || { echo "SKIPPED: appstreamcli is not installed (package appstream)"; exit 77; }

entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry: ${entries[*]}"
id="$(basename "${entries[0]}" .desktop)"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -s "$metainfo" ] || fail "no share/metainfo/$id.metainfo.xml beside the entry $id.desktop"

# Errors and warnings fail; infos too. Pedantic remarks are shown, not held
# against it (the ID's capital letter is the reverse-DNS custom).
report="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "appstreamcli validate: $report"
echo "$report"
! grep -Eq '^[EWI]: ' <<<"$report" || fail "appstreamcli validate: $report"

# What a software centre pairs: the component, the entry it launches, the
# icon the entry names.
field() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[ "$(field id)" = "$id" ] || fail "the component's ID is $(field id), the entry's $id"
[ "$(field launchable)" = "$id.desktop" ] || fail "it launches $(field launchable), not $id.desktop"
grep -qx "Icon=$id" "${entries[0]}" || fail "the entry's icon is not $id"

# The media types it offers the viewer for are the entry's, no more, no fewer.
entry_types="$(sed -n 's/^MimeType=//p' "${entries[0]}" | tr ';' '\n' | sed '/^$/d' | sort)"
offered="$(field mediatype | sort)"
[ "$offered" = "$entry_types" ] || fail "media types differ from the entry's MimeType: $(diff <(echo "$offered") <(echo "$entry_types") || true)"

# The newest release is this version: a version raised without a release
# entry would show software centres an old one.
latest="$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)"
version="$(QT_QPA_PLATFORM='' DISPLAY='' WAYLAND_DISPLAY='' "$prefix/bin/ostrovane" --version)"
[ "$version" = "ostrovane $latest" ] || fail "the newest release is $latest, the viewer says '$version'"
echo "metainfo $id: valid offline, launches $id.desktop, $(wc -l <<<"$offered") media types, release $latest"
