#!/usr/bin/env bash
# MelodarView under Xvfb as a newcomer meets it: an imported openmsx file opened, the cursor
# moved with keys, a measure clicked (the palette shows it), every menu item chosen once, the
# score played and stopped, a second start handing a file over, and File > Exit. Screenshots
# stay in OUT for a person to look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"
. "$(dirname "$0")/e2e_env.sh"
"$bin/mdftool" import "$mid" -o "$out/be_sharp.mdf"
"$bin/mdftool" import "$openmsx/5432gone_redfarn.mid" -o "$out/gone.mdf"
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"; find_measure="$2"
  . "$E2E_SCREEN"
  "$bin/MelodarView" "$out/be_sharp.mdf" 2>"$out/stderr.txt" & pid=$!
  for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR"/MelodarView5-* ] && break; sleep 0.2; done
  sleep 2
  main=$(xdotool search --name "be_sharp  - Korvane Melodar View" | head -1)
  [ -n "$main" ] || { echo "no main window"; exit 1; }
  keys() { xdotool windowfocus --sync "$main" key --delay 120 "$@"; sleep 0.6; }
  # A menu by its mnemonic, then the item `downs` places below the first.
  menu() {
    local popup=$1 downs=$2 name=$3
    xdotool windowfocus --sync "$main" key "alt+$popup"
    sleep 0.3
    for ((k = 0; k < downs; k++)); do xdotool key Down; done
    xdotool key Return
    sleep 1
    shot "menu_$name"
    alive "$name"
  }
  shot start
  crop start 45x20+875+42 palette_start

  # The cursor moves with the keys: the picture changes where it stands, nowhere else.
  keys ctrl+Right ctrl+Right ctrl+Right
  shot keys
  box=$(convert "$out/start.png" "$out/keys.png" -compose difference -composite -threshold 0 -trim \
        -format "%w %h %X %Y" info:)
  read -r w h x y <<<"$box"
  echo "cursor moved within ${w}x${h} at ${x},${y}"
  [ "$w" -lt 200 ] && [ "$h" -lt 200 ] && [ "${x#+}" -lt 400 ] || { echo "the key changed more than the cursor"; exit 1; }

  # A click on the third measure of the top staff: the palette shows measure 3, as it does
  # after walking there with Page Down and Page Up.
  read -r cx cy < <(convert "$out/keys.png" -crop 960x720+0+0 +repage pgm:- | "$find_measure" 3 300)
  echo "measure 3 at $cx,$cy"
  xdotool mousemove --sync "$cx" "$cy" click 1
  sleep 0.6
  shot click
  crop click 45x20+875+42 palette_click
  keys Next Next Next Next Next Prior Prior
  shot measure3
  crop measure3 45x20+875+42 palette_measure3
  same palette_click palette_measure3 || { echo "the palette does not show the clicked measure"; exit 1; }
  same palette_click palette_start && { echo "the palette kept the first measure"; exit 1; }

  # Every menu item once (File > Exit comes last, in its own run).
  menu f 0 open;        xdotool key Escape; sleep 0.4
  menu f 1 import;      xdotool key Escape; sleep 0.4
  menu f 2 page_setup;  xdotool key Escape; sleep 0.4
  menu f 3 print;       xdotool key Escape; sleep 0.4
  menu o 0 sound_module
  menu o 1 midi;        xdotool key Escape; sleep 0.4
  menu d 0 zoom50
  menu d 2 zoom200
  menu d 1 zoom100
  menu d 3 palette_closed
  menu d 3 palette_open
  menu d 4 screen_open
  menu d 4 screen_closed
  menu h 1 version;     xdotool key Return; sleep 0.4
  menu h 0 help
  help=$(xdotool search --name "Melodar View ヘルプ" | head -1)
  [ -n "$help" ] || { echo "no help window"; exit 1; }
  xdotool windowfocus --sync "$help" key Escape; sleep 0.4
  same menu_zoom50 menu_zoom200 && { echo "zoom changed nothing"; exit 1; }
  same menu_palette_closed menu_palette_open && { echo "the palette item changed nothing"; exit 1; }
  alive "the menus"

  # Home plays from the start: the playback bar follows the music, the palette shows play
  # pressed. Escape stops.
  keys Home
  sleep 2
  shot playing
  keys Escape
  shot stopped
  same playing stopped && { echo "playing and stopped look alike"; exit 1; }

  timeout 20 "$bin/MelodarView" "$out/gone.mdf"   # hands over and ends at once
  sleep 2
  shot handed_over
  wid=$(xdotool search --name "gone  - Korvane Melodar View" | head -1)
  [ -n "$wid" ] || { echo "the handed-over file is not shown"; kill $pid; exit 1; }
  keys Escape
  kill -TERM $pid   # closes the frame the normal way
  wait $pid

  # File > Exit of an unmodified document ends the program at once.
  "$bin/MelodarView" "$out/gone.mdf" 2>>"$out/stderr.txt" & pid=$!
  for i in $(seq 50); do main=$(xdotool search --name "gone  - Korvane Melodar View" | head -1 || true); [ -n "$main" ] && break; sleep 0.2; done
  sleep 1
  xdotool windowfocus --sync "$main" key alt+f Up Return
  for i in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
  kill -0 $pid 2>/dev/null && { echo "File > Exit did not end the program"; kill $pid; exit 1; }
  wait $pid
' "$bin" "$out" "$(dirname "$0")/find_measure.py"
# Closing the frame wrote the options record.
grep -q '^OPTION=' "$out/cfg/Korvane/MelodarView5/settings"
# The screenshots are not blank.
[ "$(convert "$out/start.png" -format '%k' info:)" -gt 20 ]
# The terminal stayed quiet while the score played: nothing but the one-line notices of the
# missing sound card and MIDI ports.
if grep -v -e '^midi: ' "$out/stderr.txt" | grep -q .; then
  echo "the program wrote to the terminal:"; grep -v -e '^midi: ' "$out/stderr.txt" | sort | uniq -c | head
  exit 1
fi
echo "screenshots in $out"
