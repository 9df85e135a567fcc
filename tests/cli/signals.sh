#!/usr/bin/env bash
# Every way to stop the built program: SIGINT, SIGTERM and SIGHUP, headless and in a window,
# end through the same shutdown as Escape (credit message, complete output files) with exit
# code 128 + the signal's number; a second signal during shutdown changes nothing.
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
else
    echo "Xvfb or xdotool is missing (make test installs them)"
    FAILED=$((FAILED + 1))
fi

finish
