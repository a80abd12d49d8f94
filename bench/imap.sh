#!/usr/bin/env bash
# The scan pass over an IMAP mailbox on a private local Dovecot, side by side with a per-mail client
# doing only FETCH, APPEND and MOVE, with mbsync pulling the same mailbox, and with the pass over a
# Maildir++ store; then the pass once more through a relay that adds round-trip time. Every IMAP
# contender talks through a counting relay, so commands per mail come from what was sent.
# usage: bench/imap.sh [BIN_DIR (default build/default/bin)] [MAILS (default 1000)]
# BENCH_DIR picks the scratch folder (default: a fresh one under /tmp, removed afterwards).
# BENCH_RTT_MS the added round-trip time of the last pass (default 20; 0: no such pass), over
#   BENCH_RTT_MAILS of the mails (default 300).
# BENCH_PER_MAIL_CLIENT=0 leaves out the per-mail client, which takes about a minute a run.
# BENCH_HIDE_MOVE=1 hides MOVE from the passes over IMAP, as a server without it (Courier) would.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
count=${2:-1000}
seed=20261216
rtt=${BENCH_RTT_MS:-20}
rtt_mails=${BENCH_RTT_MAILS:-300}
pass_hides=
[ "${BENCH_HIDE_MOVE:-0}" = 0 ] || pass_hides=MOVE
for tool in quillo_bench_mails quillo_bench_pass quillo_bench_dovecot mailstore regsvr FILEDROP.dll; do
  [ -e "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
if ! command -v mbsync >/dev/null; then
  echo "bench: installing isync (Debian package) for mbsync"
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq isync >/dev/null
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq isync >/dev/null
  fi
fi
# Everything below runs beside the server, which ends with this script.
[ -n "${IMAP_URL:-}" ] || exec "$bin/quillo_bench_dovecot" "$0" "$bin" "$count"

work=${BENCH_DIR:-$(mktemp -d /tmp/quillo-imap-bench.XXXXXX)}
relay_pid=
cleanup() {
  [ -z "$relay_pid" ] || kill "$relay_pid" 2>/dev/null || true
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"
rm -rf "$work"/{mails,plain,maildir,imap,client,mbsync,rtt,state} "$work"/relay-counts.* "$work/hive.sqlite3"
# FILEDROP's export record stays in the scratch folder, not in the user's own state folder.
export QUILLO_HIVE=$work/hive.sqlite3 XDG_STATE_HOME=$work/state
server=${IMAP_URL#imap://} # host:port of the server's plain port
umask 077
printf '%s\n' "$IMAP_PASSWORD" >"$work/imap-password"
umask 022

echo "== $count mails (seed $seed) in $work"
"$bin/quillo_bench_mails" "$count" "$seed" "$work/mails" "$work/plain" >/dev/null

# A relay in front of the server, adding $1 ms round-trip time and hiding the capabilities $3
# (comma-separated); sets relay_url and relay_counts.
start_relay() {
  relay_counts=$work/relay-counts.$2
  coproc RELAY { exec python3 "$repo/bench/imap_relay.py" "$server" "$1" "$relay_counts" "${3:-}"; }
  relay_pid=$RELAY_PID
  local port
  read -r port <&"${RELAY[0]}"
  relay_url=imap://127.0.0.1:$port
}
stop_relay() {
  kill "$relay_pid"
  wait "$relay_pid" 2>/dev/null || true
  relay_pid=
}
# The counts since the last reset, as "NAME COUNT" lines; each connection's are written as it ends.
reset_counts() {
  kill -USR1 "$relay_pid"
  sleep 0.2
  : >"$relay_counts"
}
commands_per_mail() { awk -v n="$1" '{ total += $NF } END { printf "%.2f", total / n }' "$relay_counts"; }
command_list() {
  awk '{ count = $NF; sub(/ [0-9]+$/, ""); printf "%s%s %d", sep, $0, count; sep = ", " }' "$relay_counts"
}

# Makes a store at DAVID_ROOT ("$@": how init makes it) with the archive "Bench" and FILEDROP.
make_store() {
  export DAVID_ROOT=$work/$1/store
  shift
  "$bin/mailstore" init "$@"
  "$bin/mailstore" mkarchive Bench
  local code=$DAVID_ROOT/ambervaleApps/Quillo/Code
  mkdir -p "$code" "$(dirname "$DAVID_ROOT")/target"
  cp "$bin/FILEDROP.dll" "$code/"
  "$bin/regsvr" "$code/FILEDROP.dll" >/dev/null
}
deliver_mails() { # [how many] into "Bench" of the store at DAVID_ROOT
  # Not `sort | head`: head leaving early kills sort with SIGPIPE, which pipefail takes for a failure.
  local mails
  mapfile -d '' -t mails < <(find "$work/mails" -name '*.eml' -print0 | sort -z)
  printf '%s\0' "${mails[@]:0:${1:-$count}}" | xargs -0 "$bin/mailstore" deliver Bench
}
run_pass() {
  sync
  "$bin/quillo_bench_pass" Bench "$(dirname "$DAVID_ROOT")/target" "$DAVID_ROOT/ambervaleApps/Quillo/Code" FILEDROP
}
imap_init() { echo --imap "$1" --user "$2" --password-file "$work/imap-password" --ca-file "$IMAP_CA_FILE"; }
figure() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

echo "== one ProcessArchive with FILEDROP over a Maildir++ store"
make_store maildir
deliver_mails
maildir=$(run_pass)
echo "$maildir"

start_relay 0 imap "$pass_hides"
echo "== the same over the IMAP mailbox of bench-quillo, through a counting relay${pass_hides:+ hiding $pass_hides}"
# shellcheck disable=SC2046
make_store imap $(imap_init "$relay_url" bench-quillo)
deliver_mails
reset_counts
imap=$(run_pass)
stop_relay
echo "$imap"
imap_cpm=$(commands_per_mail "$count")
imap_commands=$(command_list)
echo "commands: $imap_commands"
diff -rq "$work/maildir/target" "$work/imap/target" >/dev/null ||
  echo "bench: the Maildir and the IMAP pass exported different files" >&2

client=
client_cpm=
if [ "${BENCH_PER_MAIL_CLIENT:-1}" != 0 ]; then
  start_relay 0 client
  echo "== a per-mail client (FETCH, APPEND, MOVE) over the same mails of bench-client"
  # shellcheck disable=SC2046
  make_store client $(imap_init "$IMAP_URL" bench-client)
  "$bin/mailstore" mkarchive Bench/Erledigt
  "$bin/mailstore" mkarchive Bench/Log
  deliver_mails
  reset_counts
  client=$(python3 "$repo/bench/imap_per_mail_client.py" "$relay_url" bench-client "$work/imap-password" \
    Bench Bench.Erledigt Bench.Log)
  stop_relay
  echo "$client"
  client_cpm=$(commands_per_mail "$count")
  echo "commands: $(command_list)"
fi

start_relay 0 mbsync
echo "== mbsync pulling the same mails of bench-mbsync into a local Maildir"
# shellcheck disable=SC2046
make_store mbsync $(imap_init "$IMAP_URL" bench-mbsync)
deliver_mails
mkdir -p "$work/mbsync/near"
cat >"$work/mbsync/mbsyncrc" <<EOF
IMAPAccount bench
Host 127.0.0.1
Port ${relay_url##*:}
User bench-mbsync
PassCmd "cat $work/imap-password"
SSLType None
AuthMechs LOGIN

IMAPStore far
Account bench

MaildirStore near
Path $work/mbsync/near/
Inbox $work/mbsync/near/INBOX

Channel bench
Far :far:Bench
Near :near:Bench
Create Near
Sync Pull
SyncState *
EOF
reset_counts
start=$(date +%s.%N)
mbsync -q -c "$work/mbsync/mbsyncrc" bench
mbsync_seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')
stop_relay
pulled=$(find "$work/mbsync/near/Bench" -type f -path '*/cur/*' -o -type f -path '*/new/*' | wc -l)
echo "mails=$pulled seconds=$mbsync_seconds"
mbsync_cpm=$(commands_per_mail "$count")
echo "commands: $(command_list)"

rtt_line=
if [ "$rtt" != 0 ]; then
  start_relay "$rtt" rtt "$pass_hides"
  echo "== the IMAP pass over $rtt_mails mails of bench-rtt through a relay adding $rtt ms round-trip time"
  # shellcheck disable=SC2046
  make_store rtt $(imap_init "$relay_url" bench-rtt)
  deliver_mails "$rtt_mails"
  reset_counts
  rtt_pass=$(run_pass)
  stop_relay
  echo "$rtt_pass"
  rtt_line=$(printf '%-34s %8.2f %10.1f %14.1f %10s %8s' "pass over IMAP, +$rtt ms round trip" \
    "$(figure seconds "$rtt_pass")" "$(figure mails_per_s "$rtt_pass")" "$(figure peak_rss_MB "$rtt_pass")" \
    "" "$(commands_per_mail "$rtt_mails")")
fi

awk -v n="$count" -v m="$(figure seconds "$maildir")" -v i="$(figure seconds "$imap")" \
    -v c="$(figure seconds "$client")" -v s="$mbsync_seconds" \
    -v mr="$(figure peak_rss_MB "$maildir")" -v ir="$(figure peak_rss_MB "$imap")" \
    -v icpm="$imap_cpm" -v ccpm="$client_cpm" -v scpm="$mbsync_cpm" 'BEGIN {
  printf "\n%-34s %8s %10s %14s %10s %8s\n", "", "seconds", "mails/s", "peak memory MB", "pass ratio", "cmd/mail"
  printf "%-34s %8.2f %10.1f %14.1f %10.2f %8s\n", "pass over IMAP (Dovecot, 127.0.0.1)", i, n / i, ir, 1, icpm
  if (c > 0)
    printf "%-34s %8.2f %10.1f %14s %10.2f %8s\n", "per-mail client (FETCH APPEND MOVE)", c, n / c, "", i / c, ccpm
  printf "%-34s %8.2f %10.1f %14s %10.2f %8s\n", "mbsync pulling the mailbox", s, n / s, "", i / s, scpm
  printf "%-34s %8.2f %10.1f %14.1f %10.2f %8s\n", "pass over Maildir++", m, n / m, mr, i / m, ""
}'
[ -z "$rtt_line" ] || echo "$rtt_line"
[ -z "$pass_hides" ] || echo "(the passes over IMAP ran through a relay hiding $pass_hides)"
echo "(pass ratio = the IMAP pass's time / that row's time; goals, as medians of three runs: at most"
echo " 1.0 against the per-mail client, at most 3 against mbsync, at least 30 mails/s with $rtt ms added; cmd/mail = commands"
echo " the relay saw from the client during the run, divided by the mails; IMAP pass commands: $imap_commands)"
