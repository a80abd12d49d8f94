#!/usr/bin/env bash
# The scan pass against ripmime and cp on the same generated mails.
# usage: bench/run.sh [BIN_DIR (default build/default/bin)] [MAILS (default 2000)]
# BENCH_DIR picks the scratch folder (default: a fresh one under /tmp, removed afterwards).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
count=${2:-2000}
seed=20261216
for tool in quillo_bench_mails quillo_bench_pass mailstore regsvr FILEDROP.dll; do
  [ -e "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
if ! command -v ripmime >/dev/null; then
  echo "bench: installing ripmime (Debian package) for the baseline"
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ripmime >/dev/null
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ripmime >/dev/null
  fi
fi

work=${BENCH_DIR:-$(mktemp -d /tmp/quillo-bench.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
rm -rf "$work"/{mails,plain,store,target,ripmime,ripmime-mbox,cp} "$work/all.mbox" "$work/hive.sqlite3"
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3

now() { date +%s.%N; }
sum_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", s }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

echo "== $count mails (seed $seed) in $work"
"$bin/quillo_bench_mails" "$count" "$seed" "$work/mails" "$work/plain"
bytes=$(sum_bytes "$work/plain")
"$bin/mailstore" init
"$bin/mailstore" mkarchive Bench
find "$work/mails" -name '*.eml' -print0 | sort -z | xargs -0 "$bin/mailstore" deliver Bench
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
mkdir -p "$code" "$work/target" "$work/ripmime" "$work/cp"
cp "$bin/FILEDROP.dll" "$code/"
"$bin/regsvr" "$code/FILEDROP.dll" >/dev/null
sync

echo "== one ProcessArchive with FILEDROP"
pass=$("$bin/quillo_bench_pass" Bench "$work/target" "$code" FILEDROP)
echo "$pass"
pass_s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$pass")
exported=$(sum_bytes "$work/target")
[ "$exported" -eq "$bytes" ] || echo "bench: the pass exported $exported bytes, expected $bytes" >&2

echo "== ripmime, one run per mail"
t0=$(now)
for mail in "$work"/mails/*.eml; do
  ripmime -i "$mail" -d "$work/ripmime" --no-nameless --unique-names -q
done
ripmime_s=$(elapsed "$t0" "$(now)")

echo "== ripmime, one run over all mails as one mbox (no process start per mail)"
for mail in "$work"/mails/*.eml; do
  printf 'From bench@example Tue Dec 15 10:00:00 2026\n'
  tr -d '\r' <"$mail"
  printf '\n'
done >"$work/all.mbox"
mkdir -p "$work/ripmime-mbox"
t0=$(now)
ripmime --mailbox -i "$work/all.mbox" -d "$work/ripmime-mbox" --no-nameless --unique-names -q
ripmime_mbox_s=$(elapsed "$t0" "$(now)")

echo "== cp of the same attachment bytes as plain files"
t0=$(now)
cp "$work"/plain/* "$work/cp/"
cp_s=$(elapsed "$t0" "$(now)")

awk -v n="$count" -v bytes="$bytes" -v pass="$pass_s" -v rip="$ripmime_s" -v ripm="$ripmime_mbox_s" -v cp="$cp_s" 'BEGIN {
  mb = bytes / 1e6
  printf "\n%-28s %8s %10s %10s %12s\n", "", "seconds", "mails/s", "MB/s", "pass ratio"
  printf "%-28s %8.2f %10.1f %10.1f %12s\n", "scan pass (ProcessArchive)", pass, n / pass, mb / pass, "1.00"
  printf "%-28s %8.2f %10.1f %10.1f %12.2f\n", "ripmime", rip, n / rip, mb / rip, rip / pass
  printf "%-28s %8.2f %10.1f %10.1f %12.2f\n", "ripmime over one mbox", ripm, n / ripm, mb / ripm, ripm / pass
  printf "%-28s %8.2f %10.1f %10.1f %12.2f\n", "cp", cp, n / cp, mb / cp, cp / pass
}'
echo "(pass ratio = the other's time / the pass's time: above 1 the pass is faster)"
echo "attachment bytes: $bytes; peak memory of the pass: $(sed -n 's/.*peak_rss_MB=\([0-9.]*\).*/\1/p' <<<"$pass") MB"
