#!/usr/bin/env bash
# Installs what is missing, builds everything (optimised) into build/, then
# runs the benchmark on its defaults. Programs, archives and libraries end up
# together in build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
# The benchmark: every workload on ONNX Runtime on the CPU. Without a
# terminal to answer it, the upload question is answered "no".
exec build/bin/tarvo_x86_64
