#!/usr/bin/env bash
# Unpacks Debian's source packages of AdPlug (for the OPL emulator) and zlib
# (for the room server's history chunks) into DIR/adplug and DIR/zlib, once
# each. The packages come from the same archive as the system's binary
# packages, through a source list of its own under DIR, so the system's apt
# configuration is left as it is.
set -euo pipefail
dir=$(realpath -m "$1")
need=()
[ -f "$dir/adplug/src/nukedopl.c" ] || need+=(adplug)
[ -f "$dir/zlib/inflate.c" ] || need+=(zlib)
[ ${#need[@]} -gt 0 ] || exit 0

mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/download"
archive=$(apt-get indextargets --format '$(URI)' 'Created-By: Packages' |
          sed -n 's|/dists/\([^/]*\)/main/binary-.*|/ \1|p' | head -n 1)
[ -n "$archive" ] || { echo "fetch-sources: no Debian archive in the apt sources" >&2; exit 1; }
read -r uri suite <<<"$archive"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] ${uri%/} $suite main" >"$dir/apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
      -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
      -o "APT::Sandbox::User=$(id -un)")
apt-get "${opts[@]}" update -qq
for package in "${need[@]}"; do
  (cd "$dir/download" && apt-get "${opts[@]}" source --download-only -qq "$package")
  rm -rf "${dir:?}/$package"
  # apt checked the files against the archive's signed index; the maintainer's
  # own signature needs a keyring that is not installed.
  dpkg-source -q --no-check -x "$(ls "$dir"/download/"$package"_*.dsc | head -n 1)" "$dir/$package" >/dev/null
done
test -f "$dir/adplug/src/nukedopl.c"
test -f "$dir/zlib/inflate.c"
