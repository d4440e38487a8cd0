#!/usr/bin/env bash
# Installs what is missing, checks the form of the sources (C++ format,
# pyflakes), builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-test/ (warnings are errors) and runs every test; then cross-builds
# the ARM64 test programs and the console program into build-arm64/
# (optimised, no sanitizers) and runs them under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check_style.sh
# tarvo_avx2 too, which this build leaves out by default, so that a test
# runs it.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DORVALIS_SANITIZE=ON -DORVALIS_WERROR=ON \
  -DORVALIS_BUILD_BENCH=OFF -DORVALIS_BUILD_AVX2=ON
cmake --build build-test -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"

# The ARM64 build: only what its test programs and the console program need.
# Warnings are not errors here: the optimiser of the cross compiler (GCC 12)
# reports false -Wrestrict warnings inside the standard library.
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_BENCH=OFF
cmake --build build-arm64 -j "$(nproc)" --target arm64_tests onnxruntime_tests tarvo_aarch64
ctest --test-dir build-arm64 --output-on-failure -j "$(nproc)"
