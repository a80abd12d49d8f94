#!/usr/bin/env bash
# The ERECHNUNG demo: a throw-away store under ./demo-erechnung with an XRechnung mail (UBL XML)
# and a ZUGFeRD mail (a PDF with its invoice embedded), one scan pass with ERECHNUNG, then the
# target folder, its invoice book and what became of every mail. Never touches the user's own
# store or hive. QUILLO_DEMO_DIR names another folder for it.
set -euo pipefail
bin=$(cd "${1:?usage: scripts/demo-erechnung.sh BIN_DIR (the folder holding Quillo, mailstore, regsvr)}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
demo=${QUILLO_DEMO_DIR:-$repo/demo-erechnung}
for tool in Quillo mailstore regsvr; do
  [ -e "$bin/$tool" ] || { echo "demo: $bin/$tool is missing; build the project first" >&2; exit 1; }
done
plugins=$(dirname "$(readlink -f "$bin/Quillo")")
[ -e "$plugins/ERECHNUNG.dll" ] || { echo "demo: $plugins/ERECHNUNG.dll is missing; build the project first" >&2; exit 1; }

# Only a folder this script made is ever removed.
if [ -e "$demo" ] && [ ! -e "$demo/.quillo-demo" ]; then
  echo "demo: $demo exists and is no demo folder; remove it or choose another QUILLO_DEMO_DIR" >&2
  exit 1
fi
rm -rf "$demo"
mkdir -p "$demo/buchhaltung"
touch "$demo/.quillo-demo"
export DAVID_ROOT=$demo/store QUILLO_HIVE=$demo/hive.sqlite3 WINDIR=$demo/windows XDG_STATE_HOME=$demo/state
export QUILLO_EXIT_AFTER_PASSES=1
say() { printf '\n== %s\n' "$*"; }

say "A mail store in $DAVID_ROOT: an XRechnung and a ZUGFeRD mail in \"Eingangsrechnungen\""
"$bin/mailstore" init
"$bin/mailstore" mkarchive Eingangsrechnungen
"$bin/mailstore" deliver Eingangsrechnungen "$repo/scripts/demo/erechnung/xrechnung-0147.eml" \
  "$repo/scripts/demo/erechnung/zugferd-0148.eml"
"$bin/mailstore" ls Eingangsrechnungen

say "The code folder with ERECHNUNG and the control file"
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
target=$demo/buchhaltung
mkdir -p "$code"
cp "$plugins/ERECHNUNG.dll" "$code/"
"$bin/regsvr" "$code/ERECHNUNG.dll"
printf 'ARCHIV;ZIEL;METHODE;AKTIV\r\nEingangsrechnungen;%s;ERECHNUNG;1\r\n' "$target" >"$code/Quillo.CSV"
printf '%s\r\n' "ScanInterval = 1" "DownTime = 00:00:00" "DoDownAtDownTime = 0" >"$code/Quillo.INI"
cat "$code/Quillo.CSV"

say "The scanner: one pass (it starts 6 seconds after start-up)"
status=0
timeout 120 "$bin/Quillo" || status=$?
[ "$status" -eq 0 ] || { echo "demo: Quillo ended with status $status" >&2; exit "$status"; }

say "Filed in $target"
ls -l "$target"
say "The invoice book $target/Rechnungseingangsbuch.csv"
sed 's/^\xEF\xBB\xBF//' "$target/Rechnungseingangsbuch.csv" | tr -d '\r'
if command -v pdftotext >/dev/null; then
  say "The readable PDF of the XRechnung, as text"
  pdftotext -layout "$target/2026-12-01 Nordlicht GmbH RE-2026-0147.pdf" - | sed '/^\s*$/d'
fi
say "Mails in Eingangsrechnungen/Erledigt (filed)"
"$bin/mailstore" ls Eingangsrechnungen/Erledigt
say "Mails in Eingangsrechnungen/Fehler"
"$bin/mailstore" ls Eingangsrechnungen/Fehler
echo
echo "Everything lies in $demo; run again to start afresh."
