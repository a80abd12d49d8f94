#!/usr/bin/env bash
# Peak memory and time of one scan pass (FILEDROP, Maildir store) over one hostile mail, per shape
# of the store's tests (10^6 parts, 10^5 nesting levels, 10^6 header fields, a 50 MB header line,
# boundary tricks, ...) and per shape that makes unpacking build too much (signed containers, many
# certificates, winmail.dat with many or large files, uuencoded blocks, a large 8-bit text), each
# at the size an attacker sends, with an ordinary mail for reference; `stop` as the first SHAPE
# instead sends SIGTERM a second into each pass and prints how long the pass took to end.
# usage: bench/hostile.sh [BIN_DIR (default build/default/bin)] [SHAPE...]
# BENCH_GENERATOR names quillo_bench_hostile_mail when BIN_DIR has none (an older build).
# BENCH_TIMEOUT ends a pass after that many seconds (default 600); BENCH_AS_LIMIT_MB caps its
# address space (prlimit --as; default none), as an older build may take gigabytes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
shift || true
generator=${BENCH_GENERATOR:-$bin/quillo_bench_hostile_mail}
for tool in quillo_bench_pass mailstore regsvr FILEDROP.dll; do
  [ -e "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
[ -x "$generator" ] || { echo "bench: $generator is missing; set BENCH_GENERATOR" >&2; exit 1; }
stop=0
if [ "${1:-}" = stop ]; then stop=1; shift; fi
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || mapfile -t shapes < <("$generator" | cut -f1)
limit=()
[ -z "${BENCH_AS_LIMIT_MB:-}" ] || limit=(prlimit --as=$((BENCH_AS_LIMIT_MB << 20)) --)

work=$(mktemp -d /tmp/quillo-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The programs of BIN_DIR, whatever build their run path names.
export LD_LIBRARY_PATH=$bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

ordinary() {
  printf 'From: a@example.org\nSubject: ordinary\nContent-Type: multipart/mixed; boundary=b\n\n'
  printf -- '--b\n\nText\n--b\nContent-Type: application/pdf; name="a.pdf"\n\n%%PDF-1.4\n--b--\n'
}

# One pass over one mail in a fresh store; prints one row.
pass_over() {
  local shape=$1 run=$work/$1
  mkdir -p "$run/target"
  export DAVID_ROOT=$run/store QUILLO_HIVE=$run/hive.sqlite3 XDG_STATE_HOME=$run/state
  "$bin/mailstore" init >/dev/null
  "$bin/mailstore" mkarchive Eingang
  if [ "$shape" = ordinary ]; then ordinary >"$run/mail.eml"; else "$generator" "$shape" >"$run/mail.eml"; fi
  "$bin/mailstore" deliver Eingang "$run/mail.eml"
  local code=$DAVID_ROOT/ambervaleApps/Quillo/Code
  mkdir -p "$code"
  cp "$bin/FILEDROP.dll" "$code/"
  "$bin/regsvr" "$code/FILEDROP.dll" >/dev/null
  sync
  local status=0
  if [ "$stop" = 1 ]; then
    "$bin/quillo_bench_pass" Eingang "$run/target" "$code" FILEDROP >"$run/out" 2>"$run/err" &
    local pid=$! started
    sleep 1
    started=$(date +%s.%N)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    awk -v shape="$shape" -v from="$started" -v to="$(date +%s.%N)" 'BEGIN { printf "| %s | %.1f |\n", shape, to - from }'
    rm -rf "$run"
    return
  fi
  timeout "${BENCH_TIMEOUT:-600}" "${limit[@]}" /usr/bin/time -v -o "$run/time" \
    "$bin/quillo_bench_pass" Eingang "$run/target" "$code" FILEDROP >"$run/out" 2>"$run/err" || status=$?
  local kb seconds cpu where
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$run/time" 2>/dev/null || true)
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$run/time" 2>/dev/null || true)
  cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { if (NR) printf "%.1f", s }' "$run/time" 2>/dev/null || true)
  where="left in Eingang"
  for box in Erledigt Fehler; do
    [ -z "$(find "$DAVID_ROOT/.Eingang.$box/new" "$DAVID_ROOT/.Eingang.$box/cur" -type f 2>/dev/null)" ] ||
      where=$box
  done
  if [ "$status" -ne 0 ]; then
    where="$where; status $status: $({ grep -v '^The mail' "$run/err" || true; } | tail -1 | cut -c1-60)"
  fi
  printf '| %s | %.1f | %s | %s | %s | %s |\n' "$shape" "$(stat -c %s "$run/mail.eml" | awk '{ print $1 / 1e6 }')" \
    "$([ -n "$kb" ] && awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }' || echo -)" "${cpu:--}" "${seconds:--}" "$where"
  rm -rf "$run"
}

if [ "$stop" = 1 ]; then
  echo "== SIGTERM a second into one pass over one mail, $bin"
  echo "| shape | seconds from SIGTERM to the end |"
  echo "|---|---|"
  for shape in "${shapes[@]}"; do pass_over "$shape"; done
  exit 0
fi
echo "== one pass over one mail, $bin"
echo "| shape | mail MB | peak resident MB | CPU s | wall clock | the mail ended in |"
echo "|---|---|---|---|---|---|"
pass_over ordinary
for shape in "${shapes[@]}"; do pass_over "$shape"; done
