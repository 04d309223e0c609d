#!/usr/bin/env bash
# The end of the desktop session under Xvfb: the program runs as a client of a small X session
# manager (session_manager_probe), which asks it to save itself for a shutdown.
# - with interaction allowed: the program asks to interact, shows "Melodar Viewを終了させてから
#   Windowsを終了してください。" and, once it is answered, cancels the shutdown (interact-done
#   with cancel, a failed save); the manager cancels the shutdown and the program keeps running;
# - with no interaction allowed: it cancels without a word (a failed save, no box);
# - the same while a score plays.
# Screenshots stay in OUT for a person to look at.
set -euo pipefail
bin="$1"; openmsx="$2"; out="$3"; probe="$4"
. "$(dirname "$0")/e2e_env.sh"
"$bin/mdftool" new -o "$out/score.mdf" --tempo 90 --measures 60
export ICEAUTHORITY="$out/iceauthority"
: >"$ICEAUTHORITY"
xvfb-run -a -s "-screen 0 1100x800x24" bash -c '
  set -euo pipefail
  bin="$0"; out="$1"; probe="$2"
  . "$E2E_SCREEN"
  mkfifo "$out/sm_in"
  "$probe" <"$out/sm_in" >"$out/sm.txt" 2>"$out/sm_err.txt" & sm=$!
  exec 3>"$out/sm_in"
  pid=
  trap "[ -n \"\$pid\" ] && kill -TERM \$pid 2>/dev/null; sleep 0.5; exec 3>&-; kill $sm 2>/dev/null || true" EXIT
  # Waits until the manager has printed LINE at least N times.
  heard() {
    for i in $(seq 150); do
      [ "$(grep -c -x -- "$1" "$out/sm.txt" || true)" -ge "$2" ] && return 0
      sleep 0.1
    done
    echo "the session manager did not hear \"$1\" ($2 times):"; cat "$out/sm.txt" "$out/sm_err.txt"; exit 1
  }
  box() { xdotool search --name "^Melodar View\$" 2>/dev/null | head -1 || true; }
  for i in $(seq 50); do grep -q "^SESSION_MANAGER=" "$out/sm.txt" && break; sleep 0.1; done
  export SESSION_MANAGER=$(sed -n "s/^SESSION_MANAGER=//p" "$out/sm.txt")
  [ -n "$SESSION_MANAGER" ] || { echo "the session manager did not start"; cat "$out/sm_err.txt"; exit 1; }

  "$bin/MelodarView" "$out/score.mdf" 2>"$out/stderr.txt" & pid=$!
  # The program joins the session; the plain state save at registration succeeds.
  heard registered 1
  heard "save-done 1" 1
  main=
  for i in $(seq 50); do main=$(xdotool search --name "score  - Korvane Melodar View" | head -1 || true); [ -n "$main" ] && break; sleep 0.2; done
  [ -n "$main" ] || { echo "no main window"; exit 1; }
  sleep 1

  # Shut-down with interaction: the message, then the refusal.
  echo "shutdown any" >&3
  heard interact-request 1
  b=
  for i in $(seq 50); do b=$(box); [ -n "$b" ] && break; sleep 0.1; done
  [ -n "$b" ] || { echo "no message box"; exit 1; }
  sleep 0.5
  shot session_end_box
  [ "$(grep -c -x "save-done 0" "$out/sm.txt" || true)" = 0 ] || { echo "refused before the user answered"; exit 1; }
  xdotool windowfocus --sync "$b" key Return
  heard "interact-done cancel=1" 1
  heard "save-done 0" 1
  heard shutdown-cancelled 1
  sleep 0.5
  alive "the refused shut-down"
  [ -z "$(box)" ] || { echo "the message box stayed"; exit 1; }
  shot session_end_refused

  # Shut-down without interaction: refused without the box.
  echo "shutdown none" >&3
  heard "save-done 0" 2
  heard shutdown-cancelled 2
  sleep 0.5
  [ "$(grep -c -x interact-request "$out/sm.txt")" = 1 ] || { echo "asked to interact where it may not"; exit 1; }
  [ -z "$(box)" ] || { echo "a message box where the session allows none"; exit 1; }
  alive "the silent refusal"

  # While a score plays: refused the same way.
  xdotool windowfocus --sync "$main" key Home
  sleep 1
  echo "shutdown any" >&3
  heard interact-request 2
  for i in $(seq 50); do b=$(box); [ -n "$b" ] && break; sleep 0.1; done
  [ -n "$b" ] || { echo "no message box while playing"; exit 1; }
  shot session_end_playing
  xdotool windowfocus --sync "$b" key Return
  heard "interact-done cancel=1" 2
  heard shutdown-cancelled 3
  alive "the refusal while playing"
  xdotool windowfocus --sync "$main" key Escape
  sleep 0.5
  kill -TERM $pid
  wait $pid
  pid=
' "$bin" "$out" "$probe"
echo "screenshots in $out"
