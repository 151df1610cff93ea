#!/usr/bin/env bash
# Network play over bad networks: two network namespaces of this script's
# own, joined through a vde hub and wirefilter (delay and jitter, both
# ways) with nftables dropping a share of the UDP packets each way. On each
# network two real programs play a two-player game headless to its final
# score: their end states must match and both demos replay to that state.
# With the measuring tool given, it also reports its figures there.
#
#   tests/net_bad_network.sh GAME_EXE GAME_DIR [NETBENCH_EXE [SECONDS]]
#
# Needs root, ip, vde_switch, wirefilter and nft; exits 77 (skipped) without.
set -u
game=$1 data=$2 bench=${3:-} benchSeconds=${4:-30}
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
for tool in ip vde_switch wirefilter nft; do
    command -v $tool >/dev/null || skip "needs $tool"
done

id=zx$$
work=$(mktemp -d)
nsA=${id}a nsB=${id}b nsM=${id}m
cleanup() {
    for ns in $nsA $nsB $nsM; do
        # Only what runs in this script's own namespaces.
        for pid in $(ip netns pids $ns 2>/dev/null); do kill "$pid" 2>/dev/null; done
    done
    for ns in $nsA $nsB $nsM; do ip netns del $ns 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

wait_up() { # TAP [SOCKET]: the tap in nsM has carrier (and the socket is there)
    for i in $(seq 1 600); do
        ip -n $nsM link show $1 | grep -q LOWER_UP && { [ -z "${2:-}" ] || [ -S "$2" ]; } && return 0
        sleep 0.1
    done
    return 1
}

# nsA -- br1 -- tapA == vde hub == wirefilter == tapB -- br2 -- nsB, all
# but the two ends inside nsM.
setup() { # DELAY (wirefilter's MS+JITTER) LOSS (percent)
    local delay=$1 loss=$2
    for ns in $nsA $nsB $nsM; do ip netns add $ns || skip "cannot make namespaces"; done
    ip -n $nsM link add va type veth peer name vam || skip "cannot make veth pairs"
    ip -n $nsM link add vb type veth peer name vbm
    ip -n $nsM link set va netns $nsA
    ip -n $nsM link set vb netns $nsB
    ip -n $nsM tuntap add tapA mode tap || skip "cannot make tap devices"
    ip -n $nsM tuntap add tapB mode tap
    ip -n $nsM link add br1 type bridge
    ip -n $nsM link add br2 type bridge
    ip -n $nsM link set vam master br1
    ip -n $nsM link set tapA master br1
    ip -n $nsM link set vbm master br2
    ip -n $nsM link set tapB master br2
    for dev in vam vbm tapA tapB br1 br2 lo; do ip -n $nsM link set $dev up; done
    ip -n $nsA addr add 10.231.0.1/24 dev va
    ip -n $nsB addr add 10.231.0.2/24 dev vb
    for ns in $nsA $nsB; do
        ip -n $ns link set lo up
        ip -n $ns link set $(
            [ $ns = $nsA ] && echo va || echo vb
        ) up
    done
    # A switch of its own for each network: the last one's may still be
    # ending and clearing its socket directory. The switch and wirefilter
    # take their taps after they return, seconds later on a loaded machine.
    local vde=$work/vde-$delay-$loss
    mkdir -p "$vde"
    ip netns exec $nsM vde_switch --daemon --hub --tap tapA --sock "$vde" \
        </dev/null >"$vde.log" 2>&1 || skip "vde_switch does not start"
    wait_up tapA "$vde/ctl" || fail "the switch is not up after 60 s: $(cat "$vde.log")"
    ip netns exec $nsM setsid -f sh -c \
        "sleep infinity | wirefilter -v $vde:tap://tapB -d $delay" \
        </dev/null >"$vde-wirefilter.log" 2>&1
    wait_up tapB || fail "wirefilter is not up after 60 s: $(cat "$vde-wirefilter.log")"
    if [ "$loss" != 0 ]; then
        for ns in $nsA $nsB; do
            ip netns exec $ns nft -f - <<EOF || skip "nft cannot filter"
table inet loss {
    chain out {
        type filter hook output priority 0;
        meta l4proto udp numgen random mod 100 < $loss drop
    }
}
EOF
        done
    fi
}

teardown() {
    for ns in $nsA $nsB $nsM; do
        for pid in $(ip netns pids $ns 2>/dev/null); do kill "$pid" 2>/dev/null; done
    done
    for ns in $nsA $nsB $nsM; do ip netns del $ns 2>/dev/null; done
}

# The value of a `name value` line of a state report.
value() { sed -n "s/^$2 //p" "$1"; }
game_lines() { grep -v '^time \|^frame ' "$1"; }

wait_line() { # FILE PATTERN: the first match, waiting at most 30 s
    for i in $(seq 1 300); do
        if grep -q "$2" "$1" 2>/dev/null; then grep -o "$2" "$1" | head -1; return 0; fi
        sleep 0.1
    done
    return 1
}

match() { # NAME
    local name=$1 dir=$work/$1
    mkdir -p "$dir"
    cp -r "$data" "$dir/host" && cp -r "$data" "$dir/guest"
    # Both paddles go to the left wall, so the points come quickly.
    printf 'at 4 key space\nafter 1 key 2\nafter 1 key a\nat 45 state %s\nafter 0 quit\n' \
        "$dir/host-end.txt" >"$dir/host.txt"
    printf 'at 6.5 key left\nat 45 state %s\n' "$dir/guest-end.txt" >"$dir/guest.txt"
    local start=$SECONDS
    ip netns exec $nsA timeout 600 "$game" --dir "$dir/host" --headless --script "$dir/host.txt" \
        --host 0 --net-wait 60 --seed 7 --record "$dir/host.demo" \
        --end-state "$dir/host-final.txt" 2>"$dir/host.err" &
    local hostPid=$!
    local port
    port=$(wait_line "$dir/host.err" 'UDP port [0-9]*' | grep -o '[0-9]*$') ||
        fail "$name: the host did not listen: $(cat "$dir/host.err")"
    ip netns exec $nsB timeout 600 "$game" --dir "$dir/guest" --headless \
        --script "$dir/guest.txt" --join 10.231.0.1:$port --record "$dir/guest.demo" \
        --end-state "$dir/guest-final.txt" 2>"$dir/guest.err"
    local guestStatus=$?
    wait $hostPid
    local hostStatus=$?
    [ $hostStatus = 0 ] || fail "$name: host status $hostStatus: $(cat "$dir/host.err")"
    [ $guestStatus = 0 ] || fail "$name: guest status $guestStatus: $(cat "$dir/guest.err")"
    grep -q '^row 01 |Final Score' "$dir/host-end.txt" || fail "$name: no final score"
    [ "$(value "$dir/host-end.txt" fbHash)" = "$(value "$dir/guest-end.txt" fbHash)" ] ||
        fail "$name: the two screens differ at the final score"
    game_lines "$dir/host-final.txt" >"$dir/a"
    game_lines "$dir/guest-final.txt" >"$dir/b"
    cmp -s "$dir/a" "$dir/b" || fail "$name: the end states differ: $(diff "$dir/a" "$dir/b" | head)"
    for side in host guest; do
        rm -rf "$dir/replay" && cp -r "$data" "$dir/replay"
        "$game" --dir "$dir/replay" --headless --play "$dir/$side.demo" \
            --end-state "$dir/replay.txt" || fail "$name: the $side's demo does not play"
        game_lines "$dir/replay.txt" >"$dir/c"
        cmp -s "$dir/a" "$dir/c" || fail "$name: the $side's demo replays elsewhere"
    done
    echo "$name: match to $(value "$dir/host-end.txt" points1):$(value "$dir/host-end.txt" points2)" \
        "in $((SECONDS - start)) s; $(grep 'match:' "$dir/host.err" | sed 's/zaxball: //')"
}

measure() { # NAME
    [ -n "$bench" ] || return 0
    local dir=$work/$1-bench
    mkdir -p "$dir"
    ip netns exec $nsA "$bench" --host 0 --seconds "$benchSeconds" --label "$1" \
        >"$dir/host.out" 2>"$dir/host.err" &
    local pid=$!
    local port
    port=$(wait_line "$dir/host.err" 'UDP port [0-9]*' | grep -o '[0-9]*$') ||
        fail "$1: the measuring tool did not listen"
    ip netns exec $nsB "$bench" --join 10.231.0.1:$port --seconds "$benchSeconds" --label "$1" ||
        fail "$1: the measuring tool failed"
    wait $pid
    cat "$dir/host.out"
}

for net in "50ms+-10ms,2%loss 50+10 2" "150ms,5%loss 150 5"; do
    set -- $net
    setup "$2" "$3"
    match "$1"
    measure "$1"
    teardown
done
echo "all matches ended alike"
