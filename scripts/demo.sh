#!/usr/bin/env bash
# Makes a throw-away mail store with a few mails under ./demo, lets the scanner run its first
# pass over them, and shows what became of every mail. Never touches the user's own store or hive.
# QUILLO_DEMO_DIR names another folder for it (the package test runs it from an unpacked package).
set -euo pipefail
bin=$(cd "${1:?usage: scripts/demo.sh BIN_DIR (the folder holding Quillo, mailstore, regsvr, reg)}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
demo=${QUILLO_DEMO_DIR:-$repo/demo}
for tool in Quillo mailstore regsvr reg; do
  [ -e "$bin/$tool" ] || { echo "demo: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
# The plug-ins lie beside the programs themselves; an installed package links to them from /usr/bin.
plugins=$(dirname "$(readlink -f "$bin/Quillo")")
[ -e "$plugins/FILEDROP.dll" ] || { echo "demo: $plugins/FILEDROP.dll is missing; build the project first" >&2; exit 1; }

# Only a folder this script made is ever removed.
if [ -e "$demo" ] && [ ! -e "$demo/.quillo-demo" ]; then
  echo "demo: $demo exists and is no demo folder; remove it or choose another QUILLO_DEMO_DIR" >&2
  exit 1
fi
rm -rf "$demo"
mkdir -p "$demo"
touch "$demo/.quillo-demo"
export DAVID_ROOT=$demo/store QUILLO_HIVE=$demo/hive.sqlite3 WINDIR=$demo/windows
export QUILLO_EXIT_AFTER_PASSES=1
say() { printf '\n== %s\n' "$*"; }

say "A mail store in $DAVID_ROOT with the archive \"Rechnungen\""
"$bin/mailstore" init
"$bin/mailstore" mkarchive Rechnungen
"$bin/mailstore" mkarchive Werbung
mails=$repo/scripts/demo
"$bin/mailstore" deliver Rechnungen "$mails/rechnung-0147.eml" "$mails/rechnung-0152.eml" \
  "$mails/anfrage-ohne-anhang.eml"
"$bin/mailstore" deliver --kind 5 Rechnungen "$mails/telefonnotiz.eml" # not a mail: stays where it is
"$bin/mailstore" ls Rechnungen

say "The code folder with FILEDROP, the control file and the settings file"
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
target=$demo/export/rechnungen # missing on purpose: the scanner asks to create it
mkdir -p "$code"
cp "$plugins/FILEDROP.dll" "$code/"
"$bin/regsvr" "$code/FILEDROP.dll"
printf 'ARCHIV;ZIEL;METHODE;AKTIV\r\nRechnungen;%s;FILEDROP;1\r\nWerbung;%s;FILEDROP;0\r\n' \
  "$target" "$demo/export/werbung" >"$code/Quillo.CSV"
printf '%s\r\n' "ScanInterval = 1" ";  Default is 1" \
  ";  Specifies the interval between two Quillo scans in minutes" "" "DownTime = 00:00:00" \
  ";  Default is 00:00:00" \
  ";  At this time Quillo will terminate itself. Has to be restarted manually or via scheduler" "" \
  "DoDownAtDownTime = 0" ";  Default is 0     (no automatic termination at downtime)" \
  ";  DoDownAtDownTime = 1  enables the automatic termination at downtime" >"$code/Quillo.INI"
cat "$code/Quillo.CSV"

say "The scanner: its first pass starts 6 seconds after start-up (QUILLO_EXIT_AFTER_PASSES=1 ends it then)"
status=0
timeout 120 "$bin/Quillo" || status=$?
[ "$status" -eq 0 ] || { echo "demo: Quillo ended with status $status" >&2; exit "$status"; }

say "Exported attachments in $target"
ls -l "$target"
say "Mails in Rechnungen/Erledigt (handled)"
"$bin/mailstore" ls Rechnungen/Erledigt
say "Mails in Rechnungen/Fehler (the plug-in said no)"
"$bin/mailstore" ls Rechnungen/Fehler
say "Left in Rechnungen (entries that are not mails)"
"$bin/mailstore" ls Rechnungen
say "Log entries in Rechnungen/Log"
"$bin/mailstore" ls Rechnungen/Log
# Each entry as a mail client shows it: its subject and its text, decoded from the transfer
# encoding it is stored in (quoted-printable or base64).
for entry in "$DAVID_ROOT"/.Rechnungen.Log/cur/* "$DAVID_ROOT"/.Rechnungen.Log/new/*; do
  [ -f "$entry" ] || continue
  python3 - "$entry" <<'PYTHON'
import email, email.policy, sys
with open(sys.argv[1], "rb") as stored:
    entry = email.message_from_binary_file(stored, policy=email.policy.default)
text = entry.get_body(preferencelist=("plain",))
print("---", entry["Subject"])
print((text.get_content() if text else "").replace("\r\n", "\n").rstrip("\n"))
PYTHON
done
say "Done counter and the stored window placement in the hive ($QUILLO_HIVE)"
for key in Done QuilloWindow Grid; do
  "$bin/reg" query "HKCU\\SOFTWARE\\Ambervale\\Quillo\\$key"
done
echo
echo "Everything lies in $demo; run again to start afresh."
