#!/usr/bin/env bash
# Kill loop: a headless battle writes progress (bench/killloop/progress_writer.cpp) and is killed with
# SIGKILL at a random moment, again and again, until at least WRITES saved writes were made. After each
# kill the store is opened as the game opens it and checked: it must open on its file (not set aside as
# damaged), hold readable values, and hold every write the store had reported saved.
#
#   bash bench/killloop/kill_loop.sh [WRITES] [OUT_DIR]     (default 1000, /tmp/tanks-kill-loop)
#   WRITER=path/to/progress_writer  KILL_WINDOW_MS=150 (the kill comes 0..KILL_WINDOW_MS after the battle is up)
#
# Prints one line a kill and a summary: kills, saved writes, lost (a reported write missing, or the
# level key not the one written with the coins), unreadable (the store set aside or a key unreadable).
set -uo pipefail
cd "$(dirname "$0")/../.."

target=${1:-1000}
out=${2:-/tmp/tanks-kill-loop}
writer=${WRITER:-build/release/bench/progress_writer}
window=${KILL_WINDOW_MS:-150}

rm -rf "$out"
mkdir -p "$out"
data="$out/data"
writes=0 kills=0 lost=0 unreadable=0
while ((writes < target)); do
    "$writer" write "$data" > "$out/run.txt" 2> "$out/run.err" &
    pid=$!
    # The battle is up once the writer says so (a loaded machine may take a while); a writer that dies
    # first is a failure of its own.
    for ((i = 0; i < 6000; ++i)); do
        grep -q '^ready' "$out/run.txt" && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.01
    done
    if ! grep -q '^ready' "$out/run.txt"; then
        kill -KILL "$pid" 2> /dev/null
        wait "$pid"
        echo "the writer did not start (exit status $?); see $out/run.txt and $out/run.err" >&2
        exit 1
    fi
    sleep "$(awk -v w="$window" -v r="$RANDOM" 'BEGIN { printf "%.3f", w * r / 32767 / 1000 }')"
    kill -KILL "$pid"
    wait "$pid" 2> /dev/null
    ((++kills))
    base=$(awk '/^ready/ { print $2 }' "$out/run.txt")
    saved=$(awk '/^ok/ { n = $2 } END { print n + 0 }' "$out/run.txt")
    ((saved == 0)) && saved=$base
    if grep -q '^failed' "$out/run.txt"; then echo "kill $kills: a write reported failure" >&2; fi
    if check=$("$writer" check "$data"); then ok=1; else ok=0; fi
    coins=$(awk '{ print $2 }' <<< "$check")
    level_ok=$(awk '{ print $8 }' <<< "$check")
    verdict=kept
    if ((ok == 0)); then
        ((++unreadable))
        verdict=unreadable
    elif ((coins < saved)) || ((coins == saved && level_ok == 0)) || ((coins > saved + 1)); then
        # coins == saved + 1: the next write was on disk when the kill came, before it was announced.
        ((++lost))
        verdict=lost
    fi
    writes=$((writes + saved - base))
    echo "kill $kills: saved $((saved - base)) (to $saved), store $check: $verdict"
    if [[ $verdict == unreadable ]]; then
        # Start the next round on a store that can be read, keeping the evidence.
        mv "$data" "$out/unreadable-$kills"
    fi
done
echo "kills $kills, saved writes $writes, lost $lost, unreadable $unreadable"
