#!/usr/bin/env bash
# A library mailed as an attachment must never run: QuilloControl refuses the code folder as a target,
# FILEDROP refuses to export there when the control file was edited by hand (the mail goes to
# "Fehler"), and the next scanner start loads nothing from the mail.
#   mailed_library.sh BIN_DIR MARKER_LIBRARY
set -euo pipefail
bin=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DAVID_ROOT=$work/store QUILLO_HIVE=$work/hive.sqlite3 WINDIR=$work/windows XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen QUILLO_EXIT_AFTER_PASSES=1
export QUILLO_TEST_LOADED_MARKER=$work/LOADED
fail() { echo "FAIL: $*"; exit 1; }

# The library does what the test relies on when something loads it.
LD_PRELOAD=$library /bin/true
[ -e "$QUILLO_TEST_LOADED_MARKER" ] || fail "the marker library leaves no marker when loaded"
rm "$QUILLO_TEST_LOADED_MARKER"

"$bin/mailstore" init
"$bin/mailstore" mkarchive Eingang
code=$DAVID_ROOT/ambervaleApps/Quillo/Code
mkdir -p "$work/export"

# The settings tool: the code folder and a folder inside it are refused, and so is a path through
# a link (the plug-in follows none).
ln -s "$code" "$work/zum-code"
for target in "$code" "$work/zum-code" "$code/sub"; do
  status=0
  "$bin/QuilloControl" "$DAVID_ROOT/.Eingang" --method FILEDROP --target "$target" --active 1 \
    >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "QuilloControl took $target as target (status $status): $(cat "$work/err")"
  reason="ist der Code-Ordner $code, liegt darin oder führt dorthin"
  [ "$target" != "$work/zum-code" ] || reason="führt über den symbolischen Link $work/zum-code"
  grep -q "$reason" "$work/err" || fail "no reason for $target: $(cat "$work/err")"
done
[ ! -e "$code/sub" ] || fail "QuilloControl created a folder inside the code folder"
[ ! -e "$code/Quillo.CSV" ] || fail "a refused target was saved: $(cat "$code/Quillo.CSV")"
"$bin/QuilloControl" "$DAVID_ROOT/.Eingang" --method FILEDROP --target "$work/export" --active 1 >/dev/null

# By hand, the control file names the code folder; the library arrives as EVIL.dll.
sed -i "s|$work/export|$code|" "$code/Quillo.CSV"
grep -q "^Eingang;$code;FILEDROP;1" "$code/Quillo.CSV" || fail "control file not edited: $(cat "$code/Quillo.CSV")"
{
  printf 'From: someone@example.org\r\nTo: eingang@example.org\r\nSubject: Rechnung\r\n'
  printf 'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b"\r\n\r\n'
  printf -- '--b\r\nContent-Type: text/plain\r\n\r\nAnbei.\r\n'
  printf -- '--b\r\nContent-Type: application/octet-stream; name="EVIL.dll"\r\n'
  printf 'Content-Disposition: attachment; filename="EVIL.dll"\r\nContent-Transfer-Encoding: base64\r\n\r\n'
  base64 "$library" | sed 's/$/\r/'
  printf -- '--b--\r\n'
} >"$work/evil.eml"
"$bin/mailstore" deliver Eingang "$work/evil.eml"

# The first scanner start hands the mail to FILEDROP; a second would load what it exported.
run() {
  status=0
  timeout 60 "$bin/Quillo" >"$work/quillo$1.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "Quillo run $1 ended with status $status: $(cat "$work/quillo$1.log")"
}
run 1
"$bin/mailstore" ls Eingang/Fehler | grep -q "Rechnung" ||
  fail "the mail is not in Fehler: $("$bin/mailstore" ls Eingang/Fehler; "$bin/mailstore" ls Eingang)"
grep -q "Zielverzeichnis $code ist der Code-Ordner" "$code/Quillo.status.json" ||
  fail "the failure does not say why: $(cat "$code/Quillo.status.json")"
[ -z "$(find "$code" -name 'EVIL*')" ] || fail "FILEDROP exported into the code folder: $(ls -l "$code")"
[ -z "$(ls -A "$work/export")" ] || fail "exported elsewhere: $(ls -l "$work/export")"
run 2
[ ! -e "$QUILLO_TEST_LOADED_MARKER" ] || fail "the mailed library was loaded"
echo "refused by QuilloControl, the mail in Fehler, nothing exported, nothing loaded"
