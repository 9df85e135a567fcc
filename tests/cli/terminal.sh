#!/usr/bin/env bash
# The built program with --terminal, in a pseudo-terminal whose other end answers like a
# real terminal would (tests/cli/terminal_harness.cpp): the picture it draws is a frame the
# intro showed, Escape, signals and a hang-up put the terminal back as it was, and a terminal
# that cannot show the picture gets one line and exit code 10, with nothing drawn. Hostile
# and slow terminals, keys and signals at any time, never leave it stuck or raw.
PROGRAM=$(realpath "$1")
HARNESS=$2
. "$(dirname "$0")/common.sh"
ulimit -c 0 # the signals that dump core leave no file behind

# Runs the program in the harness: PERSONA ACTION [program options]; sets REPORT. DELAY and
# SPLIT are the harness's --delay and --split.
harness() {
    local persona=$1 action=$2
    shift 2
    REPORT=$("$HARNESS" ${DELAY:+--delay "$DELAY"} ${SPLIT:+--split "$SPLIT"} \
        --raw "$WORK/frames.raw" "$persona" "$action" -- "$PROGRAM" --terminal \
        --raw "$WORK/frames.raw" "$@")
}
fact() { printf '%s\n' "$REPORT" | sed -n "s/^$1 //p"; }
# The text the terminal printed outside the pictures, line ends as plain newlines.
screen_text() { fact text | sed 's/\\r//g; s/\\n/\n/g'; }

# The terminal as it was: the alternate screen left, the cursor shown, no string open, the
# modes of the line restored, nothing sent that a terminal could take otherwise.
restored() {
    equals "$(fact alternate) $(fact cursor) $(fact string) $(fact modes) $(fact faults)" \
        "off shown closed restored 0"
}

# A picture on screen is one of the frames recorded, at the expected place.
picture_is() { # geometry
    local picture
    picture=$(fact picture)
    [[ $picture == "$1 frame "* && $picture != *" frame 0" ]] || {
        echo "  picture: $picture (expected $1 and a recorded frame)" >&2
        return 1
    }
}

harness xterm escape:100
check "xterm: Escape ends it with code 0" equals "$(fact exit)" 0
check "xterm: the terminal is put back" restored
check "xterm: the shared colour registers for the run, then private again" \
    equals "$(fact private-colours)" '\x1b[?1070$p \x1b[?1070l \x1b[?1070h '
check "xterm: the credit message after the picture" equals "$(screen_text)" "${CREDIT//$'\r'/}"
check "xterm: the picture at scale 3 in the middle is the last frame sent" \
    picture_is 960x600+20+100
check "xterm: a lone Escape ends it at once" \
    awk -v t="$(fact escape-to-end)" 'BEGIN { exit !(t < 2) }'

harness mlterm escape:60 --scale 2 --aspect
check "mlterm, --scale 2 --aspect: code 0" equals "$(fact exit)" 0
check "mlterm: put back" restored
check "mlterm: the colour registers' mode is only asked about" \
    equals "$(fact private-colours)" '\x1b[?1070$p '
check "mlterm: the 4:3 picture, its last cell filled out" picture_is 640x484+80+22

harness syncterm escape:20
check "SyncTERM: the picture at scale 1, with a line to spare" picture_is 320x208+160+96
check "SyncTERM: code 0, put back" equals "$(fact exit)" 0

# A larger screen: the picture is drawn again, whole, in its new middle, at the same scale.
harness xterm resize:30:120x45
check "resized: the picture in the new middle" picture_is 960x600+120+140
check "resized: code 0, put back" equals "$(fact exit) $(fact faults)" "0 0"

# Alt with ], P, X, ^, _, O or [ begins what looks like a string or a key's sequence: the
# answers after it are still read, so the pictures go on, and Escape still ends it.
harness xterm keys:30
check "other keys are read and dropped" equals "$(fact ended-by-keys)" no
check "other keys, Alt+] and the like: the pictures go on" \
    test "$(fact pictures-after-action)" -ge 10
check "other keys, then Escape: code 0 at once" \
    awk -v c="$(fact exit)" -v t="$(fact escape-to-end)" 'BEGIN { exit !(c == 0 && t < 2) }'
check "other keys: put back" restored

for signal in INT:130 TERM:143 HUP:129; do
    harness xterm "signal:${signal%:*}:30"
    check "SIG${signal%:*}: exit code ${signal#*:}" equals "$(fact exit)" "${signal#*:}"
    check "SIG${signal%:*}: put back" restored
    check "SIG${signal%:*}: the credit message" equals "$(screen_text)" "${CREDIT//$'\r'/}"
done

# Every other signal that ends the program, an abort among them: the terminal put back
# first, then the end the signal itself gives (and no answer left for the shell).
for signal in QUIT:3 USR1:10 USR2:12 ALRM:14 VTALRM:26 PROF:27 XCPU:24 ABRT:6; do
    harness xterm "signal:${signal%:*}:30"
    check "SIG${signal%:*}: ends the program as the signal does" \
        equals "$(fact killed)" "by signal ${signal#*:}"
    check "SIG${signal%:*}: put back, nothing left for the shell" \
        equals "$(fact alternate) $(fact cursor) $(fact string) $(fact modes) $(fact leftover)" \
        "off shown closed restored none"
done

rm -f "$WORK/frames.raw"
harness xterm hangup:30
check "a lost terminal ends it as SIGHUP does" equals "$(fact exit)" 129
size=$(stat -c %s "$WORK/frames.raw" 2>/dev/null || echo 0)
check "a lost terminal: the recording is complete" test $((size % 64000)) -eq 0 -a "$size" -gt 0

# A slow terminal: its status reports come 100 ms late. At most two frames are unanswered,
# so fewer pictures are sent, while the intro keeps its own clock.
DELAY=100 harness xterm escape:25
frames=$(($(stat -c %s "$WORK/frames.raw") / 64000))
check "a slow terminal: never more than two frames unanswered" \
    bash -c '[ "$1" -le 1 ]' _ "$(fact most-unanswered)"
check "a slow terminal: the intro's frames go on, two or more for every picture sent" \
    test "$frames" -ge $(($(fact pictures) * 2))
check "a slow terminal: put back" restored

# Status reports answered 300 ms late, as over a long hop: the program waits for the answers
# still on their way before it ends, so none reaches the shell as typed keys.
DELAY=300 harness xterm escape:10
check "answers 300 ms late: none left for the shell" equals "$(fact leftover)" none
check "answers 300 ms late: code 0" equals "$(fact exit)" 0
check "answers 300 ms late: put back" restored

# A terminal that stops reading, yet answers "ready" all the while: no frame is queued behind
# the one it has not taken, and once it reads again the newest goes.
harness xterm stall:30:2000
check "a terminal that stops reading: memory stays put" \
    test "$(fact stall-growth)" -lt 512
check "a terminal that stops reading: the newest frame once it reads again" \
    picture_is 960x600+20+100
check "a terminal that stops reading: code 0" equals "$(fact exit)" 0
check "a terminal that stops reading: put back" restored

# While the terminal is asked what it can show: Escape is kept (the intro ends after its
# first frame), a hang-up is a hang-up, answers split on a slow line are answers, and a
# resize is laid out for.
harness xterm escape:asked
check "Escape while asked: the intro ends after its first frame" \
    equals "$(fact exit) $(fact pictures)" "0 1"
check "Escape while asked: put back" restored
harness xterm hangup:asked
check "a hang-up while asked: ended as SIGHUP does" equals "$(fact exit)" 129
SPLIT=70 harness xterm escape:30
check "answers split 70 ms after their ESC: not Escape, the intro runs on" \
    equals "$(fact exit) $(fact pictures-before-action)" "0 30"
check "answers split: put back, nothing left for the shell" \
    equals "$(fact modes) $(fact leftover)" "restored none"
for when in asked 30; do
    harness xterm "resize:$when:70x30"
    check "shrunk (at $when): the largest scale that fits, in the new middle" \
        picture_is 640x400+30+100
    check "shrunk (at $when): code 0, put back" equals "$(fact exit) $(fact faults)" "0 0"
done
harness xterm resize:30:30x10
check "shrunk below any scale: the screen says why" \
    bash -c '[[ $1 == "vorn-intro: the terminal'"'"'s 30"*"cannot hold"* ]]' _ "$(screen_text)"
check "shrunk below any scale: code 0, put back" equals "$(fact exit)" 0
check "shrunk below any scale: put back" restored

harness xterm none --frames 50 --gif "$WORK/frames.gif"
check "--frames ends it by itself, the GIF recorded beside it" \
    equals "$(fact exit):$(head -c 6 "$WORK/frames.gif")" "0:GIF89a"

harness xterm none --no-fpu
check "no coprocessor: code 1, no picture" equals "$(fact exit) $(fact pictures)" "1 0"
check "no coprocessor: the complaint and the credit message" \
    equals "$(screen_text)" "FPU not found...${CREDIT//$'\r'/}"
check "no coprocessor: put back" restored
harness xterm none --memory 64
check "no memory: code 4, one line, no picture" \
    equals "$(fact exit) $(fact pictures) $(screen_text)" \
    "4 0 vorn-intro: not enough free memory for the two 64 KiB frame buffers"
check "no memory: put back" restored

# Terminals that cannot show the picture: one line, code 10, nothing drawn.
for persona in "plain:the terminal cannot show sixel graphics" \
    "silent:the terminal did not answer" \
    "eight-registers:the terminal has 8 colour registers" \
    "huge-cell:the terminal did not tell the size of its character cells"; do
    harness "${persona%%:*}" none
    check "${persona%%:*}: exit code 10, no picture" equals "$(fact exit) $(fact pictures)" "10 0"
    check "${persona%%:*}: one line on the screen" \
        bash -c '[[ $1 == "vorn-intro: $2"* && $(printf "%s\n" "$1" | wc -l) == 1 ]]' _ \
        "$(screen_text)" "${persona#*:}"
    check "${persona%%:*}: put back" restored
done
harness xterm none --scale 10
check "--scale too large for the screen: code 10, one line" \
    bash -c '[[ $1 == 10 && $2 == *"cannot hold"* ]]' _ "$(fact exit)" "$(screen_text)"

# An error while the terminal is raw still returns the carriage at the line end.
harness xterm none --gif "$WORK/no/such/folder/frames.gif"
check "an error line while raw: at the left, and the next line too" \
    bash -c '[[ $1 == "vorn-intro: "*"\\r\\n" && $1 != *[^r]"\\n"* ]]' _ "$(fact text)"
check "an error line while raw: code 5, put back" equals "$(fact exit)" 5
check "an error line while raw: put back" restored

# No terminal at all: a process without one.
setsid -w "$PROGRAM" --terminal </dev/null >"$WORK/out" 2>"$WORK/err"
CODE=$?
check "no terminal: exit code 10" equals "$CODE" 10
check "no terminal: one line says so" one_line_naming "$(cat "$WORK/err")" "terminal"
check "no terminal: nothing on standard output" equals "$(cat "$WORK/out")" ""

run --terminal --window
check "--terminal with --window: a usage error" equals "$CODE" 2

finish
