#!/usr/bin/env bash
# The function windows under Xvfb as a user meets them: "実行" and "入力" are seen pressed while
# they act and raised afterwards, "閉じる" is raised when its window opens again, and a click on
# channel 2's tone name while channel 1's tone window is open shows part 2, as a fresh opening
# for channel 2 does. Screenshots stay in OUT for a person to look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"
. "$(dirname "$0")/e2e_env.sh"
"$bin/mdftool" import "$mid" -o "$out/be_sharp.mdf"
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"
  . "$E2E_SCREEN"
  # A pixel of a screenshot as r,g,b.
  px() {
    local f="%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]"
    convert "$out/$1.png" -format "$f" info:
  }
  # Two pixels inside a push button at its top left: the pressed frame is dark grey there, the
  # raised face white.
  pressed=128,128,128; raised=255,255,255
  look() {
    local got; got=$(px "$1" "$2" "$3")
    [ "$got" = "$4" ] || { echo "$5: $got at $2,$3 of $1, not $4"; exit 1; }
  }
  # A click on the push button NAME whose 64 x 22 rectangle starts at X Y: pressed on the
  # screen just after the click, while it acts, and raised two seconds later.
  acts() {
    local name=$1 x=$2 y=$3 shots=$4
    xdotool mousemove --sync $((x + 32)) $((y + 11)) click 1
    shot "${shots}_acting"
    sleep 2
    shot "${shots}_done"
    look "${shots}_acting" $((x + 2)) $((y + 2)) $pressed "\"$name\" while it acts"
    look "${shots}_done" $((x + 2)) $((y + 2)) $raised "\"$name\" after it acted"
    alive "$name"
  }
  # The top left corner of the client of the window with this title.
  origin() {
    xdotool search --name "$1" getwindowgeometry | sed -n "s/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p" | head -1
  }
  "$bin/MelodarView" "$out/be_sharp.mdf" 2>"$out/stderr.txt" & pid=$!
  for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR"/MelodarView5-* ] && break; sleep 0.2; done
  sleep 2
  main=$(xdotool search --name "be_sharp  - Korvane Melodar View" | head -1)
  [ -n "$main" ] || { echo "no main window"; exit 1; }
  settings() {
    xdotool windowfocus --sync "$main" key alt+o
    sleep 0.3
    xdotool key Return
    sleep 1
  }

  # The settings window: "実行" pressed while it acts and for the half second after, then raised.
  settings
  read -r sx sy < <(origin "使用音源")
  shot settings_first
  crop settings_first "504x274+$sx+$sy" settings_first_window
  look settings_first $((sx + 426)) $((sy + 212)) $raised "\"実行\" at the first opening"
  look settings_first $((sx + 428)) $((sy + 244)) $raised "\"閉じる\" at the first opening"
  acts 実行 $((sx + 424)) $((sy + 210)) run

  # "閉じる" closes the window; at the next opening it is raised and the window looks as at the first.
  xdotool mousemove --sync $((sx + 458)) $((sy + 253)) click 1
  sleep 0.6
  [ -z "$(xdotool search --name "使用音源" 2>/dev/null || true)" ] || { echo "\"閉じる\" left the window open"; exit 1; }
  settings
  shot settings_again
  crop settings_again "504x274+$sx+$sy" settings_again_window
  look settings_again $((sx + 428)) $((sy + 244)) $raised "\"閉じる\" at the second opening"
  same settings_first_window settings_again_window || { echo "the second opening differs from the first"; exit 1; }
  xdotool key Escape
  sleep 0.5

  # The performance screen at the top left, clear of the tone window in the middle.
  xdotool windowfocus --sync "$main" key alt+d
  sleep 0.3
  for k in 1 2 3 4; do xdotool key Down; done
  xdotool key Return
  sleep 1
  screen=$(xdotool search --name "演奏画面" | head -1)
  [ -n "$screen" ] || { echo "no performance screen"; exit 1; }
  xdotool windowmove --sync "$screen" 0 0
  sleep 0.5
  # Tone names: x 160 on, rows of 20 below a header of 27.
  tone_name() { xdotool mousemove --sync 200 $((27 + 20 * ($1 - 1) + 8)) click 1; sleep 1; }
  tone_window() {
    read -r tx ty < <(origin "音色を指定してください。")
    [ -n "${tx:-}" ] || { echo "no tone window after $1"; exit 1; }
    shot "$1"
    crop "$1" "520x374+$tx+$ty" "$1_window"
  }
  tone_name 1
  tone_window tone_ch1
  tone_name 2
  tone_window tone_ch2_while_ch1_open
  # "閉じる" of the tone window, then channel 2 afresh.
  xdotool mousemove --sync $((tx + 476)) $((ty + 355)) click 1
  sleep 0.6
  tone_name 2
  tone_window tone_ch2_fresh
  look tone_ch2_fresh $((tx + 446)) $((ty + 346)) $raised "\"閉じる\" of the tone window at its next opening"
  same tone_ch1_window tone_ch2_while_ch1_open_window && { echo "the tone window stayed on part 1"; exit 1; }
  same tone_ch2_while_ch1_open_window tone_ch2_fresh_window ||
    { echo "the tone window reopened for channel 2 differs from its fresh opening"; exit 1; }

  # "入力" pressed while it acts, raised after.
  acts 入力 $((tx + 442)) $((ty + 312)) enter
  kill -TERM $pid
  wait $pid
' "$bin" "$out"
# The terminal stayed quiet: nothing but the one-line notices of the missing sound card and ports.
if grep -v -e '^midi: ' "$out/stderr.txt" | grep -q .; then
  echo "the program wrote to the terminal:"; grep -v -e '^midi: ' "$out/stderr.txt" | sort | uniq -c | head
  exit 1
fi
echo "screenshots in $out"
