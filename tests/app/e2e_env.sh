# Sourced by the end-to-end scripts after setting bin, openmsx and out: the openmsx file they
# start from (the script ends with success when the package is missing), a fresh OUT with the
# program's runtime and settings folders in it, and the environment the program runs in.
mid="$openmsx/be_sharp_bw_redfarn.mid"
[ -f "$mid" ] || { echo "openttd-openmsx missing"; exit 0; }
rm -rf "$out"; mkdir -p "$out/rt" "$out/cfg"; chmod 700 "$out/rt"
# Qt and D-Bus keep a few allocations until exit; not ours to report.
export ASAN_OPTIONS=detect_leaks=0
export XDG_RUNTIME_DIR="$out/rt" XDG_CONFIG_HOME="$out/cfg"
# The built-in synthesizer opens at start-up; the small SoundFont loads fast.
[ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ] && export MELODAR_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2
# The screenshot helpers that the scripts source inside their Xvfb session.
export E2E_SCREEN="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_screen.sh"
true
