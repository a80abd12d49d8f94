#!/usr/bin/env bash
# Pastes every command block (```sh) of the README's "On a server" section, as written and in
# order, into one shell, with the unpacked package's programs. A temporary folder stands in for /:
# /etc, /srv and /var/lib lie below it, the system user is this user, and the commands that would
# change the machine (adduser, apt, chown, systemctl, journalctl, doveadm, Dovecot's LDA) are
# stand-ins: `systemctl enable --now quillo@USER.service` runs one pass as the unit would, the LDA
# delivers with `mailstore deliver`. Then checks what the section promises.
# Usage: readme_server_steps.sh PACKAGE_ROOT README WORK_DIR
set -euo pipefail
root=$(cd "$1" && pwd) readme=$2 work=$(cd "$3" && pwd)
fail() { echo "FAILED (README server section): $*" >&2; exit 1; }

awk '/^## On a server/ { on = 1; next } /^## / { on = 0 }
     on && /^```/ { if (block) { block = 0 } else if ($0 == "```sh") { block = 1 }; next }
     on && block' "$readme" >"$work/section.sh"
grep -q 'QuilloControl .*\\$' "$work/section.sh" || fail "no QuilloControl command in the section"
grep -q "<<CONF" "$work/section.sh" || fail "no Dovecot configuration in the section"
sed -e "s#/usr/share/doc/quillo#$root/usr/share/doc/quillo#g" \
    -e "s#/etc/quillo#$work/etc/quillo#g" \
    -e "s#/etc/dovecot#$work/etc/dovecot#g" \
    -e "s#/srv/#$work/srv/#g" \
    -e "s#/usr/lib/dovecot/dovecot-lda#dovecot-lda#g" \
    -e "s#install -d -o quillo -g quillo#install -d#" \
    "$work/section.sh" >"$work/steps.sh"
sed "s#/var/lib/quillo#$work/var/lib/quillo#g" "$root/usr/share/doc/quillo/examples/example.conf" >"$work/example.conf"
sed -i "s#cp $root/usr/share/doc/quillo/examples/example.conf#cp $work/example.conf#" "$work/steps.sh"

stubs=$work/stubs
mkdir -p "$stubs" "$work/etc/dovecot/conf.d" "$work/scripts"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1"; chmod +x "$stubs/$1"; }
stub adduser 'exit 0'
stub apt 'exit 0'
stub chown 'exit 0'
stub journalctl 'exit 0'
stub runuser 'while [ "$1" != -- ]; do shift; done; shift; exec "$@"'
stub id 'case "$*" in *quillo*) exec /usr/bin/id "$1";; *) exec /usr/bin/id "$@";; esac'
stub doveadm 'case "$1" in pw) echo "{SHA512-CRYPT}\$6\$stand-in";; user) echo "userdb: $2";; esac'
stub dovecot-lda "while getopts ed:m:f: o; do [ \$o = m ] && archive=\$OPTARG; done
cat >$work/lda.eml && exec mailstore deliver \"\$archive\" $work/lda.eml"
# The unit: the instance's settings, then the scanner for one pass.
stub systemctl "case \"\$*\" in
  *'enable --now quillo@'*) instance=\${3#quillo@}; instance=\${instance%.service}
    set -a; . $work/etc/quillo/\$instance.conf; set +a
    QUILLO_EXIT_AFTER_PASSES=1 timeout 120 Quillo 2>$work/pass.err ;;
esac"
printf '#!/bin/sh\n' >"$work/scripts/package.sh" && chmod +x "$work/scripts/package.sh"
printf 'From: a@example.org\nSubject: Rechnung\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nAnbei.\n--B\nContent-Type: application/pdf; name=r.pdf\nContent-Disposition: attachment; filename=r.pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0=\n--B--\n' >"$work/mail.eml"

(
  unset DAVID_ROOT QUILLO_HIVE WINDIR
  export PATH=$stubs:$root/usr/bin:$PATH
  cd "$work"
  bash -euo pipefail "$work/steps.sh" >"$work/steps.out" 2>"$work/steps.err"
) || { cat "$work/steps.err"; fail "a step failed"; }

grep -q '^method: FILEDROP$' "$work/steps.out" || { cat "$work/steps.out"; fail "QuilloControl did not save FILEDROP"; }
conf=$work/etc/dovecot/conf.d/05-quillo.conf
grep -Eqx "first_valid_uid = $(id -u)" "$conf" && [ "$(tail -n1 "$conf")" = '}' ] ||
  { cat "$conf"; fail "the Dovecot configuration as pasted"; }
grep -q "^quillo:{SHA512-CRYPT}.*:$(id -u):$(id -g)::/var/lib/quillo::userdb_mail=maildir:~/Maildir$" \
  "$work/etc/dovecot/quillo.passwd" || fail "the Dovecot user line"
grep -qx 'Rechnungen: 1 Erledigt, 0 Fehler, 0 übrig' "$work/pass.err" || { cat "$work/pass.err"; fail "no journal line"; }
[ "$(cat "$work/srv/rechnungen/r.pdf")" = '%PDF-' ] || fail "r.pdf not in the target folder"
grep -Eq '^Rechnungen +yes +FILEDROP ' "$work/steps.out" || { cat "$work/steps.out"; fail "no status table"; }

set -a; . "$work/etc/quillo/quillo.conf"; set +a
csv=$DAVID_ROOT/ambervaleApps/Quillo/Code/Quillo.CSV
cp "$csv" "$work/saved.csv"
status=0; "$root/usr/bin/QuilloControl" "$DAVID_ROOT/.Rechnungen" --method NOPE 2>"$work/refused.err" || status=$?
[ "$status" = 1 ] && grep -q 'Es wurde nichts gespeichert' "$work/refused.err" || fail "a refused method: status $status"
cmp -s "$csv" "$work/saved.csv" || fail "a refusal changed Quillo.CSV"
status=0; "$root/usr/bin/QuilloControl" "$DAVID_ROOT/.Rechnungen" 2>/dev/null || status=$?
[ "$status" = 3 ] || fail "the form without a display ends with $status, not 3"
echo "README server section: ok"
