#!/usr/bin/env bash
# SIGTERM while a pass waits on a server that trickles one byte a second: Quillo ends soon, as
# on SIGTERM between passes, and the mail stays where it was. Signed in, it dumps no core.
#   stop_during_pass.sh BIN_DIR MISBEHAVING_IMAP_SCRIPT
set -euo pipefail
bin=$1
server_script=$2
work=$(mktemp -d)
server=
quillo=
cleanup() {
  # A failed check must not leave either running.
  [ -n "$quillo" ] && kill -KILL "$quillo" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 WINDIR=$work/windows XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen

python3 "$server_script" trickle >"$work/port" 2>"$work/commands" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
(umask 077; echo secret >"$work/password")
"$bin/mailstore" init --imap "imap://127.0.0.1:$port" --user u --password-file "$work/password"
"$bin/mailstore" mkarchive INBOX
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
mkdir -p "$code"
cp "$bin/FILEDROP.dll" "$code/"
"$bin/regsvr" "$code/FILEDROP.dll"
printf 'ARCHIV;ZIEL;METHODE;AKTIV\r\nINBOX;%s;FILEDROP;1\r\n' "$work/export" >"$code/Quillo.CSV"
printf 'ScanInterval = 1\r\nDownTime = 00:00:00\r\nDoDownAtDownTime = 0\r\n' >"$code/Quillo.INI"

ulimit -c unlimited 2>/dev/null || ulimit -S -c "$(ulimit -H -c)" # so that Quillo's own limit shows
"$bin/Quillo" >"$work/quillo.log" 2>&1 &
quillo=$!
# The first pass starts 6 s after start-up; then it waits on the trickling FETCH.
for _ in $(seq 300); do grep -q "UID FETCH" "$work/commands" && break; sleep 0.1; done
grep -q "UID FETCH" "$work/commands" || { echo "the pass never fetched the mail:"; cat "$work/commands"; exit 1; }
sleep 1
kill -0 "$quillo" || { echo "Quillo ended before the signal:"; cat "$work/quillo.log"; exit 1; }
# Signed in with the password: a crash now must leave no core dump that holds it.
[ "$(ulimit -H -c)" = 0 ] || grep -Eq '^Max core file size +0 +0 ' "/proc/$quillo/limits" ||
  { echo "Quillo may dump core while it holds the password:"; grep core "/proc/$quillo/limits"; exit 1; }
start=$(date +%s)
kill -TERM "$quillo"
for _ in $(seq 100); do kill -0 "$quillo" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$quillo" 2>/dev/null; then
  echo "Quillo still ran 10 s after SIGTERM"
  cat "$work/quillo.log"
  exit 1
fi
status=0
wait "$quillo" || status=$?
quillo=
echo "Quillo ended $(($(date +%s) - start)) s after SIGTERM with status $status"
cat "$work/quillo.log"
[ "$status" -eq 0 ]
[ ! -e "$work/export" ] || [ -z "$(ls -A "$work/export")" ] # nothing half exported
