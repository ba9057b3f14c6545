#!/usr/bin/env bash
# Records the golden replays again from their input scripts: tests/data/replays/NAME.input becomes
# NAME.rec, a headless run of the Test Field for the seconds its first line names. Run it when a change
# is meant to alter the simulation, look at what the new runs do, and commit the recordings with it.
set -euo pipefail
cd "$(dirname "$0")/.."
tanks="${TANKS:-build/release/src/tanks}"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for script in tests/data/replays/*.input; do
    seconds=$(sed -n 's/^# seconds: *\([0-9.]*\).*/\1/p' "$script" | head -n 1)
    # A fresh store each time, so that a recording never starts from the maker's own progress.
    rm -rf "${data:?}"/*
    if ! ALSOFT_DRIVERS=null "$tanks" --headless --scene "Test Field" --seconds "${seconds:-8}" --seed 1 \
        --input-script "$script" --data-dir "$data" --record "${script%.input}.rec" > "$data/run.log" 2>&1; then
        cat "$data/run.log"
        exit 1
    fi
    echo "recorded ${script%.input}.rec"
done
