#!/usr/bin/env bash
# Sets up the machine, builds the program alone (no tests, no benchmarks) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Without a display the program cannot start: say so before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: start ./run.sh from a desktop session, or without one as: xvfb-run -a ./run.sh" >&2
  exit 1
fi
"$root/scripts/setup.sh"
dir="$root/build-run"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODAR_TESTS=OFF -DMELODAR_BENCH=OFF
fi
cmake --build "$dir" --target MelodarView -j"$(nproc)"
exec "$dir/bin/MelodarView" "$@"
