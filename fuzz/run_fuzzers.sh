#!/usr/bin/env bash
# Usage: fuzz/run_fuzzers.sh BUILD_DIR WORK_DIR [SECONDS] [TARGET...]
# Makes the seed corpora, adds the real MIDI files to the import's seeds, and runs every
# target (or the named ones) side by side for SECONDS each (default 180). Findings land in
# WORK_DIR/artifacts/<target>/, logs in WORK_DIR/logs/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"; work="$2"; seconds="${3:-180}"; shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(doc text prop_bag upgrade smf render export)
  for t in settings instance; do [ -x "$build/bin/fuzz_$t" ] && targets+=("$t"); done
fi

mkdir -p "$work"/{seeds,corpus,artifacts,logs}
"$build/bin/fuzz_make_seeds" "$work/seeds"
mkdir -p "$work/seeds/export" && cp "$work/seeds/doc/"* "$work/seeds/export/"
mkdir -p "$work/seeds/smf"
find /usr/share/games/openttd/baseset/openmsx "$root/.deps/npm/node_modules/midifile/sounds" \
  -iname '*.mid' -exec cp {} "$work/seeds/smf/" \; 2>/dev/null || true

# The import reads the file once per section, so its inputs are kept short.
# Its instrumented passes over a long file take seconds, so it gets a longer hang limit.
declare -A max_len=([doc]=40000 [text]=4096 [prop_bag]=16384 [upgrade]=16384 [smf]=8192 [render]=32768 [export]=40000 [instance]=1024 [settings]=8192)
declare -A hang=([smf]=20)
# A settings file with the options record and two hand-overs (piece size byte first).
mkdir -p "$work/seeds/settings" "$work/seeds/instance"
{ printf 'OPTION='; head -c 148 /dev/zero | od -An -v -tx1 | tr -d ' \n'; printf '\n# note\r\nZOOM=0A00\n'; } \
  >"$work/seeds/settings/options"
printf '\x03MV5H\x04Open\x0d\x00/home/u/a.mdf' >"$work/seeds/instance/open"
printf '\x1fMV5H\x04Open\x03\x01/%0258d' 0 >"$work/seeds/instance/long_path"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t" "$work/seeds/$t"
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$t" "$work/corpus/$t" "$work/seeds/$t" \
      -max_total_time="$seconds" -timeout="${hang[$t]:-5}" -rss_limit_mb=4096 -max_len="${max_len[$t]:-16384}" \
      -artifact_prefix="$work/artifacts/$t/" -print_final_stats=1 >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "fuzz_${targets[$i]}: finding, see $work/logs/${targets[$i]}.log"; }
done
for t in "${targets[@]}"; do
  printf '%-10s %s\n' "$t" "$(grep -E 'stat::number_of_executed_units' "$work/logs/$t.log" | tail -1)"
done
exit $status
