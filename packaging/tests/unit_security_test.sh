#!/bin/sh
# The service's sandbox: `systemd-analyze security` rates quillo@.service at most 4.0, the instance
# "root" is refused before the scanner starts, and a missing control file is not restarted.
# Usage: unit_security_test.sh SOURCE_DIR. Skipped (77) without systemd-analyze.
set -eu
src=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unit=$src/packaging/systemd/quillo@.service
cp "$unit" "$work/quillo@quillo.service"

systemd-analyze security --offline=yes --no-pager "$work/quillo@quillo.service" >"$work/report" 2>&1 || true
score=$(sed -n 's/.*Overall exposure level for quillo@quillo.service: \([0-9.]*\).*/\1/p' "$work/report")
[ -n "$score" ] || { cat "$work/report"; echo "no exposure level in the report"; exit 1; }
echo "exposure $score"
awk -v s="$score" 'BEGIN { exit !(s <= 4.0) }' || { cat "$work/report"; echo "exposure $score is above 4.0"; exit 1; }

fail() { echo "$1"; exit 1; }
# The options a headless run and the journal rely on.
for option in 'RestartPreventExitStatus=78' 'RuntimeDirectoryMode=0700' 'UMask=0027' 'LimitCORE=0' \
    'Wants=network-online.target' 'CapabilityBoundingSet=$' 'SystemCallFilter=@system-service'; do
  grep -q "^$option" "$unit" || fail "the unit lacks $option"
done

# The root check as the unit runs it, once as root (refused, 78) and once as another user.
check=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'$/\1/p" "$unit" | sed 's/%i/root/g')
[ -n "$check" ] || fail "the unit has no root check"
status=0; sh -c "$check" 2>"$work/err" || status=$?
[ "$(id -u)" != 0 ] || { [ "$status" = 78 ] && grep -q 'refusing to run the scanner as root' "$work/err"; } \
  || fail "instance root not refused (status $status)"
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "$check" || fail "a plain user is refused"
fi
echo ok
