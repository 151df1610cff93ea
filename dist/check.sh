#!/usr/bin/env bash
# Checks what the build installs, as the distributions' tools see it: the
# desktop entry, the AppStream metainfo, every man page, and the Debian
# package (lintian, no errors).
#
#   dist/check.sh [BUILD]      default: build; run after make package
set -euo pipefail
build=${1:-build}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr > /dev/null
status=0
fail() { echo "dist/check.sh: $*" >&2; status=1; }

for f in "$stage"/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" || fail "desktop entry $f"
done
for f in "$stage"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$f" || fail "metainfo $f"
done
for page in "$stage"/usr/share/man/man6/*.6.gz; do
    # man reports troff's complaints on stderr and still exits 0.
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null) || fail "man page $page"
    [ -z "$warnings" ] || fail "man page $page: $warnings"
done
debs=("$build"/zaxball_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $build (make package)"
for deb in "${debs[@]}"; do
    [ -f "$deb" ] && { lintian --fail-on error "$deb" || fail "lintian $deb"; }
done
[ $status -eq 0 ] && echo "dist/check.sh: desktop entry, metainfo, man pages and package are fine"
exit $status
