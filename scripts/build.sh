#!/usr/bin/env bash
# Installs what is missing, then builds everything (optimised) into build/.
# Programs, archives and libraries end up together in build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
