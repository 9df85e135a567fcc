#!/usr/bin/env bash
# The built program in a real window on a virtual X display: it shows the picture, takes
# Escape from the keyboard and ends with the credit message; closing the window does the same.
PROGRAM=$1
CLOSE_WINDOW=$2
. "$(dirname "$0")/common.sh"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done

start_xvfb

start_window
check "full-screen window opens" test -n "$WID"
geometry=$(xdotool getwindowgeometry "$WID" 2>/dev/null | grep Geometry | awk '{print $2}')
check "it covers the screen" equals "$geometry" "1024x768"
import -window root "$WORK/screen.png"
cp "$WORK/screen.png" "${SCREENSHOT_DIR:-$WORK}/window.png" 2>/dev/null
# 4:3 fills 1024 x 768 exactly, with crisp pixels: the screen holds the five scene colours
# (palette entries 1, 2, 3, 4 and 6) and nothing else.
colours=$(convert "$WORK/screen.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
check "the screen shows the scene's five colours only" equals "$colours" "#002D51 #244569 #395582 #5D6DA6 #FFFFFF "
xdotool key --window "$WID" Escape
finish_run
check "Escape ends it with code 0" equals "$CODE" 0
check "Escape ends it with the credit message" equals "$OUT" "$CREDIT"
check "the window is gone" bash -c '! xdotool search --name "VorN QuELtA BBS" >/dev/null 2>&1'

start_window --window
check "--window opens a window" test -n "$WID"
"$CLOSE_WINDOW" "$WID"
finish_run
check "closing the window ends it like Escape" equals "$CODE:$OUT:$ERR" "0:$CREDIT:"

finish
