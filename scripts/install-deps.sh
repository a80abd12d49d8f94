#!/usr/bin/env bash
# Installs what building and testing Quillo needs on Debian 12. Idempotent, never prompts.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config git
          qt6-base-dev libgl-dev fonts-dejavu-core
          libsqlite3-dev libgmime-3.0-dev libgtest-dev libgmock-dev
          libetpan-dev libgnutls28-dev dovecot-imapd openssl
          python3  # the scripted misbehaving IMAP server of the store's tests
          xvfb openbox libxcb1-dev
          dpkg-dev file systemd)  # the package: dpkg-shlibdeps, CPack's file check, systemd-analyze
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
