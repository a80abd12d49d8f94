#!/usr/bin/env bash
# Makes the Debian package with dpkg-buildpackage from the build in BUILD_DIR (scripts/package.sh
# --prebuilt), checks it with lintian, unpacks it into a temporary root with dpkg -x and runs from
# there what an administrator would: the settings tool's plug-in deployment, the demo pass, the
# self-shutdown at the down time, the README's server section; checks the systemd units; then
# installs, upgrades, removes and purges it for real (package_lifecycle.sh).
# Usage: package_test.sh BUILD_DIR SOURCE_DIR. Exits 77 (skipped) where dpkg-buildpackage is missing.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
for tool in dpkg-buildpackage dh; do
  command -v $tool >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== dpkg-buildpackage: the package and a newer one for the upgrade"
tree_state() { git -C "$source" status --porcelain --ignored 2>/dev/null || true; }
before=$(tree_state)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
"$source/scripts/package.sh" --no-deps --prebuilt "$build" --out "$tmp/out" >/dev/null &
first=$!
"$source/scripts/package.sh" --no-deps --prebuilt "$build" --out "$tmp/newer" --version "$version+1" >/dev/null ||
  fail "the newer package"
wait "$first" || fail "the package"
[ "$(tree_state)" = "$before" ] || fail "package.sh left files in the source tree: $(diff <(echo "$before") <(tree_state))"
deb=$tmp/out/quillo_${version}_$(dpkg --print-architecture).deb
newer=$(echo "$tmp"/newer/quillo_*.deb)
[ -f "$deb" ] || fail "no $deb; made: $(ls "$tmp/out")"
[ "$(dpkg-deb -f "$deb" Package)" = quillo ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libgmime-3.0 libsqlite3 libc6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

dpkg -x "$deb" "$tmp/root"
root=$tmp/root
for path in usr/bin/Quillo usr/bin/QuilloControl usr/bin/mailstore usr/bin/reg usr/bin/regsvr \
  usr/lib/quillo/FILEDROP.dll usr/lib/quillo/ERECHNUNG.dll usr/lib/quillo/libquillo_davidstore.so usr/lib/quillo/libTickwell.so \
  lib/systemd/system/quillo@.service lib/systemd/system/quillo-resume@.timer \
  usr/share/doc/quillo/README.md usr/share/doc/quillo/docs/quillocontrol.png \
  usr/share/doc/quillo/copyright usr/share/doc/quillo/changelog.gz \
  usr/share/man/man1/Quillo.1.gz usr/share/man/man1/QuilloControl.1.gz usr/share/man/man1/mailstore.1.gz \
  usr/share/man/man1/reg.1.gz usr/share/man/man1/regsvr.1.gz \
  usr/share/man/man5/Quillo.CSV.5.gz usr/share/man/man5/Quillo.INI.5.gz usr/share/man/man7/ERECHNUNG.7.gz; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
if dpkg-deb -c "$deb" | grep -E 'testplugins|PROBEMOD|_tests|bench' >&2; then fail "test files in the package"; fi
readelf -d "$root/usr/lib/quillo/Quillo" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "Quillo has no RUNPATH \$ORIGIN"
"$(dirname "$0")/hardening_test.sh" "$root/usr/lib/quillo" || fail "what the package ships is not hardened"
echo "== lintian"
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh installs it)"
# Every tag down to the pedantic ones fails; overrides say why a tag does not apply. As root
# lintian needs to be told that this is intended.
lintian --allow-root --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 \
  "$tmp"/out/quillo_*.changes || fail "lintian reports tags"

# As a service would start them: no display, no runtime dir, no platform chosen.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR
export DAVID_ROOT=$tmp/store QUILLO_HIVE=$tmp/hive.sqlite3 WINDIR=$tmp/windows
quiet() { # stderr of a headless run carries only the programs' own lines
  if grep -E 'QStandardPaths|This plugin does not support|^qt\.' "$1" >&2; then fail "Qt's notes on stderr ($1)"; fi
}

echo "== the settings tool deploys FILEDROP.dll from the package's library folder"
mkdir -p "$WINDIR"
printf '[DVWIN]\r\n' >"$WINDIR/tobit.ini" # as an InfoCenter would have it: the menu entry goes in
"$root/usr/bin/mailstore" init
"$root/usr/bin/QuilloControl" >"$tmp/control.out" 2>"$tmp/control.err" || { cat "$tmp/control.err"; fail "QuilloControl"; }
quiet "$tmp/control.err"
cmp "$root/usr/lib/quillo/FILEDROP.dll" "$DAVID_ROOT/ambervaleApps/Quillo/Code/FILEDROP.dll" ||
  fail "FILEDROP.dll was not deployed into the code folder"
cmp "$root/usr/lib/quillo/ERECHNUNG.dll" "$DAVID_ROOT/ambervaleApps/Quillo/Code/ERECHNUNG.dll" ||
  fail "ERECHNUNG.dll was not deployed into the code folder"

echo "== the demo pass from the unpacked files"
demo=$tmp/demo
QUILLO_DEMO_DIR=$demo "$source/scripts/demo.sh" "$root/usr/bin" >"$tmp/demo.out" 2>"$tmp/demo.err" ||
  { cat "$tmp/demo.out" "$tmp/demo.err"; fail "demo"; }
quiet "$tmp/demo.err"
grep -q '^\[Quillo' "$tmp/demo.err" || fail "the demo's message box is not on stderr"
ls "$demo/export/rechnungen" | grep -q . || fail "nothing exported"
grep -qx 'Resultat   2 Attachments erfolgreich ausgelagert' "$tmp/demo.out" && ! grep -q '=0D' "$tmp/demo.out" ||
  { cat "$tmp/demo.out"; fail "the demo does not show its log entries decoded"; }
[ -n "$(ls "$demo/store/.Rechnungen.Erledigt/cur" "$demo/store/.Rechnungen.Erledigt/new" 2>/dev/null)" ] ||
  fail "no mail in Rechnungen/Erledigt"

echo "== the daily down time ends the scanner with status 75"
minute=$((10#$(date +%H) * 60 + 10#$(date +%M)))
if ((minute >= 31 && minute <= 23 * 60 + 58)); then
  down=$((minute - 30))
  export DAVID_ROOT=$demo/store QUILLO_HIVE=$demo/hive.sqlite3 WINDIR=$demo/windows
  printf 'ScanInterval = 1\r\nDownTime = %02d:%02d:00\r\nDoDownAtDownTime = 1\r\n' $((down / 60)) $((down % 60)) \
    >"$DAVID_ROOT/ambervaleApps/Quillo/Code/Quillo.INI"
  status=0
  timeout 120 "$root/usr/bin/Quillo" 2>"$tmp/down.err" || status=$?
  quiet "$tmp/down.err"
  [ "$status" -eq 75 ] || { cat "$tmp/down.err"; fail "status $status at the down time, not 75"; }
else
  echo "skipped: within half an hour after midnight the down time would lie on the day before"
fi

echo "== the README's server section"
mkdir "$tmp/readme"
"$source/packaging/tests/readme_server_steps.sh" "$root" "$source/README.md" "$tmp/readme"

echo "== systemd-analyze verify"
if command -v systemd-analyze >/dev/null; then
  units=$tmp/units
  mkdir -p "$units"
  sed "s#/usr/bin/Quillo#$root/usr/bin/Quillo#" "$root/lib/systemd/system/quillo@.service" >"$units/quillo@.service"
  cp "$root/lib/systemd/system/quillo-resume@.timer" "$units/"
  report=$(systemd-analyze verify --man=no "$units/quillo@.service" "$units/quillo-resume@.timer" 2>&1) ||
    fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
else
  echo "skipped: systemd-analyze is missing"
fi
echo "== install, upgrade, remove, purge"
"$source/packaging/tests/package_lifecycle.sh" "$deb" "$newer"
echo "package test passed"
