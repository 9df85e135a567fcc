#!/usr/bin/env bash
# Every way to stop the built program: SIGINT, SIGTERM and SIGHUP, headless and in a window,
# end through the same shutdown as Escape (credit message, complete output files) with exit
# code 128 + the signal's number; a second signal during shutdown changes nothing; an output
# waiting for a reader that takes nothing does not hold the stop up.
PROGRAM=$1
. "$(dirname "$0")/common.sh"

# Starts the program headless in the background, running until stopped.
start_headless() {
    "$PROGRAM" --headless "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
    PID=$!
    sleep 0.5
}

for signal in INT:130 TERM:143 HUP:129; do
    name=${signal%:*}
    start_headless --raw "$WORK/$name.raw"
    kill -"$name" "$PID"
    finish_run
    check "headless, SIG$name: exit code ${signal#*:}" equals "$CODE" "${signal#*:}"
    check "headless, SIG$name: the credit message" equals "$OUT" "$CREDIT"
    check "headless, SIG$name: nothing on standard error" equals "$ERR" ""
    size=$(stat -c %s "$WORK/$name.raw")
    check "headless, SIG$name: the raw file holds whole frames" test $((size % 64000)) -eq 0 -a "$size" -gt 0
done
check "no temporary files left" equals "$(ls "$WORK" | grep -c '\.raw\.')" 0

start_headless
kill -INT "$PID"
kill -TERM "$PID"
kill -INT "$PID"
finish_run
check "a burst of signals: the first one counts" equals "$CODE" 130
check "a burst of signals: one credit message" equals "$OUT" "$CREDIT"

# --- A stop signal while an output waits for its reader. -------------------------------------
# A FIFO nobody opens, a FIFO and a pipe whose reader takes nothing: the output is given up, the
# set with it (the old file stays, nothing new is left), and the intro ends as the signal asks.
D=$WORK/stalled
mkdir -p "$D"
mkfifo "$D/fifo"
for case in "a FIFO nobody opens:INT:130:--raw $D/fifo" \
    "a FIFO whose reader takes nothing:TERM:143:--raw $D/fifo" \
    "a pipe whose reader takes nothing:HUP:129:--rgb -"; do
    IFS=: read -r name signal code options <<<"$case"
    echo old >"$D/keep.gif"
    # The reader: none, one that holds the FIFO open, or standard output's pipe; none reads.
    reader=
    exec 4>"$WORK/out"
    if [[ $name == "a FIFO whose"* ]]; then
        (exec 3<"$D/fifo" && exec sleep 30) &
        reader=$!
    elif [[ $name == "a pipe"* ]]; then
        exec 4> >(exec sleep 30 >/dev/null)
        reader=$!
    fi
    # shellcheck disable=SC2086
    "$PROGRAM" --headless --gif "$D/keep.gif" $options >&4 2>"$WORK/err" </dev/null &
    PID=$!
    exec 4>&-
    sleep 0.5
    kill -"$signal" "$PID"
    finish_run # a program still waiting after 10 s is killed: code 137
    [ -n "$reader" ] && kill "$reader" && wait "$reader" 2>/dev/null
    check "$name, SIG$signal: code $code" equals "$CODE" "$code"
    check "$name: the credit message, and one line naming the output" \
        equals "$(cat "$WORK/out" "$WORK/err" | grep -c 'Intro coded by'):$(grep -c '^vorn-intro: .*abandoned' "$WORK/err")" "1:1"
    check "$name: the old file kept, nothing new" \
        equals "$(cat "$D/keep.gif"):$(ls -A "$D" | tr '\n' ' ')" "old:fifo keep.gif "
done

# A slow reader is no stalled one: it is waited for, and the set is written.
slow_reader() { # counts what it reads, 64 KiB every 50 ms
    local total=0 n
    while n=$(head -c 65536 | wc -c) && [ "$n" -gt 0 ]; do
        total=$((total + n))
        sleep 0.05
    done
    echo "$total"
}
slow_reader <"$D/fifo" >"$WORK/count" &
reader=$!
start_headless --raw "$D/fifo" --gif "$D/keep.gif"
kill -TERM "$PID"
finish_run
wait "$reader"
check "a slow reader, SIGTERM: code 143, whole frames through it, the GIF written" \
    equals "$CODE:$(($(cat "$WORK/count") % 64000)):$(head -c 6 "$D/keep.gif")" "143:0:GIF89a"

# The terminal is not taken while an output waits: with --terminal, nothing reaches it but
# the line and the credit message.
if command -v script >/dev/null; then
    script -qec "bash -c 'echo \$\$ >$WORK/pid; exec $PROGRAM --terminal --raw $D/fifo'" \
        /dev/null >"$WORK/tty" </dev/null &
    runner=$!
    sleep 0.5
    pid=$(cat "$WORK/pid")
    kill -INT "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null # still waiting after 10 s
    wait "$runner"
    CODE=$?
    check "--terminal and a FIFO nobody opens, SIGINT: code 130, the terminal never asked" \
        equals "$CODE:$(grep -c $'\e' "$WORK/tty"):$(grep -c 'Intro coded by' "$WORK/tty")" "130:0:1"
fi

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    start_xvfb
    # In a sanitized build, leave leak checks to the headless runs above: SDL loads and
    # unloads the system's display libraries, whose memory is not the program's.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    for signal in TERM:143 INT:130; do
        name=${signal%:*}
        start_window --window
        kill -"$name" "$PID"
        finish_run
        check "window, SIG$name: exit code ${signal#*:} and the credit message" \
            equals "$CODE:$OUT" "${signal#*:}:$CREDIT"
        check "window, SIG$name: the window is gone" \
            bash -c '! xdotool search --name "VorN QuELtA BBS" >/dev/null 2>&1'
    done
    # On the text screen after the intro, a stop signal ends the program at once, as it would
    # have ended the intro.
    start_window --window
    press_escape "$WID"
    sleep 0.5
    kill -TERM "$PID"
    finish_run
    check "window, SIGTERM on the text screen: exit code 143, the credit message, no window" \
        equals "$CODE:$OUT:$(xdotool search --name "VorN QuELtA BBS" 2>/dev/null)" "143:$CREDIT:"
else
    echo "Xvfb or xdotool is missing (make test installs them)"
    FAILED=$((FAILED + 1))
fi

finish
