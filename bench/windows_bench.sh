#!/usr/bin/env bash
# The Windows program under Wine beside the native one, in the same run: the share of one
# processor core that each uses with the water settled in a 960 x 720 window on a virtual X
# display of 1280 x 960 (the program, the X server and, for Wine, its server: Wine's own cost
# is counted), their ratio, and the frames a second each shows (the intro's clock: 70.086).
#
#   windows_bench.sh VORN-INTRO VORN-INTRO.EXE WINE.SH WINE-PREFIX [SECONDS]
#
# The Windows program is measured three ways: as it starts (SDL's Direct3D renderer, which
# Wine draws on the processor here), without Direct3D and OpenGL (as on a machine without a
# graphics driver: it draws into the window's own pixels), and with SDL's software renderer.
# Each is measured for SECONDS (default 8) once the water has settled. It only prints: the
# machine may be busy with other work, so no figure fails it.
set -u
PROGRAM=$(realpath "$1")
EXE=$(realpath "$2")
WINE_SH=$(realpath "$3")
WINE_PREFIX=$(realpath -m "$4")
PERIOD=${5:-8}

for tool in Xvfb xdotool wine; do
    command -v "$tool" >/dev/null || { echo "Windows bench: $tool is missing, skipped"; exit 0; }
done

. "$(dirname "$0")/../tests/cli/common.sh"
RUNNING=""
start_xvfb 1280x960
trap 'kill $RUNNING $XVFB 2>/dev/null; wait $RUNNING $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all

TICKS_PER_SECOND=$(getconf CLK_TCK)
# The water has settled after frame 184; the count starts after frame 210, three seconds in.
SETTLED_FRAMES=210

# The Wine server of the prefix: it works in a folder named for the prefix's device and inode.
wine_server() {
    local folder pid
    folder=$(stat -c '%d %i' "$WINE_PREFIX" | awk '{ printf "server-%x-%x", $1, $2 }')
    for pid in $(pgrep -x wineserver); do
        [[ $(readlink "/proc/$pid/cwd") == */$folder ]] && echo "$pid"
    done
}

# run NAME COMMAND...: runs the intro in a window with its frames counted through a FIFO;
# prints NAME, the share of one core over PERIOD once the water has settled, and the frames a
# second shown meanwhile.
run_intro() {
    local name=$1 start_ticks end_ticks start_time end_time frames
    shift
    rm -f "$WORK/frames" "$WORK/counted" "$WORK/counted.raw"
    mkfifo "$WORK/frames"
    {
        head -c $((SETTLED_FRAMES * 64000)) >/dev/null
        touch "$WORK/settled"
        timeout "$PERIOD" cat >"$WORK/counted.raw"
        touch "$WORK/counted"
        cat >/dev/null
    } <"$WORK/frames" &
    "$@" --window --no-text-screen --raw - >"$WORK/frames" 2>/dev/null </dev/null &
    RUNNING=$!
    rm -f "$WORK/settled"
    for _ in $(seq 300); do [ -e "$WORK/settled" ] && break; sleep 0.1; done
    local others
    others="$XVFB $(wine_server)"
    start_ticks=$(ticks "$RUNNING" $others)
    start_time=$(date +%s%N)
    for _ in $(seq $((PERIOD * 10 + 50))); do [ -e "$WORK/counted" ] && break; sleep 0.1; done
    end_ticks=$(ticks "$RUNNING" $others)
    end_time=$(date +%s%N)
    press_escape "$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)"
    wait "$RUNNING" 2>/dev/null
    RUNNING=""
    frames=$(($(stat -c %s "$WORK/counted.raw" 2>/dev/null || echo 0) / 64000))
    awk -v name="$name" -v t=$((end_ticks - start_ticks)) -v hz="$TICKS_PER_SECOND" \
        -v ns=$((end_time - start_time)) -v f="$frames" -v p="$PERIOD" \
        'BEGIN { printf "%s %.2f %.2f\n", name, 100 * t / hz / (ns / 1e9), f / p }'
}

# The Wine server stays up for the runs, so that each starts at once.
wineserver -p 2>/dev/null
native=$(run_intro native "$PROGRAM")
direct3d=$(run_intro direct3d "$WINE_SH" "$WINE_PREFIX" "$EXE")
own=$(WINEDLLOVERRIDES="d3d9,d3d11,opengl32=" run_intro own "$WINE_SH" "$WINE_PREFIX" "$EXE")
software=$(SDL_RENDER_DRIVER=software run_intro software "$WINE_SH" "$WINE_PREFIX" "$EXE")
wineserver -k 2>/dev/null

echo "Windows bench: a 960x720 window on Xvfb 1280x960, the water settled, over $PERIOD s"
echo "  (share of one core: the program, the X server and Wine's server; frames a second)"
printf '%s\n%s\n%s\n%s\n' "$native" "$direct3d" "$own" "$software" |
    awk 'NR == 1 { base = $2 }
         { label["native"] = "native vorn-intro"
           label["direct3d"] = "vorn-intro.exe under Wine, Direct3D"
           label["own"] = "the same, its own pixels (no Direct3D)"
           label["software"] = "the same, SDL software renderer"
           ratio = base > 0 ? sprintf("%.1f x native", $2 / base) : "-"
           printf "  %-40s %6.2f%%  %5.1f frames/s  %s\n", label[$1], $2, $3, ratio }'
