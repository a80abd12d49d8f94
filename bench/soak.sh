#!/usr/bin/env bash
# A scanner left running at the shortest interval (6 s) while mails keep arriving, as a service
# would run for months: its memory after the first pass and at the end, and the size of every
# record it keeps (hand-overs, moves, exports).
# usage: bench/soak.sh [BIN_DIR (default build/default/bin)] [MAILS (default 3000)] [MINUTES (default 10)]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
mails=${2:-3000}
minutes=${3:-10}
for tool in quillo_bench_mails Quillo QuilloControl mailstore FILEDROP.dll; do
  [ -e "$bin/$tool" ] || { echo "soak: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/quillo-soak.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 WINDIR=$work/windows XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen
mkdir -p "$WINDIR" "$work/target"
"$bin/quillo_bench_mails" "$mails" 20261218 "$work/mails" "$work/plain" >/dev/null
"$bin/mailstore" init >/dev/null
"$bin/mailstore" mkarchive Eingang
"$bin/QuilloControl" "$DAVID_ROOT/.Eingang" --method FILEDROP --target "$work/target" --active 1 \
  --interval 0.1 >/dev/null
mapfile -t files < <(find "$work/mails" -name '*.eml' | sort)

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
left() { "$bin/mailstore" ls Eingang | grep -c . || true; }
passes() { grep -c '^Eingang: ' "$work/journal" || true; }

# One batch before the start, then one per interval over the minutes asked.
batches=$((minutes * 10))
per_batch=$(((mails + batches - 1) / batches))
"$bin/mailstore" deliver Eingang "${files[@]:0:per_batch}"
"$bin/Quillo" 2>"$work/journal" &
pid=$!
until [ "$(passes)" -ge 1 ]; do sleep 0.5; done
first=$(rss_kb)
echo "after the first pass: ${first} kB resident"
for ((at = per_batch; at < mails; at += per_batch)); do
  sleep 6
  "$bin/mailstore" deliver Eingang "${files[@]:at:per_batch}"
done
until [ "$(left)" -eq 0 ]; do sleep 1; done
sleep 7 # one more pass over the empty archive
last=$(rss_kb)
kill -TERM "$pid"
wait "$pid" || true
pid=
echo "after $mails mails in $(passes) passes: ${last} kB resident ($((last - first)) kB more than after the first pass)"
done_count=$(find "$DAVID_ROOT/.Eingang.Erledigt" -type f -path '*/[nc][eu][wr]/*' | wc -l)
echo "in Erledigt: $done_count of $mails; exported files: $(find "$work/target" -type f | wc -l)"
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
for record in "$code/Quillo.handovers" "$DAVID_ROOT/quillo-moves" "$XDG_STATE_HOME"/quillo/exports/*.journal; do
  [ -e "$record" ] && printf '%-18s %8d bytes\n' "$(basename "$record")" "$(stat -c %s "$record")"
done
