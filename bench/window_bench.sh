#!/usr/bin/env bash
# What showing the intro costs, beside DOSBox showing the DOS build of it: the share of one
# processor core that the program and the X server use together, on a virtual X display of
# 1280 x 960, measured from their user and system times in /proc.
#
#   window_bench.sh VORN-INTRO VORN.EXE [SECONDS]
#
# It runs the intro in a 960 x 720 window, the same window while it is hidden, the intro full
# screen (1280 x 960), and DOSBox showing VORN.EXE in a 960 x 720 window (surface output, the
# normal3x scaler with aspect correction, 15,000 cycles fixed), each for SECONDS (default 8)
# once its window is up, and prints the figures and their ratios to DOSBox's. It only prints:
# the machine may be busy with other work, so no figure fails it.
set -u
PROGRAM=$(realpath "$1")
DOS_PROGRAM=$(realpath "$2")
PERIOD=${3:-8}

for tool in Xvfb xdotool dosbox; do
    command -v "$tool" >/dev/null || { echo "window bench: $tool is missing, skipped"; exit 0; }
done

. "$(dirname "$0")/../tests/cli/common.sh"
RUNNING=""
start_xvfb 1280x960
trap 'kill $RUNNING $XVFB 2>/dev/null; wait $RUNNING $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM

TICKS_PER_SECOND=$(getconf CLK_TCK)

nanoseconds() { date +%s%N; }

wait_for_window() { # NAME: waits up to 30 s for a visible window of that name; prints its id
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

# measure PID: the share of one core (percent, two decimals) that PID and the X server use
# over PERIOD seconds.
measure() {
    local start_ticks start_time end_ticks end_time
    start_ticks=$(ticks "$1" "$XVFB")
    start_time=$(nanoseconds)
    sleep "$PERIOD"
    end_ticks=$(ticks "$1" "$XVFB")
    end_time=$(nanoseconds)
    awk -v t=$((end_ticks - start_ticks)) -v hz="$TICKS_PER_SECOND" \
        -v ns=$((end_time - start_time)) 'BEGIN { printf "%.2f", 100 * t / hz / (ns / 1e9) }'
}

stop() { # ends the program being measured
    kill "$RUNNING" 2>/dev/null
    wait "$RUNNING" 2>/dev/null
    RUNNING=""
}

# intro NAME ARGS...: runs the intro with ARGS and prints its figure after the window is up a
# second (the start-up is not counted). With NAME "hidden" the window is unmapped first.
intro() {
    local name=$1 id
    shift
    "$PROGRAM" "$@" >/dev/null 2>"$WORK/intro.log" </dev/null &
    RUNNING=$!
    id=$(wait_for_window "VorN QuELtA BBS")
    [ -n "$id" ] || { stop; echo "-"; return; }
    sleep 1
    id=$(wait_for_window "VorN QuELtA BBS")
    [ "$name" = hidden ] && xdotool windowunmap "$id" && sleep 0.5
    measure "$RUNNING"
    stop
}

dosbox_figure() {
    mkdir -p "$WORK/c"
    cp "$DOS_PROGRAM" "$WORK/c/VORN.EXE"
    dosbox_config "$WORK/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
windowresolution=960x720
[render]
scaler=normal3x
aspect=true
frameskip=0
[cpu]
core=auto
cycles=fixed 15000
CONF
    SDL_VIDEODRIVER=x11 dosbox -conf "$WORK/dosbox.conf" -c "mount c $WORK/c" -c "c:" \
        -c "VORN.EXE" >"$WORK/dosbox.log" 2>&1 &
    RUNNING=$!
    [ -n "$(wait_for_window DOSBox)" ] || { stop; echo "-"; return; }
    # DOSBox starts the program at once; give it a second to reach the picture.
    sleep 1
    measure "$RUNNING"
    stop
}

ratio() { # A B: A / B, or "-" when either is missing
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'
}

echo "Window bench: share of one core, program plus X server, over $PERIOD s (Xvfb 1280x960)"
window=$(intro window --window)
printf '  %-36s %6s%%\n' "vorn-intro, 960x720 window" "$window"
hidden=$(intro hidden --window)
printf '  %-36s %6s%%\n' "vorn-intro, the same window hidden" "$hidden"
full=$(intro full)
printf '  %-36s %6s%%\n' "vorn-intro, full screen 1280x960" "$full"
dosbox=$(dosbox_figure)
printf '  %-36s %6s%%\n' "DOSBox, VORN.EXE, 960x720 window" "$dosbox"
echo "  window / DOSBox:      $(ratio "$window" "$dosbox") (goal: at most 0.50)"
echo "  full screen / DOSBox: $(ratio "$full" "$dosbox") (goal: at most 0.67)"
