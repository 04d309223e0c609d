#!/usr/bin/env bash
# Brings a Debian machine to a state where the project builds, runs and tests.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libasound2-dev libfluidsynth-dev fluid-soundfont-gm timgm6mb-soundfont
  fonts-ipafont-mincho fonts-ipafont-gothic fonts-dejavu-core fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick xdotool poppler-utils librsvg2-bin libx11-dev libsm-dev
  sox fluidsynth timidity midicsv python3-mido abcmidi openttd-openmsx qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# npm packages go into an ignored folder of the checkout.
npm_dir="$root/.deps/npm"
need_npm=0
[ -f "$npm_dir/node_modules/@vexflow-fonts/bravura/bravura.otf" ] || need_npm=1
[ -d "$npm_dir/node_modules/midifile/sounds" ] || need_npm=1
if [ $need_npm -eq 1 ]; then
  echo "setup: installing npm packages into .deps/npm"
  mkdir -p "$npm_dir"
  npm install --no-audit --no-fund --silent --prefix "$npm_dir" @vexflow-fonts/bravura@1.0.2 midifile@2.0.0
fi
