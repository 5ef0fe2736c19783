#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the game on the data folder the build
# makes (build/release/data: data/'s text files with the generated pictures and sounds).
set -euo pipefail
cd "$(dirname "$0")"
# One set-up at a time: a second ./run.sh waits for the install and build another one is making,
# then starts the game as usual (which brings a running game forward, or says that it runs).
mkdir -p build
exec 9>build/.run.lock
if ! flock -n 9; then
  echo "Another ./run.sh is installing or building; waiting for it."
  flock 9
fi
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build build/release --target quorvanta
exec 9>&-
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "No display found: to run headless, use SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./run.sh"
  exit 1
fi
cd build/release/data
exec ../quorvanta "$@"
