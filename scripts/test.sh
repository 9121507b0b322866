#!/usr/bin/env bash
# Installs what is missing, checks that clang-format would change no C/C++ file, builds the product
# and its tests with gcc, AddressSanitizer and UBSan and runs every test; then builds the product
# once more with clang (warnings as errors, libFuzzer and the sanitizers) and fuzzes each fuzz
# target from its seeds for a few seconds (KAV_FUZZ_SECONDS). Arguments go to the first ctest.
# The benchmarks are built by whoever measures, in a Release build of their own (README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Every C/C++ file of the tree, build directories aside, in the layout of .clang-format.
find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print0 \
  | xargs -0 -r clang-format --dry-run --Werror \
  || { echo "clang-format would change the files above: run clang-format -i on them"; exit 1; }

# Line tables are all that the sanitizers' reports need; full debug information would cost a fifth
# of each compile.
flags="-O2 -g1 -DNDEBUG"
build=${KAV_TEST_BUILD_DIR:-build/asan}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_SANITIZE=ON \
  -DKAV_BUILD_BENCHMARKS=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/testtmp" && mkdir -p "$build/testtmp"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")

# The clang build compiles every library and program and the fuzz targets, so clang's warnings on
# the product stay at zero as gcc's do; the tests ran above and are not built a second time.
fuzz=${KAV_FUZZ_BUILD_DIR:-build/fuzz}
mkdir -p "$fuzz"
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAV_FUZZ=ON -DKAV_WERROR=ON \
  -DKAV_BUILD_TESTS=OFF -DKAV_BUILD_BENCHMARKS=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DKAV_FUZZ_SECONDS="${KAV_FUZZ_SECONDS:-5}" > "$fuzz/configure.log" 2>&1 \
  || { cat "$fuzz/configure.log"; exit 1; }
cmake --build "$fuzz" -j "$(nproc)"
rm -rf "$fuzz/testtmp" && mkdir -p "$fuzz/testtmp"
cd "$fuzz"
ctest --output-on-failure -j "$(nproc)" -L fuzz
