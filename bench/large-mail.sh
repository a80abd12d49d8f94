#!/usr/bin/env bash
# Peak memory of `mailstore ls` reading one large mail over IMAP, from the scripted server of
# the store's tests (plain text on 127.0.0.1, served as fast as it is asked for).
#   bench/large-mail.sh BIN_DIR [BYTES]      (default 148897792, 142 MiB)
set -euo pipefail
bin=$(cd "${1:?usage: bench/large-mail.sh BIN_DIR [BYTES]}" && pwd)
bytes=${2:-148897792}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3
python3 "$repo/platform/mailstore/testing/misbehaving_imap.py" big "$bytes" >"$work/port" 2>/dev/null &
server=$!
for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
(umask 077; echo secret >"$work/password")
"$bin/mailstore" init --imap "imap://127.0.0.1:$(head -1 "$work/port")" --user bench \
  --password-file "$work/password"
/usr/bin/time -f "mail of $bytes bytes: %M KB peak resident, %e s" "$bin/mailstore" ls INBOX
