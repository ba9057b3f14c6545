#!/usr/bin/env bash
# The balance table: every campaign level and the endless waves played to the end by autoplay,
# headless, at seeds 1 to SEEDS, one line per battle with its outcome at each seed, the wins and the
# median game time of the wins. Run it after any change that alters the simulation, then choose the
# battle tests' seeds (tests/shell/Autoplay_Battles_test.cpp) from the table.
#
#   bash bench/battles/balance.sh [SEEDS] [OUT_DIR]     (default 5 seeds, /tmp/tanks-balance)
#   TANKS=path/to/tanks  JOBS=6  LEVELS="1 2 3"  (0 is the endless mode)
set -uo pipefail
cd "$(dirname "$0")/../.."

seeds=${1:-5}
out=${2:-/tmp/tanks-balance}
export TANKS=${TANKS:-$PWD/build/release/src/tanks}
export OUT=$out
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
levels=${LEVELS:-"1 2 3 4 5 6 7 8 9 10 0"}

rm -rf "$out"
mkdir -p "$out"
one() {
    local level=$1 seed=$2 mode=(--level "$1") limit=310
    ((level == 0)) && mode=(--endless) && limit=610
    "$TANKS" --headless --autoplay "${mode[@]}" --seed "$seed" --seconds "$limit" \
        --data-dir "$OUT/data-$level-$seed" 2> /dev/null | grep '^autoplay:' > "$OUT/$level-$seed.txt"
}
export -f one
for level in $levels; do
    for ((s = 1; s <= seeds; ++s)); do echo "$level $s"; done
done | xargs -P "${JOBS:-6}" -n 2 bash -c 'one "$@"' _

printf '%-8s %-5s %-7s %s\n' battle won median "per seed"
for level in $levels; do
    name="Level $level"
    ((level == 0)) && name="Endless"
    wins=0 times=() cells=()
    for ((s = 1; s <= seeds; ++s)); do
        line=$(cat "$OUT/$level-$s.txt" 2> /dev/null)
        result=$(awk '{ print $2 }' <<< "$line")
        time=$(sed -n 's/.* after \([0-9.]*\) s .*/\1/p' <<< "$line")
        [[ -z $result ]] && result=none
        cells+=("$s:$result${time:+ $time}")
        if [[ $result == won ]]; then
            wins=$((wins + 1))
            times+=("$time")
        fi
    done
    median=-
    if ((wins > 0)); then
        median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
    fi
    printf '%-8s %-5s %-7s %s\n' "${name// /}" "$wins/$seeds" "$median" "$(IFS=,; echo "${cells[*]}")"
done
