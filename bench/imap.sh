#!/usr/bin/env bash
# The scan pass over an IMAP mailbox on a private local Dovecot, next to the same pass over a
# Maildir++ store, on the same generated mails.
# usage: bench/imap.sh [BIN_DIR (default build/default/bin)] [MAILS (default 1000)]
# BENCH_DIR picks the scratch folder (default: a fresh one under /tmp, removed afterwards).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
count=${2:-1000}
seed=20261216
for tool in quillo_bench_mails quillo_bench_pass quillo_bench_dovecot mailstore regsvr FILEDROP.dll; do
  [ -e "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
# Everything below runs beside the server, which ends with this script.
[ -n "${IMAP_URL:-}" ] || exec "$bin/quillo_bench_dovecot" "$0" "$bin" "$count"

work=${BENCH_DIR:-$(mktemp -d /tmp/quillo-imap-bench.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
rm -rf "$work"/{mails,plain,maildir,imap} "$work/hive.sqlite3"
export QUILLO_HIVE=$work/hive.sqlite3

echo "== $count mails (seed $seed) in $work"
"$bin/quillo_bench_mails" "$count" "$seed" "$work/mails" "$work/plain" >/dev/null

# Makes a store at DAVID_ROOT ("$@": how init makes it), fills the archive "Bench" and runs one pass.
pass_over() {
  local name=$1
  shift
  export DAVID_ROOT=$work/$name/store
  "$bin/mailstore" init "$@"
  "$bin/mailstore" mkarchive Bench
  find "$work/mails" -name '*.eml' -print0 | sort -z | xargs -0 "$bin/mailstore" deliver Bench
  local code=$DAVID_ROOT/ambervaleApps/Quillo/Code
  mkdir -p "$code" "$work/$name/target"
  cp "$bin/FILEDROP.dll" "$code/"
  "$bin/regsvr" "$code/FILEDROP.dll" >/dev/null
  sync
  "$bin/quillo_bench_pass" Bench "$work/$name/target" "$code" FILEDROP
}
figure() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

echo "== one ProcessArchive with FILEDROP over a Maildir++ store"
maildir=$(pass_over maildir)
echo "$maildir"
echo "== the same over the IMAP mailbox at $IMAP_URL"
umask 077
printf '%s\n' "$IMAP_PASSWORD" >"$work/imap-password"
imap=$(pass_over imap --imap "$IMAP_URL" --user bench --password-file "$work/imap-password")
echo "$imap"
diff -rq "$work/maildir/target" "$work/imap/target" >/dev/null ||
  echo "bench: the two passes exported different files" >&2

awk -v n="$count" -v m="$(figure seconds "$maildir")" -v i="$(figure seconds "$imap")" \
    -v mr="$(figure peak_rss_MB "$maildir")" -v ir="$(figure peak_rss_MB "$imap")" 'BEGIN {
  printf "\n%-22s %8s %10s %14s %10s\n", "", "seconds", "mails/s", "peak memory MB", "ratio"
  printf "%-22s %8.2f %10.1f %14.1f %10s\n", "pass over Maildir++", m, n / m, mr, "1.00"
  printf "%-22s %8.2f %10.1f %14.1f %10.2f\n", "pass over IMAP", i, n / i, ir, i / m
}'
echo "(ratio = the IMAP pass's time / the Maildir pass's time)"
