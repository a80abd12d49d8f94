#!/usr/bin/env bash
# Builds what the Debian package ships (default preset) and makes build/package/quillo_VERSION_ARCH.deb.
# Install it with: apt install ./build/package/quillo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillo_package_contents
cpack --config build/default/CPackConfig.cmake -B build/package
ls build/package/quillo_*.deb
