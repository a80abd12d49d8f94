#!/usr/bin/env bash
# Runs the commands of the README's "A user, a store and an archive" as written, with the unpacked
# package's programs, in a temporary root instead of /: the system user is this user, /etc, /srv and
# /var/lib lie below the temporary folder. Then one pass of the scanner as the service would run it
# and `Quillo --status`.
# Usage: readme_server_steps.sh PACKAGE_ROOT README WORK_DIR
set -euo pipefail
root=$1 readme=$2 work=$3
fail() { echo "FAILED (README server section): $*" >&2; exit 1; }

steps=$work/steps.sh
awk '/^### A user, a store and an archive/ { on = 1; next } /^### / { on = 0 } on && /^    / { print substr($0, 5) }' \
  "$readme" | sed -e ':a' -e '/\\$/N; s/\\\n */ /; ta' >"$work/section.sh"
grep -q 'QuilloControl .*--method FILEDROP' "$work/section.sh" || fail "no QuilloControl --method in the section"
{
  echo 'set -euo pipefail'
  sed -e "s#^adduser .*#: the system user is this user#" \
      -e "s#runuser -p -u quillo -- ##" \
      -e "s#install -d -o quillo -g quillo#install -d#" \
      -e "s#/usr/share/doc/quillo#$root/usr/share/doc/quillo#g" \
      -e "s#/etc/quillo#$work/etc/quillo#g" \
      -e "s#/srv/#$work/srv/#g" \
      "$work/section.sh"
} >"$steps"
sed "s#/var/lib/quillo#$work/var/lib/quillo#g" "$root/usr/share/doc/quillo/examples/example.conf" >"$work/example.conf"
sed -i "s#cp $root/usr/share/doc/quillo/examples/example.conf#cp $work/example.conf#" "$steps"

(
  unset DAVID_ROOT QUILLO_HIVE WINDIR
  export PATH=$root/usr/bin:$PATH
  bash "$steps" >"$work/steps.out" 2>"$work/steps.err"
) || { cat "$work/steps.err"; fail "a step failed"; }
grep -q '^method: FILEDROP$' "$work/steps.out" || { cat "$work/steps.out"; fail "QuilloControl did not save FILEDROP"; }

set -a; . "$work/etc/quillo/quillo.conf"; set +a
csv=$DAVID_ROOT/ambervaleApps/Quillo/Code/Quillo.CSV
cp "$csv" "$work/saved.csv"
status=0; "$root/usr/bin/QuilloControl" "$DAVID_ROOT/.Rechnungen" --method NOPE 2>"$work/refused.err" || status=$?
[ "$status" = 1 ] && grep -q 'Es wurde nichts gespeichert' "$work/refused.err" || fail "a refused method: status $status"
cmp -s "$csv" "$work/saved.csv" || fail "a refusal changed Quillo.CSV"
status=0; "$root/usr/bin/QuilloControl" "$DAVID_ROOT/.Rechnungen" 2>/dev/null || status=$?
[ "$status" = 3 ] || fail "the form without a display ends with $status, not 3"
printf 'From: a@example.org\nSubject: Rechnung\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nAnbei.\n--B\nContent-Type: application/pdf; name=r.pdf\nContent-Disposition: attachment; filename=r.pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0=\n--B--\n' >"$work/mail.eml"
"$root/usr/bin/mailstore" deliver Rechnungen "$work/mail.eml"
QUILLO_EXIT_AFTER_PASSES=1 timeout 120 "$root/usr/bin/Quillo" 2>"$work/pass.err" || { cat "$work/pass.err"; fail "the pass"; }
grep -qx 'Rechnungen: 1 Erledigt, 0 Fehler, 0 übrig' "$work/pass.err" || { cat "$work/pass.err"; fail "no journal line"; }
[ "$(cat "$work/srv/rechnungen/r.pdf")" = '%PDF-' ] || fail "r.pdf not in the target folder"
"$root/usr/bin/Quillo" --status >"$work/status.out" || fail "Quillo --status"
grep -Eq '^Rechnungen +yes +FILEDROP ' "$work/status.out" || { cat "$work/status.out"; fail "status table"; }
echo "README server section: ok"
