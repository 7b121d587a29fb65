#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libControlCAN.so in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON > /dev/null
cmake --build build -j"$(nproc)"
