#!/usr/bin/env bash
# The intro in a real terminal: xterm as a VT340 with 256 colour registers and 10 x 20 pixel
# cells, at --scale 2, on a virtual X display. Once the water has settled it measures for
# ten seconds the frames drawn a second, the processor time of xterm and the program
# together, and the bytes a frame costs; then the time from Escape reaching the program to
# its end. It prints them beside their targets and never fails.
# Usage: bench/terminal_bench.sh [BUILD]   (the build directory, configured with VORN_BENCH)
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tests/cli/common.sh"

echo
echo "Terminal: xterm -ti vt340, 10 x 20 cells, --terminal --scale 2"
for tool in Xvfb xdotool xterm; do
    command -v "$tool" >/dev/null || { echo "  skipped: $tool is missing"; exit 0; }
done
cmake --build "$BUILD" --target vorn-intro terminal_tap -j 2 >/dev/null ||
    { echo "  skipped: the program or the tap does not build"; exit 0; }
start_xvfb

xterm -T vorn-bench -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -fn 10x20 \
    -geometry 90x36+0+0 -bg black -fg white \
    -e "$BUILD/bench/terminal_tap" "$WORK/report" 4 10 -- "$BUILD/vorn-intro" --terminal --scale 2 \
    >/dev/null 2>&1 &
XTERM=$!
WID=$(find_window vorn-bench 150)
for _ in $(seq 600); do grep -q '^measured' "$WORK/report" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
xdotool windowfocus --sync "$WID" 2>/dev/null
xdotool key Escape
for _ in $(seq 200); do grep -q '^exit' "$WORK/report" 2>/dev/null && break; sleep 0.1; done
kill "$XTERM" 2>/dev/null
wait "$XTERM" 2>/dev/null

value() { sed -n "s/^$1 //p" "$WORK/report" 2>/dev/null; }
if [ -z "$(value 'measured seconds')" ]; then
    echo "  no measurement: the intro did not draw in xterm"
    exit 0
fi
awk -v seconds="$(value 'measured seconds')" -v pictures="$(value 'measured pictures')" \
    -v bytes="$(value 'measured bytes')" -v cpu="$(value 'measured cpu')" \
    -v escape="$(value 'escape seconds')" 'BEGIN {
    printf "  frames a second, settled     %8.1f      (target: at least 65)\n", pictures / seconds
    printf "  xterm + program, one core    %8.1f %%    (target: under 25 %%)\n", 100 * cpu / seconds
    printf "  bytes a settled frame        %8.0f      (target: at most 6 KB, 6144)\n", bytes / pictures
    if (escape == "")
        printf "  Escape to exit               not measured\n"
    else
        printf "  Escape to exit               %8.3f s    (target: under 0.2 s)\n", escape
}'
exit 0
