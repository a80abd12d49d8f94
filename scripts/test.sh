#!/usr/bin/env bash
# Installs, builds and runs the whole test suite twice: with warnings as errors, and under
# AddressSanitizer + UndefinedBehaviorSanitizer. A second run rebuilds only what changed.
# The asan test preset sets ASAN_OPTIONS=intercept_tls_get_addr=0: GCC 12's leak checker otherwise
# follows the thread-local blocks of libraries loaded at run time (the store's component, the
# plug-ins) and its tracer dies on a stale one at exit ("Tracer caught signal 11") after the tests
# passed; without the interception those blocks are found like other heap memory, leaks still count.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
for preset in ci asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
