#!/usr/bin/env bash
# One scan pass with ERECHNUNG over generated e-invoice mails (UBL and CII XRechnung in turn, one
# invoice each): mails per second and the peak memory, then what landed in the target folder.
# usage: bench/erechnung.sh [BIN_DIR (default build/default/bin)] [MAILS (default 1000)]
# BENCH_DIR picks the scratch folder (default: a fresh one under /tmp, removed afterwards).
# Goals: at least 200 mails/s, peak memory under 100 MB.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
count=${2:-1000}
for tool in quillo_bench_einvoice_mails quillo_bench_pass mailstore regsvr ERECHNUNG.dll; do
  [ -e "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
work=${BENCH_DIR:-$(mktemp -d /tmp/quillo-bench-erechnung.XXXXXX)}
cleanup() { [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
rm -rf "$work"/{mails,store,state,target} "$work/hive.sqlite3"
mkdir -p "$work/mails" "$work/target"
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 XDG_STATE_HOME=$work/state

echo "== $count e-invoice mails in $work"
"$bin/quillo_bench_einvoice_mails" "$count" "$work/mails"
"$bin/mailstore" init
"$bin/mailstore" mkarchive Bench
find "$work/mails" -name '*.eml' -print0 | sort -z | xargs -0 "$bin/mailstore" deliver Bench
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
mkdir -p "$code"
cp "$bin/ERECHNUNG.dll" "$code/"
"$bin/regsvr" "$code/ERECHNUNG.dll" >/dev/null
sync

echo "== one ProcessArchive with ERECHNUNG (each invoice read, checked, filed with its readable PDF and book row)"
"$bin/quillo_bench_pass" Bench "$work/target" "$code" ERECHNUNG
xml=$(find "$work/target" -name '*.xml' | wc -l)
pdf=$(find "$work/target" -name '*.pdf' | wc -l)
rows=$(($(wc -l <"$work/target/Rechnungseingangsbuch.csv") - 1))
echo "filed: $xml XML, $pdf readable PDFs, $rows book rows"
[ "$xml" -eq "$count" ] && [ "$pdf" -eq "$count" ] && [ "$rows" -eq "$count" ] ||
  { echo "bench: expected $count of each" >&2; exit 1; }
