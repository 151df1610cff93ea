#!/bin/sh
# Writes the folders of src/ and tools/ and who includes whom as a Mermaid
# graph, read from the #include lines themselves:
#   tools/includegraph/include-graph.sh > docs/include-graph.mmd
set -eu
cd "$(dirname "$0")/../.."
# The folder a file is in: src/host/sdl/x.cpp -> host/sdl, tools/edit/x.cpp -> tools/edit.
folder() { dirname "$1" | sed -e 's|^src/||'; }
# The folder an include names, seen from the includer's root (src or tools).
target() {
    case "$1" in
    host/sdl/* | host/web/*) echo "$1" | cut -d/ -f1-2 ;;
    levellib/* | edit/* | level/*) echo "tools/$(echo "$1" | cut -d/ -f1)" ;;
    */*) echo "$1" | cut -d/ -f1 ;;
    esac
}
edges=$(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' | while read -r f; do
    from=$(folder "$f")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
        to=$(target "$inc")
        if [ -n "$to" ] && [ "$to" != "$from" ]; then echo "$from $to"; fi
    done
    if grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' "$f"; then echo "$from SDL2"; fi
done | sort -u)
id() { echo "$1" | tr '/' '_'; }
echo "graph BT"
echo "$edges" | while read -r from to; do
    echo "    $(id "$from")[$from] --> $(id "$to")[$to]"
done
