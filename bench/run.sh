#!/usr/bin/env bash
# The scan pass against ripmime and cp on the same generated mails, into an empty target folder on
# the store's file system, into one on a second file system (a tmpfs), and into one that already
# holds many numbered files.
# usage: bench/run.sh [BIN_DIR (default build/default/bin)] [MAILS (default 2000)]
# BENCH_DIR picks the scratch folder (default: a fresh one under /tmp, removed afterwards).
# BENCH_SHM the second file system's folder (default /dev/shm; empty: no such pass).
# BENCH_PREFILL the numbered files put into the target first for the full-folder pass (default
#   30000; 0: no such pass). BENCH_RIPMIME_PER_MAIL=1 runs ripmime once per mail (default: only
#   up to 2000 mails, as a process start per mail takes long).
# BENCH_DISK=0 leaves out the pass into a loop-mounted ext4 image (a second disk, where every export
#   and its folder entry are synced before the mail counts as done; needs root).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/default/bin}" && pwd)
count=${2:-2000}
seed=20261216
shm=${BENCH_SHM-/dev/shm}
prefill=${BENCH_PREFILL:-30000}
per_mail=${BENCH_RIPMIME_PER_MAIL:-$([ "$count" -le 2000 ] && echo 1 || echo 0)}
disk=${BENCH_DISK:-1}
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
shm_target=
if [ -n "$shm" ] && [ "$(stat -f -c %T "$shm")" != "$(stat -f -c %T "$work")" ]; then
  shm_target=$(mktemp -d "$shm/quillo-bench-target.XXXXXX")
fi
disk_mount=
cleanup() {
  [ -z "$disk_mount" ] || umount "$disk_mount"
  [ -z "$shm_target" ] || rm -rf "$shm_target"
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"/{mails,plain,store,state,target,target-full,ripmime,ripmime-mbox,cp} "$work/all.mbox" "$work/hive.sqlite3"
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 XDG_STATE_HOME=$work/state

now() { date +%s.%N; }
sum_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }'; }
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

# One ProcessArchive into $1; prints its seconds. Every mail must be exported.
pass_into() {
  local out
  out=$("$bin/quillo_bench_pass" Bench "$1" "$code" FILEDROP)
  echo "$out" >&2
  local exported
  exported=$(sum_bytes "$1")
  [ "$exported" -eq "$bytes" ] || echo "bench: the pass exported $exported bytes, expected $bytes" >&2
  sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$out"
}
# Puts the handled mails back for the next pass (renames only) and drops the log entries.
restore_mails() {
  for sub in new cur; do
    find "$DAVID_ROOT/.Bench.Erledigt/$sub" -type f -exec mv -t "$DAVID_ROOT/.Bench/$sub/" {} +
    find "$DAVID_ROOT/.Bench.Log/$sub" -type f -delete
  done
  # FILEDROP's record of what it exported: without it the mails put back count as new ones.
  rm -rf "$XDG_STATE_HOME/quillo/exports"
  sync
}
# The numbered names months of use leave: the benchmark's names with counters up to $2 / 16.
prefill_folder() {
  awk -v n="$2" 'BEGIN {
    split("Rechnung.pdf Lieferschein.pdf Scan.jpg Auftrag.pdf Angebot.docx Preisliste.xlsx Foto.jpg Bestellung.pdf Gutschrift.pdf Mahnung.pdf Vertrag.pdf Protokoll.docx Daten.csv Zeichnung.dwg Beleg.png Kontoauszug.pdf", names, " ")
    for (i = 0; i < n; ++i) {
      name = names[i % 16 + 1]; dot = index(name, ".")
      printf "%s %03d%s%c", substr(name, 1, dot - 1), int(i / 16) + 1, substr(name, dot), 0
    }
  }' | (cd "$1" && xargs -0 touch)
}

echo "== one ProcessArchive with FILEDROP, target on the store's file system"
pass_s=$(pass_into "$work/target")
shm_s=
if [ -n "$shm_target" ]; then
  echo "== the same, target on $(stat -f -c %T "$shm_target") ($shm)"
  restore_mails
  shm_s=$(pass_into "$shm_target")
fi
disk_s=
if [ "$disk" = 1 ] && [ "$(id -u)" -eq 0 ] && command -v mkfs.ext4 >/dev/null; then
  echo "== the same, target on a second disk (an ext4 image, loop-mounted): every export synced"
  restore_mails
  truncate -s $((bytes * 2 + 64 * 1024 * 1024)) "$work/disk.img"
  mkfs.ext4 -q -F "$work/disk.img"
  mkdir -p "$work/disk"
  mount -o loop "$work/disk.img" "$work/disk" && disk_mount=$work/disk
  mkdir -p "$work/disk/target"
  disk_s=$(pass_into "$work/disk/target")
fi
full_s=
if [ "$prefill" -gt 0 ]; then
  echo "== the same, target already holding $prefill numbered files"
  restore_mails
  mkdir -p "$work/target-full"
  prefill_folder "$work/target-full" "$prefill"
  full_s=$(pass_into "$work/target-full")
fi

rip_s=
if [ "$per_mail" = 1 ]; then
  echo "== ripmime, one run per mail"
  t0=$(now)
  for mail in "$work"/mails/*.eml; do
    ripmime -i "$mail" -d "$work/ripmime" --no-nameless --unique-names -q
  done
  rip_s=$(elapsed "$t0" "$(now)")
fi

echo "== ripmime, one run over all mails as one mbox (no process start per mail)"
find "$work/mails" -name '*.eml' | sort | while read -r mail; do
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
find "$work/plain" -type f -exec cp -t "$work/cp/" {} +
cp_s=$(elapsed "$t0" "$(now)")

awk -v n="$count" -v bytes="$bytes" -v pass="$pass_s" -v shm="$shm_s" -v disk="$disk_s" -v full="$full_s" -v prefill="$prefill" \
    -v rip="$rip_s" -v ripm="$ripmime_mbox_s" -v cp="$cp_s" 'BEGIN {
  mb = bytes / 1e6
  printf "\n%-36s %8s %10s %10s %12s\n", "", "seconds", "mails/s", "MB/s", "pass ratio"
  row("scan pass, target on the store'"'"'s fs", pass)
  if (shm != "") row("scan pass, target on a tmpfs", shm)
  if (disk != "") row("scan pass, target on a 2nd disk (synced)", disk)
  if (full != "") row("scan pass, " prefill " files in target", full)
  if (rip != "") row("ripmime, one run per mail", rip)
  row("ripmime over one mbox", ripm)
  row("cp", cp)
  printf "(pass ratio = the row'"'"'s time / the first pass'"'"'s time: above 1 that pass is faster)\n"
  if (shm != "") printf "ripmime over one mbox / pass into the tmpfs: %.2f\n", ripm / shm
  if (full != "") printf "pass into the full folder / pass into the empty one: %.2f\n", full / pass
  if (disk != "") printf "durability cost: pass into the second disk / pass into the store'"'"'s fs: %.2f (%.2f ms a mail more)\n", disk / pass, (disk - pass) * 1000 / n
}
function row(label, s) { printf "%-36s %8.2f %10.1f %10.1f %12.2f\n", label, s, n / s, mb / s, s / pass }'
echo "attachment bytes: $bytes"
