#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
bin="$root/build/bin"
if [ -x "$bin/MelodarView" ]; then
  exec "$bin/MelodarView" "$@"
fi
# Until the program's window exists: make a document and show what it holds.
mkdir -p "$root/build/demo"
"$bin/mdftool" new -o "$root/build/demo/demo.mdf" --time 3/4 --measures 4 --title "Demo"
"$bin/mdftool" info "$root/build/demo/demo.mdf"
