#!/usr/bin/env bash
# Installs, builds, and runs the main job on its embedded default: a demo store, one scan pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
# Only what the demos run: the programs, the store's component, both plug-ins and the tools.
cmake --build --preset default -j "$(nproc)" \
  --target Quillo QuilloControl quillo_davidstore FILEDROP ERECHNUNG mailstore regsvr reg
scripts/demo.sh build/default/bin
# An XRechnung and a ZUGFeRD mail filed by ERECHNUNG.
scripts/demo-erechnung.sh build/default/bin
