#!/usr/bin/env bash
# The palette and the performance screen in the running program under Xvfb, on a document of
# tempo 90:
# - the palette stands in the top right corner of the view's client area, the view's scroll bar
#   and its up arrow beside it;
# - its tempo cell shows 090 before Home and still one second after it, while the score plays;
# - the performance screen, made short and scrolled to its end, shows nothing but its face
#   below the last strip.
# Screenshots stay in OUT for a person to look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"
. "$(dirname "$0")/e2e_env.sh"
"$bin/mdftool" new -o "$out/tempo90.mdf" --tempo 90 --measures 60
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"
  . "$E2E_SCREEN"
  "$bin/MelodarView" "$out/tempo90.mdf" 2>"$out/stderr.txt" & pid=$!
  trap "kill -TERM $pid 2>/dev/null || true" EXIT
  main=
  for i in $(seq 50); do main=$(xdotool search --name "tempo90  - Korvane Melodar View" | head -1 || true); [ -n "$main" ] && break; sleep 0.2; done
  [ -n "$main" ] || { echo "no main window"; exit 1; }
  sleep 2
  keys() { xdotool windowfocus --sync "$main" key --delay 120 "$@"; sleep 0.6; }
  toggle_palette() { keys alt+d Down Down Down Return; sleep 0.4; }

  # The palette: where it stands, from the difference of the screen with and without it.
  shot palette_open
  toggle_palette
  shot palette_closed
  toggle_palette
  # (in the top right of the screen: the menu and the status bar change beside it).
  box=$(convert "$out/palette_open.png" "$out/palette_closed.png" -crop 500x200+600+0 +repage \
        -compose difference -composite -threshold 0 -trim -format "%w %h %X %Y" info:)
  read -r w h x y <<<"$box"
  x=$((600 + ${x#+})); y=${y#+}
  echo "palette ${w}x${h} at $x,$y"
  [ "$w" = 218 ] && [ "$h" = 74 ] || { echo "the palette is not 218 x 74"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # Right of it only the view'\''s vertical scroll bar (12 to 24 pixels with the view'\''s edge),
  # whose up arrow shows beside the palette.
  gap=$((X + WIDTH - x - w))
  echo "the palette ends $gap pixels left of the frame'\''s right edge"
  [ "$gap" -ge 12 ] && [ "$gap" -le 24 ] || { echo "the palette is not beside the scroll bar"; exit 1; }
  crop palette_open "${gap}x24+$((x + w))+$y" scroll_bar_top
  [ "$(convert "$out/scroll_bar_top.png" -format "%k" info:)" -gt 2 ] || { echo "no up arrow beside the palette"; exit 1; }

  # The tempo cell, and the play button that shows the playback.
  tempo="40x18+$((x + 67))+$((y + 22))"; play="28x28+$((x + 108))+$((y + 43))"
  crop palette_open "$tempo" tempo_before
  crop palette_open "$play" play_before
  keys Home
  sleep 1
  shot playing
  crop playing "$tempo" tempo_playing
  crop playing "$play" play_playing
  same play_before play_playing && { echo "Home did not start the playback"; exit 1; }
  same tempo_before tempo_playing || { echo "the tempo cell changed while playing"; exit 1; }
  keys Escape

  # The performance screen, short enough to scroll, scrolled to its end.
  keys alt+d Down Down Down Down Return
  sleep 1
  screen=$(xdotool search --name "演奏画面" | head -1)
  [ -n "$screen" ] || { echo "no performance screen"; exit 1; }
  xdotool windowsize "$screen" 640 300
  sleep 0.6
  eval "$(xdotool getwindowgeometry --shell "$screen")"
  xdotool mousemove $((X + 300)) $((Y + 100))
  for i in $(seq 8); do xdotool click 5; sleep 0.1; done
  sleep 0.6
  shot screen_end
  # The content'\''s last 53 rows hold no strip: above the horizontal scroll bar (at most 20
  # high) 45 rows of one colour across the canvas.
  crop screen_end "$((WIDTH - 20))x45+$X+$((Y + HEIGHT - 65))" screen_below
  colours=$(convert "$out/screen_below.png" -format "%k" info:)
  [ "$colours" = 1 ] || { echo "below the last strip: $colours colours"; exit 1; }
  kill -TERM $pid
  wait $pid
' "$bin" "$out"
echo "screenshots in $out"
