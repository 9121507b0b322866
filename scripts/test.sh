#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs every test;
# then builds the fuzz targets with clang (libFuzzer and the sanitizers) and fuzzes each one from
# its seeds for a few seconds (KAV_FUZZ_SECONDS). Arguments go to the first ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${KAV_TEST_BUILD_DIR:-build/asan}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_SANITIZE=ON > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/testtmp" && mkdir -p "$build/testtmp"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")

fuzz=${KAV_FUZZ_BUILD_DIR:-build/fuzz}
mkdir -p "$fuzz"
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAV_FUZZ=ON \
  -DKAV_BUILD_TESTS=OFF -DKAV_BUILD_BENCHMARKS=OFF \
  -DKAV_FUZZ_SECONDS="${KAV_FUZZ_SECONDS:-5}" > "$fuzz/configure.log" 2>&1 \
  || { cat "$fuzz/configure.log"; exit 1; }
cmake --build "$fuzz" -j "$(nproc)" --target kav_fuzz
rm -rf "$fuzz/testtmp" && mkdir -p "$fuzz/testtmp"
cd "$fuzz"
ctest --output-on-failure -j "$(nproc)" -L fuzz
