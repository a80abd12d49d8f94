#!/usr/bin/env bash
# Installs, builds, and runs the main job on its embedded default: a demo store, one scan pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -x scripts/demo.sh ]; then
  exec scripts/demo.sh build/default/bin
fi
echo "The scanner is not built yet; what exists was built into build/default/bin."
