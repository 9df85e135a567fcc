#!/usr/bin/env bash
# The built program as a board's door (--door32): over a telnet connection on a descriptor the
# board hands over, with telnet commands among the caller's answers, and on the local terminal
# (tests/cli/terminal_harness.cpp plays the caller). The picture drawn is a frame the intro
# showed, Escape ends it with code 0 and the credit message on the caller's screen, a caller
# that hangs up ends it as SIGHUP does, and the connection is left to the board as it was:
# its flags unchanged, nothing of the program's answers or the caller's keys unread. A drop
# file that is broken or names no socket gets one line and code 2, with nothing sent.
PROGRAM=$(realpath "$1")
HARNESS=$2
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/terminal_report.sh"

SOCKET=7 # the descriptor the board passes on

# drop_file FILE COMM HANDLE EMULATION: a DOOR32.SYS as boards write it, with CR LF.
drop_file() {
    printf '%s\r\n' "$2" "$3" 38400 "VorN QuELtA BBS" 7 "Ada Lovelace" ada 30 55 "$4" 1 >"$1"
}
drop_file "$WORK/door32.sys" 2 "$SOCKET" 1
drop_file "$WORK/local.sys" 0 0 1

# door PERSONA ACTION [program options]: the program as a telnet door; sets REPORT.
door() {
    local persona=$1 action=$2
    shift 2
    REPORT=$("$HARNESS" --socket "$SOCKET" --raw "$WORK/frames.raw" "$persona" "$action" -- \
        "$PROGRAM" --raw "$WORK/frames.raw" "$@")
}

# The caller's screen as it was, and the connection as the board gave it.
clean() {
    restored && equals "$(fact leftover) $(fact telnet-commands)" "none 0"
}
exits_and() { # actual expected, then a command that must succeed as well
    equals "$1" "$2" && shift 2 && "$@"
}

# A socket has no size: the caller tells it by where the cursor stops at the far corner.
# Telnet commands come before every answer the caller sends.
door mlterm escape:30 --door32 "$WORK/door32.sys"
check "telnet door: Escape ends it with code 0" equals "$(fact exit)" 0
check "telnet door: the picture at scale 2 in the middle is a frame shown" \
    picture_is 640x418+80+44
check "telnet door: the credit message to the caller, a line end after it" \
    equals "$(fact text)" "${CREDIT//$'\r\n'/\\r\\n}\\r\\n"
check "telnet door: nothing on standard output or error" equals "$(fact stdout)$(fact stderr)" ""
check "telnet door: the caller's screen and the connection left clean" clean
door syncterm escape:20 --door32 "$WORK/door32.sys"
check "telnet door, SyncTERM: its size from the cursor's position, scale 1" \
    picture_is 320x208+160+96
check "telnet door, SyncTERM: code 0, left clean" exits_and "$(fact exit)" 0 clean

# The caller of most boards: an ANSI-BBS terminal that answers only the cursor's position
# gets code page 437 cells, its last row kept free.
door ansi-bbs escape:40 --door32 "$WORK/door32.sys"
check "telnet door, ANSI-BBS caller: code page 437 cells, a frame shown" \
    picture_is "cells 80x24+0+0 16"
check "telnet door, ANSI-BBS caller: code 0, left clean" exits_and "$(fact exit)" 0 clean
check "telnet door, ANSI-BBS caller (no alternate screen): the credit message alone" \
    equals "$(fact screen-after) $(fact pixels-after)" \
    "1:${CREDIT%%$'\r'*}|2:${CREDIT#*$'\n'}| 0"

# Keys that send 0xFF (as IAC IAC) or look like strings are read and dropped.
door mlterm keys:20 --door32 "$WORK/door32.sys"
check "telnet door, other keys: dropped, Escape still ends it" \
    equals "$(fact ended-by-keys) $(fact exit)" "no 0"
check "telnet door, other keys: left clean" clean

# The client reports a new window size (NAWS): the picture is laid out for it.
door mlterm resize:20:100x40 --door32 "$WORK/door32.sys"
check "telnet door, resized by NAWS: scale 3 in the new middle" picture_is 960x616+20+132
check "telnet door, resized: code 0, left clean" exits_and "$(fact exit)" 0 clean

# A caller that hangs up, or whose connection is reset, ends it as SIGHUP does; the recording
# beside it is complete.
for how in hangup:20 reset:20 hangup:asked; do
    rm -f "$WORK/frames.raw"
    door mlterm "$how" --door32 "$WORK/door32.sys"
    check "telnet door, ${how%:*} (at ${how#*:}): code 129" equals "$(fact exit)" 129
    check "telnet door, ${how%:*} (at ${how#*:}): one line says so" \
        one_line_naming "$(fact stderr | sed 's/\\n$//')" "hung up"
    check "telnet door, ${how%:*} (at ${how#*:}): the flags as the board left them" \
        equals "$(fact modes)" restored
    size=$(stat -c %s "$WORK/frames.raw" 2>/dev/null || echo 0)
    [ "${how#*:}" = asked ] ||
        check "telnet door, ${how%:*}: the recording is complete" \
            test $((size % 64000)) -eq 0 -a "$size" -gt 0
done

door mlterm signal:TERM:20 --door32 "$WORK/door32.sys"
check "telnet door, SIGTERM: code 143, the credit message to the caller, left clean" \
    exits_and "$(fact exit) $(fact text)" "143 ${CREDIT//$'\r\n'/\\r\\n}\\r\\n" clean

# A local door runs on the terminal it was started from, as --terminal does.
REPORT=$("$HARNESS" --raw "$WORK/frames.raw" xterm escape:20 -- "$PROGRAM" \
    --door32 "$WORK/local.sys" --raw "$WORK/frames.raw")
check "local door: the picture, Escape ends it with code 0" \
    exits_and "$(fact exit)" 0 picture_is 960x600+20+100
check "local door: the terminal put back" \
    equals "$(fact alternate) $(fact cursor) $(fact modes) $(fact leftover)" \
    "off shown restored none"

# A board that gives its doors a pseudo-terminal without a size (telnetd without NAWS, or
# script(1) making one of pipes): the terminal tells its size as a socket's caller does.
REPORT=$("$HARNESS" --unsized --raw "$WORK/frames.raw" mlterm escape:20 -- "$PROGRAM" \
    --terminal --raw "$WORK/frames.raw")
check "a terminal of no size: its size asked, the picture at scale 2 in the middle" \
    exits_and "$(fact exit)" 0 picture_is 640x418+80+44

# A caller whose terminal takes plain text only: nothing is sent to it at all.
drop_file "$WORK/ascii.sys" 2 "$SOCKET" 0
door mlterm none --door32 "$WORK/ascii.sys"
check "ASCII caller: code 10, one line, nothing sent" \
    equals "$(fact exit) $(fact received) $(fact stderr)" "10 0 vorn-intro: the caller's \
terminal takes plain text only (the drop file's emulation is 0, ASCII); the intro needs ANSI \
at least\\n"

# Broken drop files, and ones that name no socket: one line each, code 2, nothing sent.
printf '2\r\n7\r\n' >"$WORK/short.sys"
drop_file "$WORK/serial.sys" 1 1 1
drop_file "$WORK/comm.sys" 5 "$SOCKET" 1
drop_file "$WORK/handle.sys" 2 socket 1
drop_file "$WORK/emulation.sys" 2 "$SOCKET" 9
drop_file "$WORK/closed.sys" 2 9 1
drop_file "$WORK/stdout.sys" 2 1 1
head -c 5000 /dev/zero | tr '\0' '2' >"$WORK/long.sys"
mkfifo "$WORK/fifo.sys"
for broken in "short.sys:has 2 lines" "serial.sys:a serial line" "comm.sys:the comm type" \
    "handle.sys:socket handle" "emulation.sys:the emulation" "closed.sys:which is not open" \
    "stdout.sys:descriptor 1, which is a" "long.sys:longer than 4096 bytes" \
    "fifo.sys:not a regular file" "missing.sys:cannot read"; do
    door mlterm none --door32 "$WORK/${broken%%:*}"
    check "${broken%%:*}: code 2, one line, nothing sent to the caller" \
        bash -c '[[ $1 == 2 && $2 == "vorn-intro: --door32: "*"$3"*"\n" && $2 != *"\n"?* &&
                    $4 == 0 ]]' _ "$(fact exit)" "$(fact stderr)" "${broken#*:}" \
        "$(fact received)"
done

run --door32 "$WORK/door32.sys" --window
check "--door32 with --window: a usage error" \
    bash -c '[[ $1 == 2 && $2 == *"--window and --door32 cannot be combined"* ]]' _ "$CODE" \
    "$ERR"
run --door32
check "--door32 without a file: a usage error" equals "$CODE" 2

finish
