#!/usr/bin/env bash
# The Debian packages the browser build needs (and, with ZAX_WITH_BROWSER=1,
# the browser its test drives); installs only what is missing.
set -euo pipefail

packages=(emscripten dpkg-dev xz-utils python3)
if [ "${ZAX_WITH_BROWSER:-0}" = 1 ]; then
    packages+=(chromium)
    # A node and npm from elsewhere do as well as Debian's.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
