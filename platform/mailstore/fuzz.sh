#!/usr/bin/env bash
# Builds the mail store's libFuzzer target with clang and runs it over a bounded number of inputs,
# starting from the test fixtures. Crashes are written into the build folder as crash-* files.
#
#   platform/mailstore/fuzz.sh [RUNS]          RUNS defaults to 200000
#
# Needs clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev); installs the runtime
# when it is missing and the script runs as root. Build folder: build/fuzz (QUILLO_FUZZ_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${QUILLO_FUZZ_BUILD:-$repo/build/fuzz}
runs=${1:-200000}

if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz.sh: the libFuzzer runtime is missing; install libclang-rt-14-dev" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libclang-rt-14-dev
fi

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLO_BUILD_TESTS=OFF -DQUILLO_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" --target mailstore_fuzzer -j 2

corpus="$build/mailstore-corpus"
mkdir -p "$corpus"
cp -n "$here"/tests/fixtures/*.eml "$corpus"/
cd "$build"
# -timeout: a single input that takes this long counts as a hang; -rss_limit_mb bounds memory.
"$build/bin/mailstore_fuzzer" -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
