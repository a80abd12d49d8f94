#!/usr/bin/env bash
# Quillo.CSV and Quillo.INI saved onto a disk whose fsync or one write fails, or whose write
# claims more than it wrote: QuilloControl ends with status 1 naming the file, the file keeps its
# bytes, and nothing is left beside it.
#   save_on_failing_disk.sh BIN_DIR FAILING_IO_SHIM
set -euo pipefail
bin=$1
shim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 WINDIR=$work/windows XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
"$bin/mailstore" init
"$bin/mailstore" mkarchive Eingang
mkdir "$work/ziel"
save() {
  "$bin/QuilloControl" "$DAVID_ROOT/.Eingang" --method FILEDROP --target "$work/ziel" "$@"
}
save --active 1 --interval 5 >/dev/null 2>&1
cp "$code/Quillo.CSV" "$code/Quillo.INI" "$work/"

failures=0
fail() {
  echo "$*"
  cat "$work/out"
  failures=$((failures + 1))
}
for file in Quillo.CSV Quillo.INI; do
  for call in fsync write lying-write; do
    cp "$work/Quillo.CSV" "$work/Quillo.INI" "$code/"
    status=0
    LD_PRELOAD=$shim QUILLO_FAIL_IO="$call:/.$file." ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
      save --active 0 --interval 10 >"$work/out" 2>&1 || status=$?
    what="$file with $call failing:"
    [ "$status" -eq 1 ] || fail "$what status $status, not 1"
    grep -qF "$code/$file" "$work/out" || fail "$what the message does not name the file"
    cmp -s "$code/$file" "$work/$file" || fail "$what the file was replaced"
    leftovers=$(find "$code" -name '*.tmp')
    [ -z "$leftovers" ] || fail "$what left $leftovers"
  done
done
[ "$failures" -eq 0 ]
