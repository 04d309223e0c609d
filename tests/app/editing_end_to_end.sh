#!/usr/bin/env bash
# The editing tools in the running program under Xvfb, driven with xdotool on an imported
# openmsx file (MELODAR_EDITING_TOOLS=1 wires them to the mouse and F2):
# - the first measure of the top staff is found in the screenshot: where its whole rest's column
#   begins depends on how wide the clef, key and time signatures are drawn;
# - a click on a rest enters a note; the release ends its drag, so moving the pointer over the
#   staff afterwards changes nothing in the score;
# - the hover marker shows while the pointer is over the cursor's column, and goes when the
#   pointer leaves the view, leaving the picture exactly as it was;
# - F2 shows the lyrics caret, a second F2 removes it.
# Screenshots stay in OUT for a person to look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"
. "$(dirname "$0")/e2e_env.sh"
export MELODAR_EDITING_TOOLS=1
"$bin/mdftool" import "$mid" -o "$out/score.mdf"
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"; find_measure="$2"
  "$bin/MelodarView" "$out/score.mdf" & pid=$!
  trap "kill -TERM $pid 2>/dev/null || true" EXIT
  for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR"/MelodarView5-* ] && break; sleep 0.2; done
  sleep 2
  main=$(xdotool search --name "score  - Korvane Melodar View" | head -1)
  [ -n "$main" ] || { echo "no main window"; exit 1; }
  xdotool windowfocus --sync "$main"
  # The part of the screen that holds the first system of the page.
  region=960x140+0+140
  shot() { import -window root -crop "$region" +repage "$out/$1.png"; }
  differ() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" != 0 ]; }
  outside() { xdotool mousemove 1050 780; sleep 0.5; }

  outside
  shot before
  # The middle of the first measure of the top staff lies in the column of its whole rest, left
  # of the last quarter that belongs to the closing bar line; the row is the middle line.
  import -window root "$out/before_full.png"
  read -r cx cy < <(convert "$out/before_full.png" -crop 960x720+0+0 +repage pgm:- | "$find_measure" 1 300)
  [[ "$cx" =~ ^[0-9]+$ ]] || { echo "measure 1 not found: $cx $cy"; exit 1; }
  echo "measure 1 at $cx,$cy"
  xdotool mousemove "$cx" "$cy" click 1
  sleep 0.3
  outside
  shot entered
  differ before entered || { echo "the click entered nothing"; exit 1; }

  # Along the click row from the left: the marker shows once the pointer is over the cursor
  # column.
  found=""
  for x in $(seq 60 4 "$cx"); do
    xdotool mousemove "$x" "$cy"
    sleep 0.15
    shot hover
    if differ entered hover; then found=$x; break; fi
  done
  [ -n "$found" ] || { echo "no hover marker along the click row"; exit 1; }
  import -window root "$out/hover_full.png"
  # Across the staff above and below the click row: moves without a button change nothing
  # in the score.
  for dy in -30 -20 -10 10 20; do xdotool mousemove "$found" $((cy + dy)); sleep 0.05; done
  outside
  shot left
  differ entered left && { echo "the marker stayed or the score changed after the pointer left"; exit 1; }

  # Lyrics mode: its caret is drawn, and goes when the mode is left.
  xdotool key F2
  sleep 0.5
  import -window root "$out/lyrics_full.png"
  import -window root -crop 960x700+0+20 +repage "$out/lyrics.png"
  xdotool key F2
  sleep 0.5
  import -window root -crop 960x700+0+20 +repage "$out/lyrics_left.png"
  differ lyrics lyrics_left || { echo "no lyrics caret"; exit 1; }
' "$bin" "$out" "$(dirname "$0")/find_measure.py"
echo "screenshots in $out"
