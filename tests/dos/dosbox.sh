#!/usr/bin/env bash
# The DOS executables in DOSBox.
#
#   dosbox.sh [--no-ems] MODE PROGRAM DOS_CHECK [KEYCHECK.EXE]
#
#   dosbox.sh fpu FPUTEST.EXE DOS_CHECK   the probe and the x87's sine table, with no display
#   dosbox.sh memory VORN.EXE DOS_CHECK   with too little memory left for the frame buffers,
#                                         the intro ends with code 4 and prints nothing
#   dosbox.sh intro VORN.EXE DOS_CHECK KEYCHECK.EXE
#                                         the intro on a virtual X display: DOSBox's own
#                                         screenshot shows a frame of the desktop build,
#                                         Escape ends it, the credit message is printed, and
#                                         neither Escape nor the keys typed during the intro
#                                         are left for the DOS prompt
#
# With --no-ems first, DOSBox runs without its expanded memory (EMS), which it has otherwise.
EMS=ems
[ "$1" = --no-ems ] && { EMS=no-ems; shift; }
MODE=$1
PROGRAM=$2
DOS_CHECK=$3
KEYCHECK=${4:-}
. "$(dirname "$0")/../cli/common.sh"

for tool in dosbox Xvfb xdotool identify timeout; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done

# The C: drive, and a quiet, fast machine that saves screenshots beside it.
mkdir -p "$WORK/c" "$WORK/capture"
cp "$PROGRAM" "$WORK/c/"
NAME=$(basename "$PROGRAM")
dosbox_config "$WORK/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
captures=$WORK/capture
[cpu]
cycles=max
[dos]
ems=$([ "$EMS" = no-ems ] && echo false || echo true)
CONF

# DOSBox runs C:\RUN.BAT, which ends by quitting DOSBox: NAME with standard output in
# C:\OUT.TXT, and its return code, up to 15, noted ("IF ERRORLEVEL n" holds for codes of n
# and above; C:\CODEn.TXT holds a line if it does).
dosbox_command() { # a command to run before NAME, and one to run after it
    {
        echo "@echo off"
        echo "mem > MEM.TXT"
        [ -n "${1:-}" ] && echo "$1"
        echo "$NAME > OUT.TXT"
        for n in $(seq 15); do echo "if errorlevel $n echo $n> CODE$n.TXT"; done
        [ -n "${2:-}" ] && echo "$2"
        echo "exit"
    } | sed 's/$/\r/' >"$WORK/c/RUN.BAT"
    DOSBOX=(timeout 120 dosbox -conf "$WORK/dosbox.conf" -c "mount c $WORK/c" -c "c:"
        -c "RUN.BAT")
}
return_code() {
    local code=0
    for n in $(seq 15); do [ -s "$WORK/c/CODE$n.TXT" ] && code=$n; done
    echo "$code"
}
# DOSBox's MEM lists expanded memory only when there is some.
check_ems() {
    local listed=no-ems
    grep -q "expanded memory" "$WORK/c/MEM.TXT" 2>/dev/null && listed=ems
    check "DOSBox's expanded memory is as asked: $EMS" equals "$listed" "$EMS"
}
output() {
    OUT=$(cat "$WORK/c/OUT.TXT" 2>/dev/null; printf x)
    OUT=${OUT%x}
}

if [ "$MODE" = fpu ] || [ "$MODE" = memory ]; then
    if [ "$MODE" = fpu ]; then
        dosbox_command
    else
        # LOADFIX keeps 500 KiB of the 640 for itself: the program and one buffer still fit.
        # DOSBox quits only once it is given back.
        dosbox_command "loadfix -500" "loadfix -f"
    fi
    SDL_VIDEODRIVER=dummy "${DOSBOX[@]}" >"$WORK/dosbox.log" 2>&1
    check "DOSBox ran $NAME and returned" equals "$?" 0
    check_ems
    if [ "$MODE" = fpu ]; then
        check "FPUTEST.EXE ended with code 0" equals "$(return_code)" 0
        check "the coprocessor and the sine table" "$DOS_CHECK" sine "$WORK/c/OUT.TXT"
    else
        check "without memory for both buffers the intro ends with code 4" \
            equals "$(return_code)" 4
        output
        check "and prints nothing on standard output" equals "$OUT" ""
    fi
    finish
    exit
fi

# A virtual display of its own (common.sh). DOSBox must use it: SDL would fall back to
# drawing in the terminal otherwise.
start_xvfb
export SDL_VIDEODRIVER=x11
dosbox=""
trap 'kill $dosbox $XVFB 2>/dev/null; wait $dosbox $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM

cp "$KEYCHECK" "$WORK/c/"
dosbox_command "" "$(basename "$KEYCHECK") > KEYS.TXT"
"${DOSBOX[@]}" >"$WORK/dosbox.log" 2>&1 &
dosbox=$!
WID=$(find_window "DOSBox" 300)
check "DOSBox opens its window" test -n "$WID"
[ -n "$WID" ] || { tail -n 3 "$WORK/dosbox.log"; finish; exit; }

shots() { ls "$WORK/capture" | wc -l; }
# Has DOSBox save the emulated screen (Ctrl+F5) and prints the new file's path. A key that
# arrives before DOSBox reads its keyboard is lost, so it asks again, a few times.
screenshot() {
    local before
    before=$(shots)
    for _ in $(seq 5); do
        xdotool key --window "$WID" ctrl+F5 2>/dev/null
        for _ in $(seq 20); do
            if [ "$(shots)" -gt "$before" ]; then
                sleep 0.2 # let DOSBox finish writing it
                ls -t "$WORK/capture"/*.png | head -n 1
                return
            fi
            sleep 0.1
        done
    done
}

# Wait for mode 13h, half a minute at most: text-mode screenshots are 720 x 400.
size=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
    shot=$(screenshot)
    [ -n "$shot" ] && size=$(identify -format %wx%h "$shot" 2>/dev/null)
    [ "$size" = 320x200 ] && break
    sleep 0.5
done
check "the intro switches to mode 13h" equals "$size" 320x200

# A few seconds on, the water has settled and the waves run.
sleep 3
shot=$(screenshot)
cp "$shot" "${SCREENSHOT_DIR:-$WORK}/dosbox.png" 2>/dev/null
check "DOSBox's screenshot shows the desktop build's intro" "$DOS_CHECK" screen "$shot"

# Keys typed during the intro are the intro's, and so is the Escape that ends it.
xdotool key --window "$WID" d i r Return x y z 2>/dev/null
sleep 0.5
xdotool key --window "$WID" Escape 2>/dev/null
waited=0
while kill -0 "$dosbox" 2>/dev/null && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
wait "$dosbox"
check "Escape ends the intro and DOSBox returns" equals "$?" 0
check_ems
check "the intro ended with code 0" equals "$(return_code)" 0
output
check "standard output holds the credit message" equals "$OUT" "$CREDIT"
keys=$(tr -d '\r' <"$WORK/c/KEYS.TXT" 2>/dev/null)
check "no key is left for the DOS prompt" equals "$keys" "keys waiting: none"
finish
