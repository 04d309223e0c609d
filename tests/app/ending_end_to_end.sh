#!/usr/bin/env bash
# The program's start and end under pressure, under Xvfb: a pipe in place of its settings file
# (the window still comes, with the defaults, and the end does not wait on the pipe), then a
# burst of 30 hand-overs followed by SIGTERM: the program ends within seconds, every start it
# acknowledged had its file opened, and a start made while it ends reaches a live window or
# becomes the program itself. Which files were opened is watched from outside (inotify).
# Screenshots stay in OUT.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"; here="$(dirname "$0")"
. "$here/e2e_env.sh"
mkdir -p "$out/docs"
for i in $(seq -w 0 33); do "$bin/mdftool" new -o "$out/docs/h$i.mdf" --measures 8 --title "h$i"; done
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"; here="$2"
  . "$E2E_SCREEN"
  # The frame showing FILE, waited for while PID lives.
  window_of() {
    local name="$1  - Korvane Melodar View" pid=$2 w=""
    for i in $(seq 150); do
      w=$(xdotool search --name "$name" 2>/dev/null | head -1 || true)
      [ -n "$w" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    echo "$w"
  }
  # Seconds until PID ends, at most LIMIT; LIMIT+1 when it did not.
  seconds_to_end() {
    local pid=$1 limit=$2 t0 t
    t0=$(date +%s%N)
    while kill -0 "$pid" 2>/dev/null; do
      t=$(( ($(date +%s%N) - t0) / 1000000000 ))
      [ "$t" -gt "$limit" ] && { echo $((limit + 1)); return; }
      sleep 0.1
    done
    echo $(( ($(date +%s%N) - t0) / 1000000000 ))
  }

  # A pipe where the settings file belongs: the window comes with the defaults (no stored
  # placement: 960 x 720), and SIGTERM still ends it, leaving the pipe as it was.
  settings="$out/cfg/Korvane/MelodarView5/settings"
  mkdir -p "$(dirname "$settings")"
  mkfifo "$settings"
  "$bin/MelodarView" "$out/docs/h00.mdf" 2>>"$out/stderr.txt" & pid=$!
  win=$(window_of h00 $pid)
  [ -n "$win" ] || { echo "no window with a pipe for the settings file"; kill -KILL $pid; exit 1; }
  sleep 1
  shot fifo_settings
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" = 960 ] && [ "$HEIGHT" = 720 ] || { echo "not the default size: ${WIDTH}x$HEIGHT"; kill -KILL $pid; exit 1; }
  kill -TERM $pid
  [ "$(seconds_to_end $pid 20)" -le 20 ] || { echo "the end waited on the settings pipe"; kill -KILL $pid; exit 1; }
  wait $pid || true
  [ -p "$settings" ] || { echo "the settings pipe was replaced"; exit 1; }
  rm "$settings"

  # A burst of hand-overs: every start is acknowledged and its file opened.
  "$bin/MelodarView" "$out/docs/h00.mdf" 2>>"$out/stderr.txt" & pid=$!
  [ -n "$(window_of h00 $pid)" ] || { echo "no main window"; exit 1; }
  /usr/bin/python3 "$here/watch_opens.py" "$out/docs" "$out/opens.txt" & watcher=$!
  trap "kill $watcher 2>/dev/null || true" EXIT
  for i in $(seq 50); do grep -q watching "$out/opens.txt" 2>/dev/null && break; sleep 0.1; done
  starts=()
  for i in $(seq -w 1 30); do
    timeout 60 "$bin/MelodarView" "$out/docs/h$i.mdf" 2>>"$out/stderr.txt" & starts+=($!)
  done
  for p in "${starts[@]}"; do wait "$p" || { echo "a start of the burst did not hand over and end"; exit 1; }; done
  for i in $(seq 100); do [ "$(sort -u "$out/opens.txt" | grep -c "^h[0-3][0-9].mdf$")" -ge 31 ] && break; sleep 0.1; done
  shot burst

  # SIGTERM, and three more starts while the program ends.
  kill -TERM $pid
  late=()
  for i in 31 32 33; do
    timeout 60 "$bin/MelodarView" "$out/docs/h$i.mdf" 2>>"$out/stderr.txt" & late+=($!)
    sleep 0.15
  done
  took=$(seconds_to_end $pid 10)
  echo "the program ended $took s after SIGTERM"
  [ "$took" -le 10 ] || { echo "the burst held the program"; kill -KILL $pid; exit 1; }
  wait $pid || true
  sleep 3
  alive=()
  for p in "${late[@]}"; do kill -0 "$p" 2>/dev/null && alive+=($p); done
  echo "${#alive[@]} of the late starts became the program"
  [ ${#alive[@]} -le 3 ]
  sleep 1
  shot after_end
  for i in $(seq -w 1 33); do
    grep -qx "h$i.mdf" "$out/opens.txt" || { echo "h$i.mdf was acknowledged but never opened"; kill ${alive[*]:-} 2>/dev/null; exit 1; }
  done
  for p in "${alive[@]}"; do kill -TERM "$p"; done
  for p in "${alive[@]}"; do [ "$(seconds_to_end $p 20)" -le 20 ] || { echo "a late start did not end"; exit 1; }; done
' "$bin" "$out" "$here"
echo "screenshots in $out"
