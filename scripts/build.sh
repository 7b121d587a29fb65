#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libControlCAN.so in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON "${launcher[@]}" > /dev/null
cmake --build build -j"$(nproc)"
