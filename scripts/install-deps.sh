#!/usr/bin/env bash
# Installs what building and testing Quillo needs on Debian 12. Idempotent, never prompts.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config git
          qt6-base-dev libgl-dev fonts-dejavu-core
          libsqlite3-dev libgmime-3.0-dev libgtest-dev libgmock-dev
          libetpan-dev libgnutls28-dev dovecot-imapd openssl
          libcurl4-gnutls-dev     # OAuth sign-in over HTTPS
          libytnef0-dev tnef      # winmail.dat unpacked; the tnef tool checks the tests' TNEF writer
          python3                 # the tests' token server and misbehaving IMAP server
          xvfb openbox libxcb1-dev
          qt6-translations-l10n   # Qt's own dialog texts in the user's language
          dpkg-dev debhelper systemd  # the package: dpkg-buildpackage, dh, systemd-analyze
          lintian binutils        # the package check; readelf for the hardening test
          libxml2-dev libqpdf-dev # ERECHNUNG: e-invoice XML, the files embedded in a PDF
          libcairo2-dev libpango1.0-dev fonts-dejavu-core  # ERECHNUNG: the readable PDF of an XML invoice
          qpdf poppler-utils      # the ERECHNUNG tests: a PDF's files listed, a PDF's text read
          fuse3 exfat-fuse exfatprogs ntfs-3g rclone samba smbnetfs)  # export targets of the FILEDROP tests
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
