#!/usr/bin/env bash
# Records the golden replays again. Run it when a change is meant to alter the simulation, look at what
# the new runs do, and commit the recordings with the change.
#
# - tests/data/replays/NAME.input becomes NAME.rec: a headless run for the seconds its "# seconds: N"
#   line names, fed by the script; of the Test Field, or of campaign level N ("# level: N").
# - Every campaign level described in tools/levels/level_NN.json, and endless mode, gets
#   level_N_autoplay.rec / endless_autoplay.rec: autoplay's first AUTOPLAY_SECONDS (25) seconds, or
#   less where the battle is decided sooner.
set -euo pipefail
cd "$(dirname "$0")/.."
tanks="${TANKS:-build/release/src/tanks}"
autoplaySeconds="${AUTOPLAY_SECONDS:-25}"
replays=tests/data/replays
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

record() { # OUTPUT ARGS...
    local out=$1
    shift
    # A fresh store each time, so that a recording never starts from the maker's own progress.
    rm -rf "${data:?}"/*
    if ! ALSOFT_DRIVERS=null "$tanks" --headless --seed 1 --data-dir "$data" --record "$out" "$@" > "$data/run.log" 2>&1; then
        cat "$data/run.log"
        exit 1
    fi
    echo "recorded $out$(sed -n 's/^autoplay: .*/ (&)/p' "$data/run.log")"
}

for script in "$replays"/*.input; do
    seconds=$(sed -n 's/^# seconds: *\([0-9.]*\).*/\1/p' "$script" | head -n 1)
    level=$(sed -n 's/^# level: *\([0-9]*\).*/\1/p' "$script" | head -n 1)
    if [ -n "$level" ]; then where=(--scene "Game Play" --level "$level"); else where=(--scene "Test Field"); fi
    record "${script%.input}.rec" "${where[@]}" --seconds "${seconds:-8}" --input-script "$script"
done

# The levels as they are now: a level that is gone takes its recording with it.
rm -f "$replays"/*_autoplay.rec
for description in tools/levels/level_*.json; do
    level=$(basename "$description" .json)
    level=$((10#${level#level_}))
    record "$replays/level_${level}_autoplay.rec" --level "$level" --autoplay --seconds "$autoplaySeconds"
done
record "$replays/endless_autoplay.rec" --endless --autoplay --seconds "$autoplaySeconds"
