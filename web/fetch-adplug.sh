#!/usr/bin/env bash
# Unpacks Debian's source package of AdPlug into DIR/adplug (once), for the
# OPL emulator's sources. The package comes from the same archive as the
# system's binary packages, through a source list of its own under DIR, so
# the system's apt configuration is left as it is.
set -euo pipefail
dir=$(realpath -m "$1")
[ -f "$dir/adplug/src/nukedopl.c" ] && exit 0

mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/download"
archive=$(apt-get indextargets --format '$(URI)' 'Created-By: Packages' |
          sed -n 's|/dists/\([^/]*\)/main/binary-.*|/ \1|p' | head -n 1)
[ -n "$archive" ] || { echo "fetch-adplug: no Debian archive in the apt sources" >&2; exit 1; }
read -r uri suite <<<"$archive"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] ${uri%/} $suite main" >"$dir/apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
      -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
      -o "APT::Sandbox::User=$(id -un)")
apt-get "${opts[@]}" update -qq
(cd "$dir/download" && apt-get "${opts[@]}" source --download-only -qq adplug)
rm -rf "$dir/adplug"
# apt checked the files against the archive's signed index; the maintainer's
# own signature needs a keyring that is not installed.
dpkg-source -q --no-check -x "$(ls "$dir"/download/adplug_*.dsc | head -n 1)" "$dir/adplug" >/dev/null
test -f "$dir/adplug/src/nukedopl.c"
