#!/usr/bin/env bash
# Installs the Debian packages of the named groups, only those that are missing.
#
#   tools/install-deps.sh [GROUP...]     default: game
#
# A group is a line of the table below; add a line for a new need.
set -euo pipefail

declare -A groups=(
    # The game, its tools and data (make run).
    [game]="build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev libxext-dev libadplug-dev libsndfile1-dev libpng-dev
            zlib1g-dev console-data libenet-dev libwebsockets-dev"
    # The tests and benchmarks (make test).
    [test]="libgtest-dev libbenchmark-dev"
    # The window tests and their screenshots, and the fault tests watching system calls.
    [x11]="xvfb xauth xdotool imagemagick strace"
    # The window bench (zaxball-xlatency) and the load it is measured under.
    [bench]="libx11-dev libxtst-dev libxext-dev stress"
    # make test-netbad: bad networks between namespaces (delay, jitter, loss).
    [netbad]="iproute2 vde-switch vde-wirefilter nftables"
    # make fuzz: clang and libFuzzer.
    [fuzz]="clang-16 libclang-rt-16-dev"
    # The format check of CI (.ci/run) and make format.
    [format]="clang-format"
    # make package and the checks of what it installs.
    [package]="file dpkg-dev lintian desktop-file-utils appstream man-db"
    # make web: Emscripten, and what unpacks AdPlug's source package.
    [web]="emscripten dpkg-dev xz-utils python3"
    # make web-test: the browser it drives, and node where none is installed.
    [browser]="chromium"
    [node]="nodejs npm"
)

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(game)
# The switches of older callers.
[ "${ZAX_WITH_X_TESTS:-0}" = 1 ] && wanted+=(x11)
[ "${ZAX_FUZZ_DEPS:-0}" = 1 ] && wanted+=(fuzz)

packages=()
for g in "${wanted[@]}"; do
    if [ -z "${groups[$g]+set}" ]; then
        echo "install-deps.sh: no group '$g' (groups: ${!groups[*]})" >&2
        exit 2
    fi
    read -r -a list <<< "$(echo ${groups[$g]})"
    packages+=("${list[@]}")
done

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
