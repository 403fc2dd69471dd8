#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The window tests render offscreen (no X
# server or GPU needed): each asks for SDL_VIDEODRIVER=offscreen itself, since the game no longer
# falls back to it without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
export SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j "$(nproc)"
