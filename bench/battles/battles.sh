#!/usr/bin/env bash
# Many short seeded AI battles, headless: seed S plays campaign level 1 + (S - 1) % 11, the eleventh
# being the endless waves, with autoplay driving the player's tank, for SECONDS of game time. Each run's
# state dump carries the body watch's counts (bodies that became NaN or exploded: faster than 200 m/s
# or farther than 10 km from the origin; the game logs each one) and autoplay's outcome.
#
#   bash bench/battles/battles.sh [COUNT] [OUT_DIR]     (default 1000 seeds, /tmp/tanks-battles)
#   TANKS=path/to/tanks  JOBS=4  SECONDS_EACH=20
#
# Prints the crashes (an exit code other than 0, a signal), the NaN and exploded bodies, the largest
# speed and distance seen and the battles' outcomes; the runs at fault are listed with their logs.
set -uo pipefail
cd "$(dirname "$0")/../.."

count=${1:-1000}
out=${2:-/tmp/tanks-battles}
export TANKS=${TANKS:-$PWD/build/release/src/tanks}
export SECONDS_EACH=${SECONDS_EACH:-20}
export OUT=$out
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

rm -rf "$out"
mkdir -p "$out"
one() {
    local seed=$1 pick=$(((($1 - 1) % 11) + 1))
    local mode=(--level "$pick")
    ((pick == 11)) && mode=(--endless)
    "$TANKS" --headless --autoplay "${mode[@]}" --seed "$seed" --seconds "$SECONDS_EACH" \
        --data-dir "$OUT/data-$seed" --dump-state "$OUT/$seed.json" --log-file "$OUT/$seed.log" \
        > /dev/null 2>&1
    echo "$seed ${mode[*]} $?" >> "$OUT/exits.txt"
    rm -rf "$OUT/data-$seed"
}
export -f one
seq 1 "$count" | xargs -P "${JOBS:-4}" -I{} bash -c 'one {}'

python3 - "$out" <<'PY'
import json, pathlib, sys
out = pathlib.Path(sys.argv[1])
crashes, faults, results = [], [], {}
nan = exploded = 0
max_speed = max_distance = 0.0
for line in (out / "exits.txt").read_text().split("\n"):
    if not line:
        continue
    seed, *mode, code = line.split()
    dump = out / f"{seed}.json"
    if code != "0" or not dump.exists():
        crashes.append(f"seed {seed} ({' '.join(mode)}): exit {code}, log {out}/{seed}.log")
        continue
    state = json.loads(dump.read_text())
    b = state["bodies"]
    nan += b["not_a_number"]
    exploded += b["exploded"]
    max_speed = max(max_speed, b["max_speed"])
    max_distance = max(max_distance, b["max_distance"])
    if b["not_a_number"] or b["exploded"]:
        faults.append(f"seed {seed} ({' '.join(mode)}): {b}, log {out}/{seed}.log")
    r = state.get("outcome", {}).get("result", "none")
    results[r] = results.get(r, 0) + 1
    dump.unlink()  # the dumps are large; the counts are kept in the summary
print(f"battles {sum(results.values()) + len(crashes)}, crashes {len(crashes)}, NaN bodies {nan}, "
      f"exploded bodies {exploded}")
print(f"largest speed {max_speed:.1f} m/s (shells left out), largest distance {max_distance:.0f} m")
print("outcomes " + ", ".join(f"{k} {v}" for k, v in sorted(results.items())))
for line in crashes + faults:
    print(line)
PY
