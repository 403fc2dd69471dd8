#!/usr/bin/env bash
# What CI runs: installs what is missing, then builds two configurations and tests them.
#   build/        GCC, RelWithDebInfo: everything, and every test (the window tests render offscreen,
#                 no X server or GPU needed).
#   build-clang/  Clang, Debug, ASan+UBSan: everything compiles (another compiler's warnings, asserts
#                 on) and the unit tests run under the sanitizers, the fuzz corpora and the layering
#                 check included.
# With CI=true, warnings are errors and the formatting of every tracked source is checked first.
# JOBS overrides the parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
werror=OFF
if [ "${CI:-}" = "true" ]; then
  werror=ON
fi

scripts/deps.sh
if [ "$werror" = "ON" ]; then
  scripts/check-format.sh
fi
export SDL_AUDIODRIVER=dummy

echo "== GCC RelWithDebInfo (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DOPENCITY_WERROR="$werror" >/dev/null
ninja -C build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Clang Debug, ASan+UBSan (build-clang/)"
# No benchmarks: they only need to compile once, and the GCC build does that.
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOPENCITY_WERROR="$werror" -DOPENCITY_SANITIZE=ON -DOPENCITY_BUILD_BENCH=OFF >/dev/null
ninja -C build-clang -j "$jobs"
# The end-to-end runs (executable, window, server under SIGKILL) already ran on the GCC build; the GL
# tests too (Mesa's own allocations would read as leaks).
ctest --test-dir build-clang --output-on-failure -j "$jobs" -LE '^(window_tests|gl_tests)$' \
  -E '^(cli.*|online_.*|server_kill_test)$'
