#!/usr/bin/env bash
# The built program in a real window on a virtual X display: it shows the picture, takes
# Escape from the keyboard and ends on the text screen with the credit message, which a key,
# a click or the close button ends; closing the window during the intro ends it at once.
# F12 saves the frame or the text screen on screen. The picture in the window is the
# recorded frame, and the text screen the one drawn from the console's bytes, scaled as
# --scaling says; the frames keep to the intro's clock, seen or not.
PROGRAM=$(realpath "$1")
CLOSE_WINDOW=$2
PROBE=$3
MATCH=$4
TEXT_MATCH=$5
. "$(dirname "$0")/common.sh"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done

start_xvfb

start_window --scaling nearest
check "full-screen window opens" test -n "$WID"
geometry=$(xdotool getwindowgeometry "$WID" 2>/dev/null | grep Geometry | awk '{print $2}')
check "it covers the screen" equals "$geometry" "1024x768"
import -window root "$WORK/screen.png"
cp "$WORK/screen.png" "${SCREENSHOT_DIR:-$WORK}/window.png" 2>/dev/null
# 4:3 fills 1024 x 768 exactly, with nearest scaling's crisp pixels: the screen holds the five
# scene colours (palette entries 1, 2, 3, 4 and 6) and nothing else.
colours=$(convert "$WORK/screen.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
check "the screen shows the scene's five colours only" equals "$colours" "#002D51 #244569 #395582 #5D6DA6 #FFFFFF "
# Escape: the window stays and shows the text screen of mode 03h, drawn from the bytes the
# intro wrote to standard output, which has them already; a key then ends the program.
press_escape "$WID"
sleep 0.5
import -window root "$WORK/text.png"
check "after Escape the window stays" kill -0 "$PID"
check "after Escape: the credit message on standard output already" equals "$(cat "$WORK/out")" "$CREDIT"
check "after Escape: the screen is the text screen of those bytes, scaled to 4:3" \
    "$TEXT_MATCH" nearest "$WORK/text.png" "$WORK/out"
press_key "$WID" space
finish_run
check "a key on the text screen ends it with code 0 and the credit message alone" \
    equals "$CODE:$OUT:$ERR" "0:$CREDIT:"
check "the window is gone" bash -c '! xdotool search --name "VorN QuELtA BBS" >/dev/null 2>&1'

# Without a coprocessor the intro never opens its screen: a window opens for the text screen
# with the complaint in front of the credit lines, and a click ends it with code 1. Drawn here
# the graphics card's way (SDL's OpenGL renderer, a texture), in exact blocks.
SDL_RENDER_DRIVER=opengl start_window --window --no-fpu --scaling integer
import -window "$WID" "$WORK/text.png"
check "--no-fpu: a window shows the complaint and the credit message" \
    "$TEXT_MATCH" integer "$WORK/text.png" "$WORK/out"
xdotool mousemove --window "$WID" 100 100 click 1 2>/dev/null
finish_run
check "--no-fpu: a click ends it with code 1, the bytes as without a window" \
    equals "$CODE:$OUT:$ERR" "1:FPU not found...$CREDIT:"

start_window --window
check "--window opens a window" test -n "$WID"
"$CLOSE_WINDOW" "$WID"
finish_run
check "closing the window ends the intro and the window at once" equals "$CODE:$OUT:$ERR" "0:$CREDIT:"

start_window --window --no-text-screen
press_escape "$WID"
finish_run
check "--no-text-screen: Escape closes the window at once" equals "$CODE:$OUT:$ERR" "0:$CREDIT:"

# The text screen in a window resized (4:3 in 1000 x 700, centred again) and made full screen
# (Alt+Enter); F12 saves it as a PNG of 720 x 400; the close button ends it.
mkdir "$WORK/text"
cd "$WORK/text" || exit 1
start_window --window
cd - >/dev/null || exit 1
press_escape "$WID"
sleep 0.5
import -window "$WID" "$WORK/text.png"
check "sharp scaling: the text screen fills the window at 4:3" \
    "$TEXT_MATCH" sharp "$WORK/text.png" "$WORK/out"
xdotool windowmove "$WID" 0 0 windowsize "$WID" 1000 700
sleep 0.5
import -window "$WID" "$WORK/text.png"
check "resized to 1000 x 700: the text screen at 4:3, centred again" bash -c \
    '[ "$(identify -format %wx%h "$1")" = 1000x700 ] && "$0" sharp "$1" "$2"' \
    "$TEXT_MATCH" "$WORK/text.png" "$WORK/out"
xdotool key --window "$WID" F12
for _ in $(seq 50); do [ -s "$WORK/text/vorn-intro-001.png" ] && break; sleep 0.1; done
check "F12 on the text screen: the text screen as a 720 x 400 PNG" \
    equals "$("$PROBE" "$WORK/text/vorn-intro-001.png" | head -n 1):$("$TEXT_MATCH" integer "$WORK/text/vorn-intro-001.png" "$WORK/out" >/dev/null && echo same)" \
    "size 720x400:same"
xdotool key --window "$WID" alt+Return
sleep 0.5
import -window root "$WORK/text.png"
check "Alt+Enter on the text screen: full screen, the text screen at 4:3" \
    "$TEXT_MATCH" sharp "$WORK/text.png" "$WORK/out"
check "the text screen stays through all that" kill -0 "$PID"
"$CLOSE_WINDOW" "$WID"
finish_run
check "the close button ends the text screen: code 0, the credit message, the PNG named" \
    equals "$CODE:$OUT:$ERR" "0:$CREDIT:vorn-intro: saved vorn-intro-001.png"

# F12, twice, in a directory that already holds the first name and a dangling link as the
# second: two new files, each named on standard error; the link is skipped, not followed.
mkdir "$WORK/shots"
echo old >"$WORK/shots/vorn-intro-001.png"
ln -s ../victim.png "$WORK/shots/vorn-intro-002.png"
cd "$WORK/shots" || exit 1
start_window --window --no-text-screen
cd - >/dev/null || exit 1
for shot in 003 004; do
    xdotool key --window "$WID" F12
    for _ in $(seq 50); do [ -s "$WORK/shots/vorn-intro-$shot.png" ] && break; sleep 0.1; done
done
press_escape "$WID"
finish_run
check "F12 twice: two new PNGs, the old file untouched" \
    equals "$(ls "$WORK/shots" | tr '\n' ' ')$(cat "$WORK/shots/vorn-intro-001.png")" \
    "vorn-intro-001.png vorn-intro-002.png vorn-intro-003.png vorn-intro-004.png old"
check "F12 twice: the dangling link is left as it was" \
    equals "$(stat -c %F "$WORK/shots/vorn-intro-002.png"):$(ls "$WORK" | grep -c victim)" "symbolic link:0"
check "F12 twice: their names on standard error" \
    equals "$ERR" $'vorn-intro: saved vorn-intro-003.png\nvorn-intro: saved vorn-intro-004.png'
shot=$("$PROBE" "$WORK/shots/vorn-intro-003.png")
check "F12: the frame at 320 x 200" equals "$(head -n 1 <<<"$shot")" "size 320x200"
"$PROBE" "$WORK/shots/vorn-intro-003.png" 1 | od -An -v -tx1 -w3 | tr -d ' ' >"$WORK/shot.rgb"
check "F12: an indexed PNG, its palette the frame's colours" \
    equals "$(sed -n 2p <<<"$shot")" "palette $(sort -u "$WORK/shot.rgb" | wc -l)"
check "F12: 64,000 pixels, each in one of the scene's colours" \
    equals "$(wc -l <"$WORK/shot.rgb"):$(grep -cvE '^(002d51|244569|395582|5d6da6|ffffff)$' "$WORK/shot.rgb")" "64000:0"
check "F12: the intro goes on and ends with Escape" equals "$CODE:$OUT" "0:$CREDIT"

# F12 pressed 20 times and then Escape at once, at the largest picture, where each one takes
# the saver a good part of a second: the intro never waits for them. At most 4 wait at a time
# and the other presses are refused; the ones taken are all saved, complete, after Escape.
mkdir "$WORK/burst"
cd "$WORK/burst" || exit 1
start_window --window --no-text-screen --scale 10 --aspect
cd - >/dev/null || exit 1
# (Keys closer together than this are taken for the key's own repeat.)
xdotool key --delay 30 --window "$WID" $(printf 'F12 %.0s' $(seq 20)) Escape 2>/dev/null
xdotool keyup Escape 2>/dev/null
finish_run
saved=$(grep -c '^vorn-intro: saved vorn-intro-[0-9]*\.png$' <<<"$ERR")
refused=$(grep -c '^vorn-intro: screenshot not taken: 4 are still being saved$' <<<"$ERR")
check "20 x F12, Escape: code 0, the credit, a line for each press ($saved saved, $refused refused)" \
    equals "$CODE:$OUT:$((saved + refused)):$(wc -l <<<"$ERR")" "0:$CREDIT:20:20"
check "20 x F12, Escape: some were refused, not all saved one after another on the frame loop" \
    test "$saved" -ge 1 -a "$saved" -lt 20
sizes=$(for file in "$WORK"/burst/*; do "$PROBE" "$file" | head -n 1; done | sort | uniq -c)
check "20 x F12, Escape: the files are the ones named, each a whole 3200 x 2400 PNG" \
    equals "$(ls "$WORK/burst" | sed 's/^/vorn-intro: saved /'):$(echo $sizes)" \
    "$(grep "^vorn-intro: saved " <<<"$ERR" | sort):$saved size 3200x2400"

# A screenshot that cannot be saved (its directory was removed) names its file.
mkdir "$WORK/gone"
cd "$WORK/gone" || exit 1
start_window --window --no-text-screen
cd - >/dev/null || exit 1
rmdir "$WORK/gone"
xdotool key --window "$WID" F12
sleep 0.5
press_escape "$WID"
finish_run
check "F12 where its directory is gone: one line naming the file, and the intro goes on" \
    equals "$CODE:$OUT:$(one_line_naming "$ERR" "vorn-intro: vorn-intro-001.png: cannot create" && echo named)" \
    "0:$CREDIT:named"

# The picture against the frames recorded in the same run: a screenshot of the window a second
# or two in, while the intro runs on to frame 400 and ends by itself.
shoot() { # ARGS...
    rm -f "$WORK/shot.png"
    start_window --window --no-text-screen --frames 400 --rgb "$WORK/frames.rgb" "$@"
    sleep 1
    [ -n "$WID" ] && import -window "$WID" "$WORK/shot.png"
    finish_run
}
# Both ways of drawing: into the window's own pixels (chosen here, where OpenGL is llvmpipe),
# and through SDL's OpenGL renderer with a texture, as with a graphics card.
for way in "own pixels:" "OpenGL texture:opengl"; do
    name=${way%%:*}
    # Integer scaling in 960 x 720: the largest whole factors near 4:3 are 3 x 3 (3 x 4 and
    # 2 x 3 do not fit or are further off), so 960 x 600 with 60 black rows above and below,
    # each pixel an exact 3 x 3 block of the frame's colour.
    SDL_RENDER_DRIVER=${way#*:} shoot --scaling integer
    check "$name integer scaling: the window is a frame in exact 3 x 3 blocks, centred on black" \
        "$MATCH" integer "$WORK/shot.png" "$WORK/frames.rgb" 0 60 960 600
    # Sharp scaling (the default) fills 960 x 720: columns are exactly 3 pixels wide, and every
    # frame row is 3.6 picture rows tall: pure in its middle, mixed with its neighbour only at
    # its edges, so that it averages back to the frame.
    SDL_RENDER_DRIVER=${way#*:} shoot
    check "$name sharp scaling: even rows blended only at their edges, averaging back to the frame" \
        "$MATCH" sharp "$WORK/shot.png" "$WORK/frames.rgb" 0 0 960 720
done

# Resized to 1000 x 700, integer scaling keeps 3 x 3 blocks, centred again.
rm -f "$WORK/shot.png"
start_window --window --no-text-screen --frames 400 --rgb "$WORK/frames.rgb" --scaling integer
xdotool windowmove "$WID" 0 0 windowsize "$WID" 1000 700
sleep 1
[ -n "$WID" ] && import -window "$WID" "$WORK/shot.png"
finish_run
check "resized: the picture is centred again, in exact blocks" \
    "$MATCH" integer "$WORK/shot.png" "$WORK/frames.rgb" 20 50 960 600

# The clock: 10 s of a window show 700 to 702 frames (70.086 a second), never more, and a
# window hidden for part of that time does not stop it. Only a loaded machine can make it
# miss retraces, so fewer count as long as they are not far fewer. The count starts after
# 100 frames.
mkfifo "$WORK/frames.fifo"
{
    head -c 6400000 >/dev/null
    timeout 10 cat >"$WORK/ten.raw"
    touch "$WORK/counted"
    cat >/dev/null
} <"$WORK/frames.fifo" &
"$PROGRAM" --window --no-text-screen --raw - >"$WORK/frames.fifo" 2>"$WORK/err" </dev/null &
PID=$!
WID=$(find_window "VorN QuELtA BBS" 100)
sleep 4
WID=$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)
xdotool windowunmap "$WID"
sleep 3
check "a hidden window is not visible" \
    bash -c '! xdotool search --onlyvisible --name "VorN QuELtA BBS" >/dev/null 2>&1'
xdotool windowmap "$WID"
for _ in $(seq 200); do [ -e "$WORK/counted" ] && break; sleep 0.1; done
press_escape "$WID"
finish_run
frames=$(($(stat -c %s "$WORK/ten.raw") / 64000))
check "10 s show at most 702 frames and not far fewer than 700 ($frames)" \
    test "$frames" -le 702 -a "$frames" -ge 630
check "with frames on standard output, the credit message goes to standard error" \
    equals "$CODE:$ERR" "0:$CREDIT"

# The X server goes away in the middle: the usual shutdown, files finished and the credit
# printed, with an exit code of its own.
start_window --window --raw "$WORK/lost.raw"
kill "$XVFB"
finish_run
check "a lost display: code 9, the credit, one line on standard error" \
    equals "$CODE:$OUT:$(one_line "$ERR" && echo one)" "9:$CREDIT:one"
check "a lost display: the frames shown are in the file" \
    bash -c '[ $(($(stat -c %s "$0") % 64000)) -eq 0 ] && [ "$(stat -c %s "$0")" -ge 64000 ]' "$WORK/lost.raw"

# And on the text screen, once the intro has ended: the same code and one line.
start_xvfb
start_window --window
press_escape "$WID"
sleep 0.5
kill "$XVFB"
finish_run
check "a lost display on the text screen: code 9, the credit, one line saying so" \
    equals "$CODE:$OUT:$ERR" "9:$CREDIT:vorn-intro: lost the display (the connection to the X server broke)"

finish
