#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox on a slow 386: the intro (VORNFPS.EXE, built with the
# benchmarks) runs at a fixed number of cycles a millisecond until Escape, and counts the
# frames it shows against the emulated timer's ticks once the water has settled. The host's
# clock only decides when Escape is pressed.
#
#   dos_bench.sh VORNFPS.EXE [CYCLES] [SECONDS]    defaults: 15000 cycles, 15 seconds
PROGRAM=$1
CYCLES=${2:-15000}
RUN_SECONDS=${3:-15}
. "$(dirname "$0")/../tests/cli/common.sh"

for tool in dosbox Xvfb xdotool timeout; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make bench installs it)"; exit 1; }
done

mkdir -p "$WORK/c"
cp "$PROGRAM" "$WORK/c/"
NAME=$(basename "$PROGRAM")
dosbox_config "$WORK/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[cpu]
core=normal
cputype=386
cycles=fixed $CYCLES
CONF
printf '@echo off\r\n%s > OUT.TXT\r\nexit\r\n' "${NAME%.*}" >"$WORK/c/RUN.BAT"

start_xvfb
dosbox=""
trap 'kill $dosbox $XVFB 2>/dev/null; wait $dosbox $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
SDL_VIDEODRIVER=x11 timeout $((RUN_SECONDS + 120)) dosbox -conf "$WORK/dosbox.conf" \
    -c "mount c $WORK/c" -c "c:" -c "RUN.BAT" >"$WORK/dosbox.log" 2>&1 &
dosbox=$!
WID=$(find_window "DOSBox" 300)
[ -n "$WID" ] || { echo "DOSBox opened no window"; exit 1; }
sleep "$RUN_SECONDS"
# Escape, again now and then in case DOSBox was not reading its keyboard yet.
for _ in $(seq 30); do
    kill -0 "$dosbox" 2>/dev/null || break
    xdotool key --window "$WID" Escape 2>/dev/null
    sleep 1
done
wait "$dosbox"

read -r _ frames _ ticks < <(grep -a '^frames ' "$WORK/c/OUT.TXT" 2>/dev/null | tr -d '\r')
if [ -z "${ticks:-}" ] || [ "$ticks" -eq 0 ]; then
    echo "DOS: no frame rate measured (the water had not settled before Escape?)"
    exit 1
fi
# The timer ticks 1,193,182 / 65,536 times a second.
awk -v f="$frames" -v t="$ticks" -v c="$CYCLES" 'BEGIN {
    printf "DOS in DOSBox, cycles=fixed %d, water settled: %.1f frames a second (%d frames in %d timer ticks)\n",
        c, f * 1193182 / 65536 / t, f, t }'
