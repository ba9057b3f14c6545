#!/usr/bin/env bash
# Soak: one headless process plays endless-mode autoplay battles back to back (--repeat) for a
# stretch of wall time, and its resident memory is sampled every minute. Prints one line a sample
# and, at the end, the growth between the settle sample (minute 5 by default) and the last one.
#
#   bash bench/soak/soak.sh [MINUTES] [OUT_DIR]      (default 60 minutes, /tmp/tanks-soak)
#   TANKS=path/to/tanks  SOAK_INTERVAL=60  SOAK_SETTLE=5  SOAK_ARGS="--level 3"
set -euo pipefail
cd "$(dirname "$0")/../.."

minutes=${1:-60}
out=${2:-/tmp/tanks-soak}
interval=${SOAK_INTERVAL:-60}
settle=${SOAK_SETTLE:-5}
mode=${SOAK_ARGS:---endless}
tanks=${TANKS:-build/release/src/tanks}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

mkdir -p "$out"
rm -rf "$out/data"
# A copy of the binary, so that a rebuild during the soak changes nothing under it.
cp "$tanks" "$out/tanks"
# shellcheck disable=SC2086
"$out/tanks" --headless --autoplay --repeat $mode --seconds 1e9 --content "$PWD/content" \
    --data-dir "$out/data" > "$out/battles.txt" 2> "$out/log.txt" &
pid=$!
trap 'kill "$pid" 2> /dev/null || true' EXIT

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
echo "minute rss_kb battles" | tee "$out/samples.txt"
first=""
last=""
for ((m = 0; m <= minutes; ++m)); do
    if ((m > 0)); then sleep "$interval"; fi
    if ! kill -0 "$pid" 2> /dev/null; then
        echo "the game ended early at minute $m; see $out/log.txt" >&2
        exit 1
    fi
    r=$(rss)
    b=$(grep -c '^autoplay:' "$out/battles.txt" || true)
    echo "$m $r $b" | tee -a "$out/samples.txt"
    if ((m == settle)); then first=$r; fi
    last=$r
done
kill "$pid"
wait "$pid" 2> /dev/null || true
trap - EXIT
awk -v a="$first" -v b="$last" -v s="$settle" -v e="$minutes" 'BEGIN {
    printf "growth from minute %d to %d: %d KB (%.2f %%)\n", s, e, b - a, 100.0 * (b - a) / a }' |
    tee -a "$out/samples.txt"
# A single sample can land while a battle loads (a few MB either way), so the trend is also told by
# the medians of the first and the last ten samples after the settle minute.
awk -v s="$settle" '$1 ~ /^[0-9]+$/ && $1 >= s { v[n++] = $2 }
    function median(lo, hi,    k, m, i, j, t, w) {
        m = 0; for (i = lo; i < hi; ++i) w[m++] = v[i]
        for (i = 1; i < m; ++i) { t = w[i]; for (j = i - 1; j >= 0 && w[j] > t; --j) w[j + 1] = w[j]; w[j + 1] = t }
        return m % 2 ? w[(m - 1) / 2] : (w[m / 2 - 1] + w[m / 2]) / 2 }
    END { if (n < 20) exit
        a = median(0, 10); b = median(n - 10, n)
        printf "growth of the median, first ten samples to last ten: %d KB (%.2f %%)\n", b - a, 100.0 * (b - a) / a }' \
    "$out/samples.txt" | tee -a "$out/samples.txt"
grep '^autoplay:' "$out/battles.txt" | awk '{ print $2 }' | sort | uniq -c | sed 's/^/battles /' |
    tee -a "$out/samples.txt"
