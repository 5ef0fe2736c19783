#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the game on the data folder the build
# makes (build/release/data: data/'s text files with the generated pictures and sounds).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build build/release --target quorvanta
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "No display found: to run headless, use SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./run.sh"
  exit 1
fi
cd build/release/data
exec ../quorvanta "$@"
