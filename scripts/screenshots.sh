#!/usr/bin/env bash
# Draws the documentation's pictures in docs/ from the real windows (default preset). The tool
# starts its own Xvfb display with openbox, so no display of yours is needed or touched.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillo_screenshots
build/default/bin/quillo_screenshots docs
ls -l docs/*.png
