#!/usr/bin/env bash
# The Windows program's window under Wine on a virtual X display: full screen, the picture
# is the recorded frame in exact blocks at --scaling integer; Escape ends the intro on the
# text screen with the credit message, which a key ends; Alt+Enter switches to a window and
# back; F12 saves the frame; the frames keep to the intro's clock. Started as from the desktop
# (no console, no standard streams), it ends on the same text screen, with the program's own
# lines after the credit message; why it could not start is shown in a message box.
#
# Wine on a virtual display draws Direct3D and OpenGL on the processor, at more than a core:
# without them, as on a Windows machine without a graphics driver, the program draws into the
# window's own pixels, only the rows that changed, as it does on Linux without a graphics card.
. "$(dirname "$0")/common.sh" "$@"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done
export WINEDLLOVERRIDES="d3d9,d3d11,opengl32="

start_xvfb 1024x768

geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ { print $2 }'; }

# Whether window_match finds the screenshot to be a frame of the water at rest (it settles in
# frame 184), scaled as asked.
settled_frame() { # window_match's arguments
    local found
    found=$("$MATCH" "$@") || return 1
    [ "${found##*frame }" -ge 185 ]
}

# Full screen, integer scaling: 3 x 3 blocks, 960 x 600 in the middle of 1024 x 768; drawn into
# the window's own pixels, and by SDL's renderer through a texture. The screen is taken once
# the water has settled.
for way in "own pixels:" "SDL's renderer:software"; do
    name=${way%%:*}
    SDL_RENDER_DRIVER=${way#*:} start_window --scaling integer --frames 400 --no-text-screen --rgb "$WORK/frames.rgb"
    check "$name: the window opens full screen" equals "$(geometry "$WID")" 1024x768
    sleep 2
    import -window root "$WORK/screen.png"
    finish_run
    check "$name: --frames 400 ends with code 0 and the credit message" \
        equals "$CODE:$OUT:$ERR" "0:$CREDIT:"
    check "$name: the settled picture is its frame in exact 3 x 3 blocks, centred on black" \
        settled_frame integer "$WORK/screen.png" "$WORK/frames.rgb" 32 84 960 600
done

# Alt+Enter: a window, then full screen again; Escape ends the intro on the text screen of
# mode 03h, drawn from the bytes the intro wrote to standard output; a key ends it.
start_window
xdotool key --window "$WID" alt+Return
for _ in $(seq 30); do [ "$(geometry "$WID")" != 1024x768 ] && break; sleep 0.1; done
windowed=$(geometry "$WID")
xdotool key --window "$WID" alt+Return
for _ in $(seq 30); do [ "$(geometry "$WID")" == 1024x768 ] && break; sleep 0.1; done
check "Alt+Enter: a window ($windowed), and full screen again" \
    bash -c '[ "$0" != 1024x768 ] && [ -n "$0" ] && [ "$1" == 1024x768 ]' "$windowed" "$(geometry "$WID")"
press_escape "$WID"
sleep 1
import -window root "$WORK/text.png"
check "after Escape: the credit message on the text screen, scaled to 4:3" \
    "$TEXT_MATCH" sharp "$WORK/text.png" "$WORK/out"
press_key "$WID" space
finish_run
check "a key on the text screen: code 0, the credit message, nothing else" \
    equals "$CODE:$OUT:$ERR" "0:$CREDIT:"
check "the window is gone" bash -c '! xdotool search --name "VorN QuELtA BBS" >/dev/null 2>&1'

# F12 saves the frame on screen in the current directory.
mkdir "$WORK/shots"
cd "$WORK/shots" || exit 1
start_window --window --no-text-screen
cd - >/dev/null || exit 1
xdotool key --window "$WID" F12
for _ in $(seq 50); do [ -s "$WORK/shots/vorn-intro-001.png" ] && break; sleep 0.1; done
press_escape "$WID"
finish_run
check "F12: code 0, the PNG named on standard error" \
    equals "$CODE:$ERR" "0:vorn-intro: saved vorn-intro-001.png"
check "F12: a 320 x 200 PNG, and nothing else" \
    equals "$("$PROBE" "$WORK/shots/vorn-intro-001.png" | head -n 1):$(ls -A "$WORK/shots")" \
    "size 320x200:vorn-intro-001.png"

# The clock: 10 s of the window show 700 to 702 frames (70.086 a second), never more; a loaded
# machine may make it miss some, Wine's more than the native build. The count starts after
# 100 frames.
mkfifo "$WORK/frames.fifo"
{
    head -c 6400000 >/dev/null
    timeout 10 cat >"$WORK/ten.raw"
    touch "$WORK/counted"
    cat >/dev/null
} <"$WORK/frames.fifo" &
"$PROGRAM" --no-text-screen --raw - >"$WORK/frames.fifo" 2>"$WORK/err" </dev/null &
PID=$!
WID=$(find_window "VorN QuELtA BBS" 100)
for _ in $(seq 200); do [ -e "$WORK/counted" ] && break; sleep 0.1; done
WID=$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)
press_escape "$WID"
finish_run
frames=$(($(stat -c %s "$WORK/ten.raw") / 64000))
check "10 s show at most 702 frames and not far fewer than 700 ($frames)" \
    test "$frames" -le 702 -a "$frames" -ge 560

# Started as from the desktop: no console and no standard streams. The intro ends on the text
# screen all the same, which shows the credit message, then the program's own lines (here the
# screenshot that F12 saved, in the program's folder, where a desktop start runs it), until a
# key: no message box holds the program after it.
mkdir "$WORK/desktop"
cp "$EXE" "$WORK/desktop/vorn-intro.exe"
wine start /wait /unix "$WORK/desktop/vorn-intro.exe" >/dev/null 2>&1 </dev/null &
PID=$!
WID=$(find_window "VorN QuELtA BBS" 100)
sleep 1
WID=$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)
xdotool key --window "$WID" F12
for _ in $(seq 50); do [ -s "$WORK/desktop/vorn-intro-001.png" ] && break; sleep 0.1; done
press_escape "$WID"
sleep 1
import -window root "$WORK/text.png"
printf '%s\r\nvorn-intro: saved vorn-intro-001.png\r\n' "$CREDIT" >"$WORK/desktop.txt"
check "from the desktop: the text screen, the credit message and the line F12 left" \
    "$TEXT_MATCH" sharp "$WORK/text.png" "$WORK/desktop.txt"
press_key "$WID" space
finish_run
check "from the desktop: a key on the text screen ends it with code 0" equals "$CODE" 0

# Why it could not start is shown in a message box, which holds the program until OK.
desktop_start() { # ARGS...
    rm -f "$WORK/box.png"
    wine start /wait /unix "$EXE" "$@" >/dev/null 2>&1 </dev/null &
    PID=$!
    local box=
    for _ in $(seq 100); do
        box=$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)
        [ -n "$box" ] && [ "$(geometry "$box")" != 1024x768 ] && break
        box=
        sleep 0.1
    done
    # (A box just shown may not take keys yet.)
    sleep 0.5
    [ -n "$box" ] && import -window "$box" "$WORK/box.png"
    xdotool key --window "$box" Return 2>/dev/null
    finish_run
}
desktop_start --headless --raw 'Z:\missing\frames.raw'
check "from the desktop, an output that cannot be written: a message box, code 5" \
    equals "$([ -s "$WORK/box.png" ] && echo box):$CODE" "box:5"

finish
