#!/usr/bin/env bash
# The built program with --terminal in real terminals on a virtual X display: xterm as a
# VT340 with 256 colour registers, mlterm and Konsole, which show sixel graphics, and stock
# xterm, which shows character cells. A screenshot of the settled picture, taken while the
# program is held still, shows a frame the intro recorded, within two levels per channel
# (terminals round the colours' percentages); Escape ends it with the credit message and the
# picture is gone from the screen.
PROGRAM=$(realpath "$1")
MATCH=$2
. "$(dirname "$0")/common.sh"

for tool in Xvfb xdotool import xterm mlterm konsole; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done
start_xvfb

# Runs the intro in a terminal, TITLE then the terminal's command without -e, and waits
# until the water has settled; sets TERMINAL (its process), WID (its window) and PID (the
# program's). OPTIONS are the program's besides --terminal.
start_in_terminal() {
    local title=$1
    shift
    rm -f "$WORK/frames.raw" "$WORK/code" "$WORK/pid" "$WORK/out" "$WORK/err"
    "$@" -e sh -c '"$1" --terminal $2 --raw "$0/frames.raw" >"$0/out" 2>"$0/err" &
                   echo $! >"$0/pid"; wait $!; echo $? >"$0/code"; sleep 60' "$WORK" "$PROGRAM" \
        "${OPTIONS:-}" >/dev/null 2>&1 &
    TERMINAL=$!
    WID=$(find_window "$title" 150)
    for _ in $(seq 100); do [ -s "$WORK/pid" ] && break; sleep 0.1; done
    PID=$(cat "$WORK/pid" 2>/dev/null)
    # The water stops rising at frame 175; 300 frames is four seconds and more. Until the
    # program ends the recording has no name: it is the largest file the program has open.
    for _ in $(seq 600); do
        recorded=$(stat -L -c '%F %s' /proc/"$PID"/fd/* 2>/dev/null |
            sed -n 's/^regular file //p' | sort -n | tail -n 1)
        [ "${recorded:-0}" -ge $((300 * 64000)) ] && break
        sleep 0.1
    done
}

# Three screenshots, each with the program stopped and the terminal given a second to
# draw what it was sent (a stop can fall in the middle of writing a picture).
shoot_settled() {
    for shot in 1 2 3; do
        kill -STOP "$PID"
        sleep 1
        import -window "$WID" "$WORK/shot$shot.png"
        kill -CONT "$PID"
        sleep 0.3
    done
}

# Whether one of the screenshots shows a frame of the finished recording within two levels;
# sets SHOT to what was found.
settled_shot_matches() { # what screen_match looks for: SCALE, or cells COLUMNSxROWS CELLxSIZE
    for shot in 1 2 3; do
        SHOT=$("$MATCH" "$WORK/shot$shot.png" "$WORK/frames.raw" "$@" 2>&1)
        [[ $SHOT == *"difference "[012] ]] && return 0
    done
    printf '  %s\n' "$SHOT" >&2
    return 1
}

end_with_escape() {
    xdotool windowfocus --sync "$WID" 2>/dev/null
    xdotool key Escape
    for _ in $(seq 200); do [ -s "$WORK/code" ] && break; sleep 0.1; done
    CODE=$(cat "$WORK/code" 2>/dev/null)
    OUT=$(cat "$WORK/out"; printf x)
    OUT=${OUT%x}
}

# Konsole keeps its settings and runtime files in the test's own folders, and shows its
# screen black, without a scroll bar (its toolbar above the screen is left out of the match).
mkdir -p "$WORK/xdg/config" "$WORK/xdg/data" "$WORK/xdg/runtime"
chmod 700 "$WORK/xdg/runtime"
konsole() {
    XDG_CONFIG_HOME=$WORK/xdg/config XDG_DATA_HOME=$WORK/xdg/data \
        XDG_RUNTIME_DIR=$WORK/xdg/runtime command konsole --nofork --hide-menubar --hide-tabbar \
        -p LocalTabTitleFormat=vorn-konsole -p ColorScheme=WhiteOnBlack -p ScrollBarPosition=2 \
        -p TerminalColumns=90 -p TerminalRows=36 "$@"
}

for terminal in xterm mlterm konsole konsole-cells xterm-stock; do
    OPTIONS=
    case $terminal in
    xterm)
        start_in_terminal vorn-xterm xterm -T vorn-xterm -ti vt340 \
            -xrm 'XTerm*numColorRegisters: 256' -fn 10x20 -geometry 90x36+0+0 -bg black -fg white
        picture=(2) what="sixel graphics at scale 2"
        ;;
    mlterm)
        start_in_terminal vorn-mlterm mlterm -T vorn-mlterm -w 16 -O none -g 90x30+0+0 \
            -b black -f white
        picture=(2) what="sixel graphics at scale 2"
        ;;
    konsole)
        start_in_terminal vorn-konsole konsole
        picture=(2) what="sixel graphics at scale 2"
        ;;
    konsole-cells)
        # Konsole tells its palette's colours but keeps them when they are set: the cells
        # are drawn in 24-bit colour (its cells are 8 x 18 pixels, 90 x 33 of them hold the
        # picture).
        OPTIONS=--cells start_in_terminal vorn-konsole-cells konsole \
            -p LocalTabTitleFormat=vorn-konsole-cells
        picture=(cells 90x33 8x18) what="character cells"
        ;;
    xterm-stock)
        # As xterm starts, a VT420 without sixel graphics, in UTF-8 with a font that has the
        # half blocks.
        start_in_terminal vorn-stock xterm -T vorn-stock -u8 \
            -fn -misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1 \
            -geometry 80x25+0+0 -bg black -fg white
        picture=(cells 80x25 10x20) what="character cells"
        ;;
    esac
    check "$terminal: the window opens and the intro runs" test -n "$WID" -a -n "$PID"
    shoot_settled
    end_with_escape
    check "$terminal: Escape ends it with code 0" equals "$CODE" 0
    check "$terminal: the credit message on standard output" equals "$OUT" "$CREDIT"
    check "$terminal: nothing on standard error" equals "$(cat "$WORK/err")" ""
    check "$terminal: the settled picture in $what is a recorded frame within two levels" \
        settled_shot_matches "${picture[@]}"
    cp "$WORK/shot1.png" "${SCREENSHOT_DIR:-$WORK}/terminal-$terminal.png" 2>/dev/null
    frame=$(printf '%s\n' "$SHOT" | sed -n 's/^frame \([0-9]*\) .*/\1/p')
    check "$terminal: a frame after the water settled" test "${frame:-0}" -gt 175
    import -window "$WID" "$WORK/after.png"
    check "$terminal: the picture is gone from the screen" \
        bash -c '! "$1" "$2" "$3" "${@:4}" >/dev/null' _ "$MATCH" "$WORK/after.png" \
        "$WORK/frames.raw" "${picture[@]}"
    kill "$TERMINAL" 2>/dev/null
    wait "$TERMINAL" 2>/dev/null
done

finish
