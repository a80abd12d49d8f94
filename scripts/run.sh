#!/usr/bin/env bash
# Installs, builds, and runs the main job on its embedded default: a demo store, one scan pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
# Only what the demo runs: the programs, the store's component, FILEDROP and the tools.
cmake --build --preset default -j "$(nproc)" \
  --target Quillo QuilloControl quillo_davidstore FILEDROP mailstore regsvr reg
scripts/demo.sh build/default/bin

# --- ERECHNUNG demo: an XRechnung and a ZUGFeRD mail filed (scripts/demo-erechnung.sh) ---
cmake --build --preset default -j "$(nproc)" --target ERECHNUNG
exec scripts/demo-erechnung.sh build/default/bin
