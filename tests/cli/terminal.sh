#!/usr/bin/env bash
# The built program with --terminal, in a pseudo-terminal whose other end answers like a
# real terminal would (tests/cli/terminal_harness.cpp): the picture it draws, as sixel
# graphics or character cells, is a frame the intro showed; Escape, signals and a hang-up put
# the terminal back as it was; every terminal gets a picture, terminals far away and behind
# slow links too; only --sixel on a terminal that cannot show them gets one line and exit
# code 10, with nothing drawn. Hostile and slow terminals, keys and signals at any time, never
# leave it stuck or raw.
PROGRAM=$(realpath "$1")
HARNESS=$2
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/terminal_report.sh"
ulimit -c 0 # the signals that dump core leave no file behind

# Runs the program in the harness: PERSONA ACTION [program options]; sets REPORT. DELAY,
# SPLIT and RATE are the harness's --delay, --split and --rate.
harness() {
    local persona=$1 action=$2
    shift 2
    REPORT=$("$HARNESS" ${DELAY:+--delay "$DELAY"} ${SPLIT:+--split "$SPLIT"} \
        ${RATE:+--rate "$RATE"} --raw "$WORK/frames.raw" "$persona" "$action" -- "$PROGRAM" \
        --terminal --raw "$WORK/frames.raw" "$@")
}
recorded() { echo $(($(stat -c %s "$WORK/frames.raw") / 64000)); }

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

# A terminal far away: its answers come 100 ms late. The frames unanswered fill the round trip
# and no more (70 frames a second for 0.1 s, twice over), so that nearly every frame is drawn
# although each one's answer takes that long.
DELAY=100 harness xterm escape:60
check "100 ms away: the unanswered frames fill the round trip, no more" \
    bash -c '[ "$1" -ge 3 -a "$1" -le 16 ]' _ "$(fact most-unanswered)"
check "100 ms away: most frames drawn" test "$(recorded)" -le $(($(fact pictures) * 3 / 2))
check "100 ms away: put back" restored

# Every answer 300 ms late, as over a long hop, in a sixel terminal and an ANSI-BBS one: the
# questions at the start wait for them, the pictures go on, and the program waits for the
# answers still on their way before it ends, so that none reaches the shell as typed keys.
for persona in "xterm:960x600+20+100" "ansi-bbs:cells 80x24+0+0 16"; do
    DELAY=300 harness "${persona%%:*}" escape:40
    check "${persona%%:*}, answers 300 ms late: the picture" picture_is "${persona#*:}"
    check "${persona%%:*}, answers 300 ms late: code 0, none left for the shell" \
        equals "$(fact exit) $(fact leftover)" "0 none"
    check "${persona%%:*}, answers 300 ms late: put back" restored
done
DELAY=300 harness ansi-bbs escape:asked
check "Escape typed while the questions wait for late answers: the intro ends after its first frame" \
    equals "$(fact exit) $(fact pictures) $(fact leftover)" "0 1 none"

# A slow link, as a terminal that reads only so many bytes a second: below what sixel graphics
# need at full rate (220 KB a second at scale 1), character cells from the start, the first
# picture well within a second; sixel graphics at scale 3 give way to scale 1 where the link
# carries that; --sixel keeps sixel graphics, at the smallest scale.
RATE=25000 harness xterm escape:100
check "25 KB a second: character cells from the start" \
    equals "$(fact sixels) $(fact picture | cut -d' ' -f1,2)" "0 cells 100x37+0+1"
check "25 KB a second: the first picture within a second" \
    awk -v t="$(fact first-picture)" 'BEGIN { exit !(t < 1) }'
check "25 KB a second: code 0, put back" equals "$(fact exit) $(fact leftover)" "0 none"
RATE=300000 harness xterm escape:350
check "300 KB a second: sixel graphics at scale 1" picture_is 320x200+340+300
RATE=25000 harness xterm escape:40 --sixel
check "25 KB a second, --sixel: sixel graphics at scale 1" picture_is 320x200+340+300
check "25 KB a second, --sixel: code 0, put back" equals "$(fact exit) $(fact leftover)" "0 none"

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
check "shrunk below any scale: character cells" picture_is "cells 30x10+0+0 palette"
check "shrunk below any scale: code 0, put back" equals "$(fact exit) $(fact faults)" "0 0"
harness xterm resize:30:30x10 --sixel
check "--sixel, shrunk below any scale: the screen says why" \
    bash -c '[[ $1 == *"vorn-intro: the terminal'"'"'s 30"*"cannot hold"* ]]' _ "$(screen_text)"
check "--sixel, shrunk below any scale: code 0" equals "$(fact exit)" 0
check "--sixel, shrunk below any scale: put back" restored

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

# Every terminal gets a picture: as character cells where it has no sixel graphics, too few
# colour registers or no cell size, and where it answers nothing at all (after two seconds,
# in code page 437, paced by time); in the mode its answers and TERM ask for. The credit
# message stands alone where there is no alternate screen, as on DOS.
for persona in "plain:escape:40:cells 80x24+0+0 24-bit" \
    "vt100:escape:40:cells 80x24+0+0 16" \
    "eight-registers:escape:40:cells 80x24+0+0 24-bit" \
    "huge-cell:escape:40:cells 80x24+0+0 24-bit" \
    "garbage-pixels:escape:40:cells 80x25+0+0 24-bit" \
    "xterm-stock:escape:40:cells 80x24+0+0 palette" \
    "ansi-bbs:escape:40:cells 80x24+0+0 16" \
    "silent:escape:1s:cells 76x23+2+0 16" \
    "konsole:escape:40:960x600+20+100" \
    "graphics-area:escape:40:960x600+20+100" \
    "syncterm:escape:40:320x208+160+96"; do
    IFS=: read -r name action when geometry <<<"$persona"
    harness "$name" "$action:$when"
    check "$name: the picture" picture_is "$geometry"
    check "$name: Escape ends it with code 0, nothing left for the shell" \
        equals "$(fact exit) $(fact leftover)" "0 none"
    check "$name: put back" restored
done
# A terminal that tells its palette's colours and takes them has colours 0 to 7 set to the
# intro's; one that does not tell them, or keeps them (Konsole), is drawn in 24-bit colour.
# Either way its palette is as it was at the end.
for persona in "xterm-stock:cells 80x24+0+0 palette" "plain:cells 80x24+0+0 24-bit" \
    "konsole:cells 100x37+0+1 24-bit"; do
    harness "${persona%%:*}" escape:20 --cells
    check "${persona%%:*}, --cells: ${persona#*:}" picture_is "${persona#*:}"
    check "${persona%%:*}, --cells: the palette as it was, nothing left for the shell" \
        equals "$(fact palette) $(fact leftover) $(fact faults)" "as-it-was none 0"
done
harness konsole escape:40
check "Konsole: every band defines the colour registers it uses" equals "$(fact faults)" 0
for persona in syncterm ansi-bbs; do
    harness "$persona" escape:30
    check "$persona (no alternate screen): the credit message alone on a cleared screen" \
        equals "$(fact screen-after) $(fact pixels-after)" \
        "1:${CREDIT%%$'\r'*}|2:${CREDIT#*$'\n'}| 0"
done
harness xterm escape:40 --cells
check "--cells in a sixel terminal: character cells" picture_is "cells 100x37+0+1 palette"
check "--cells: code 0, put back" equals "$(fact exit) $(fact leftover)" "0 none"

# --sixel on terminals that cannot show them: one line, code 10, nothing drawn.
for persona in "eight-registers:the terminal has 8 colour registers" \
    "huge-cell:the terminal did not tell the size of its character cells"; do
    harness "${persona%%:*}" none --sixel
    check "--sixel, ${persona%%:*}: exit code 10, no picture" \
        equals "$(fact exit) $(fact pictures)" "10 0"
    check "--sixel, ${persona%%:*}: one line on the screen" \
        bash -c '[[ $1 == "vorn-intro: $2"* && $(printf "%s\n" "$1" | wc -l) == 1 ]]' _ \
        "$(screen_text)" "${persona#*:}"
    check "--sixel, ${persona%%:*}: put back" restored
done
harness xterm escape:20 --scale 10
check "--scale larger than the screen holds: the largest scale that fits" \
    picture_is 960x600+20+100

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
run --cells --headless
check "--cells with --headless: a usage error naming --cells" \
    equals "$CODE:$ERR" "2:vorn-intro: --headless and --cells cannot be combined"
run --sixel --cells
check "--sixel with --cells: a usage error" \
    equals "$CODE:$ERR" "2:vorn-intro: --sixel and --cells cannot be combined"

finish
