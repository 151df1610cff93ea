#!/usr/bin/env bash
# Runs every fuzz target for a set time, seeded from the game directory and
# the seeds kept in fuzz/seeds, and prints one line per target: executions,
# seconds, coverage (edges) and corpus size. A crash fails the run; its input
# stays in fuzz/crashes/ for a regression test.
# Targets run side by side, FUZZ_JOBS at a time (default: the processors).
#   fuzz/run.sh BUILD_DIR GAME_DIR SECONDS [TARGET...]
set -uo pipefail
build=$1 game=$2 seconds=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(level settings highscores soundbank images script demo game server net_message player_answer)

# Seeds for each target: the game's own files of that kind and the kept seeds.
seed_files() {
    case $1 in
    level) ls "$game"/*.zxb ;;
    settings) ls "$game"/SETTINGS.CFG ;;
    highscores) ls "$game"/HIGHS.DAT ;;
    soundbank) ls "$game"/ZAXBALL.SND ;;
    images) ;; # made below: the picked slot's byte before each file
    esac
    [ -d "$here/seeds/$1" ] && find "$here/seeds/$1" -type f
}

# Every target writes its input to a file on each run: in memory where the
# machine has it.
if [ -z "${ZAX_FUZZ_SCRATCH:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export ZAX_FUZZ_SCRATCH=/dev/shm
fi
mkdir -p "$here/crashes"
for s in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer)"; do
    [ -x "$s" ] && export ASAN_SYMBOLIZER_PATH=$s && break
done
run_target() {
    local t=$1
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    for f in $(seed_files "$t"); do cp -n "$f" "$corpus/seed-$(basename "$f")" 2>/dev/null; done
    if [ "$t" = images ]; then
        i=0
        for f in "$game"/*.BSG "$game"/ZAXBALL.FSI; do
            { printf "\\x$(printf %02x $i)"; cat "$f"; } >"$corpus/seed-$(basename "$f")"
            i=$((i + 1))
        done
    fi
    if [ "$t" = game ]; then
        # One seed per data file: the file as built, then a few menu keys.
        n=$(ls "$game" | wc -l)
        for i in $(seq 0 $((n - 1))); do
            printf "\\x$(printf %02x $i)\\x00\\x00\\x0d\\x00\\x0a\\x0d\\x01\\x05\\x12\\x0d" \
                >"$corpus/seed-file-$i"
        done
    fi
    dict=()
    [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    log="$build/fuzz-$t.log"
    start=$(date +%s)
    ZAX_FUZZ_GAME_DIR="$game" "$build/zaxball-fuzz-$t" "$corpus" "${dict[@]}" \
        -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=4096 \
        -artifact_prefix="$here/crashes/$t-" >"$log" 2>&1
    rc=$?
    elapsed=$(($(date +%s) - start))
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    printf '%-11s %12s %8s %8s %8s\n' "$t" "${execs:-?}" "$elapsed" "${edges:-?}" \
        "$(ls "$corpus" | wc -l)" >"$build/fuzz-$t.line"
    if [ $rc -ne 0 ]; then
        echo "fuzz target $t failed (status $rc); see $log and fuzz/crashes/:" >&2
        grep -m5 -E 'ERROR|SUMMARY|Test unit written' "$log" >&2
        return 1
    fi
}

jobs=${FUZZ_JOBS:-$(nproc)}
pids=()
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_target "$t" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
printf '%-11s %12s %8s %8s %8s\n' target executions seconds edges corpus
for t in "${targets[@]}"; do cat "$build/fuzz-$t.line" 2>/dev/null; done
exit $status
