#!/usr/bin/env bash
# Starts MelodarView under Xvfb on an imported openmsx file, plays it from the start and stops,
# hands a second file over from a second start, and keeps screenshots in OUT for a person to
# look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"
. "$(dirname "$0")/e2e_env.sh"
"$bin/mdftool" import "$mid" -o "$out/be_sharp.mdf"
"$bin/mdftool" import "$openmsx/5432gone_redfarn.mid" -o "$out/gone.mdf"
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -e
  "$0/MelodarView" "$1/be_sharp.mdf" & pid=$!
  for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR"/MelodarView5-* ] && break; sleep 0.2; done
  sleep 2
  import -window root "$1/shot.png"
  # The cursor moves by columns and parts.
  main=$(xdotool search --name "be_sharp  - Korvane Melodar View" | head -1)
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key --delay 100 ctrl+Right ctrl+Right ctrl+Right ctrl+Down || true
  sleep 1
  import -window root "$1/shot_cursor.png"
  # Home plays from the start on the built-in synthesizer: the cursor and the playback bar
  # follow the music, the palette shows play pressed. Escape stops.
  # One part further down, the bass line of eighths: the bar steps note by note there.
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key ctrl+Down Home || true
  sleep 2
  import -window root "$1/shot_playing.png"
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key Escape || true
  sleep 0.5
  import -window root "$1/shot_stopped.png"
  # The performance screen (the last item of the display menu) shows the meters while playing.
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key alt+d && sleep 0.5 && xdotool key Up Return || true
  sleep 1
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key Home || true
  sleep 2
  import -window root "$1/shot_screen.png"
  [ -n "$main" ] && xdotool windowfocus --sync "$main" key Escape || true
  timeout 20 "$0/MelodarView" "$1/gone.mdf"   # hands over and ends at once
  sleep 2
  import -window root "$1/shot_handed_over.png"
  wid=$(xdotool search --name "gone  - Korvane Melodar View" | head -1)
  [ -n "$wid" ] || { echo "the handed-over file is not shown"; kill $pid; exit 1; }
  kill -TERM $pid   # closes the frame the normal way
  wait $pid
' "$bin" "$out"
# Closing the frame wrote the options record.
grep -q '^OPTION=' "$out/cfg/Korvane/MelodarView5/settings"
# The screenshots are not blank.
[ "$(convert "$out/shot.png" -format '%k' info:)" -gt 20 ]
# Playing moved the picture: the cursor and the playback bar are elsewhere after 2 s.
[ "$(compare -metric AE "$out/shot_cursor.png" "$out/shot_playing.png" null: 2>&1 || true)" != 0 ]
echo "screenshots in $out"
