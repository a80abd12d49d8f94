#!/usr/bin/env bash
# Draws the documentation's pictures in docs/ from the real windows (default preset, no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillo_screenshots
build/default/bin/quillo_screenshots docs
ls -l docs/*.png
