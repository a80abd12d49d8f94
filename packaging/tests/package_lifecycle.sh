#!/usr/bin/env bash
# Installs the package OLD.deb on this machine, enables an instance as an administrator would,
# upgrades to NEWER.deb, removes and purges it, and checks at each step the files, the unit's
# state through deb-systemd-helper and what the maintainer scripts asked of systemd. No systemd
# has to run: the package operations run in a private mount namespace in which /run/systemd/system
# exists and `systemctl` only writes down its arguments, so the maintainer scripts act as on a
# running system without touching this one.
# Usage: package_lifecycle.sh OLD.deb NEWER.deb. Needs root; refuses to touch an installed quillo.
set -euo pipefail
old=$(realpath "$1") newer=$(realpath "$2")
fail() { echo "FAILED (package lifecycle): $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "not tested: installing a package needs root"; exit 0; }
for tool in apt-get deb-systemd-helper systemctl unshare flock; do
  command -v $tool >/dev/null || fail "$tool is missing"
done

# One run at a time on this machine; the package database is shared with everyone else.
exec 9>/tmp/quillo-package-lifecycle.lock
flock 9
if dpkg-query -W -f='${Status}' quillo 2>/dev/null | grep -q 'installed'; then
  echo "not tested: quillo is installed on this machine, and this test would purge it"
  exit 0
fi

work=$(mktemp -d)
cleanup() {
  dpkg-query -W quillo >/dev/null 2>&1 && apt-get purge -y -qq -o DPkg::Lock::Timeout=600 quillo >/dev/null 2>&1
  rm -f /etc/systemd/system/multi-user.target.wants/quillo@quillo-test.service
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
cat >"$work/bin/systemctl" <<EOS
#!/bin/sh
echo "\$*" >>"$work/systemctl.log"
case "\$*" in *is-enabled*|*is-active*) exit 1 ;; esac
EOS
chmod +x "$work/bin/systemctl"
# A policy-rc.d that forbids service actions (usual in containers) is lifted inside the namespace.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/policy-rc.d"
chmod +x "$work/bin/policy-rc.d"
# apt as the maintainer scripts see it on a running systemd, and the log of what they asked.
apt() {
  : >"$work/systemctl.log"
  PATH=$work/bin:$PATH unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=0755 quillo-test /run && mkdir -p /run/systemd/system /run/lock &&
     { [ ! -e /usr/sbin/policy-rc.d ] || mount --bind "$0" /usr/sbin/policy-rc.d; } && exec "$@"' "$work/bin/policy-rc.d" \
    apt-get -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 -o DPkg::Path="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
      "$@" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get $*"; }
}
asked() { grep -qxF -- "$1" "$work/systemctl.log" || { cat "$work/systemctl.log" >&2; fail "$2"; }; }
never_asked() { if grep -F -- "$1" "$work/systemctl.log" >&2; then fail "$2"; fi; }
unit=quillo@quillo-test.service
link=/etc/systemd/system/multi-user.target.wants/$unit
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed -n 's#^\./#/#p' | grep -v '/$'; }

echo "-- install $(dpkg-deb -f "$old" Version)"
apt install "$old"
for path in /usr/bin/Quillo /usr/lib/quillo/FILEDROP.dll /lib/systemd/system/quillo@.service; do
  [ -e "$path" ] || fail "$path not installed"
done
never_asked 'quillo@' "the install touched an instance"

echo "-- an administrator enables the instance $unit"
systemctl enable "$unit" 2>/dev/null # works on the files alone where systemd does not run
# deb-systemd-helper answers only inside maintainer scripts, so the test poses as one.
enabled() { DPKG_MAINTSCRIPT_PACKAGE=quillo deb-systemd-helper was-enabled "$unit" >/dev/null 2>&1; }
enabled || fail "$unit not enabled"
[ -L "$link" ] || fail "no link $link"

echo "-- upgrade to $(dpkg-deb -f "$newer" Version)"
apt install "$newer"
[ "$(dpkg-query -W -f='${Version}' quillo)" = "$(dpkg-deb -f "$newer" Version)" ] || fail "not upgraded"
asked 'try-restart quillo@*.service' "the upgrade did not restart the running instances"
enabled || fail "the upgrade disabled $unit"
never_asked 'stop' "the upgrade stopped a unit"

echo "-- remove"
apt remove quillo
asked 'stop quillo-resume@*.timer quillo@*.service' "the removal did not stop the instances"
[ -L "$link" ] || fail "the removal dropped the administrator's $link"
for path in $(files "$newer"); do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path stayed after the removal"
done

echo "-- purge"
apt purge quillo
[ ! -e "$link" ] && [ ! -L "$link" ] || fail "$link stayed after the purge"
if dpkg-query -W quillo >/dev/null 2>&1; then fail "the package database still knows quillo"; fi
left=$(find /etc/systemd /lib/systemd/system /var/lib/systemd/deb-systemd-helper-enabled /usr/lib/quillo \
  /usr/share/doc/quillo -name '*quillo*' 2>/dev/null || true)
[ -z "$left" ] || fail "left after the purge: $left"
echo "install, upgrade, remove, purge: ok"
