# Helpers for the command-line checks. Each check prints "ok - name" or "not ok - name".
set -u
PASSED=0
FAILED=0
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

CREDIT=$'Intro coded by KiRBoNaX / QuB & PoLMuSKaDi\r\nVorN QuELtA - +46-031-39-06-55 - The ultimate underground BBS !'

check() { # name, then a command that must succeed
    local name=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "ok - $name"
    else
        FAILED=$((FAILED + 1))
        echo "not ok - $name"
    fi
}

equals() { # actual expected
    if [ "$1" == "$2" ]; then return 0; fi
    printf '  expected: %q\n  actual:   %q\n' "$2" "$1" >&2
    return 1
}

# Runs the program with the arguments; sets OUT, ERR and CODE. With FILE_LIMIT set, no file
# it writes may grow beyond that many blocks: writes fail instead.
run() {
    (
        if [ -n "${FILE_LIMIT:-}" ]; then
            trap '' XFSZ
            ulimit -f "$FILE_LIMIT"
        fi
        exec "$PROGRAM" "$@"
    ) >"$WORK/out" 2>"$WORK/err" </dev/null
    CODE=$?
    OUT=$(cat "$WORK/out"; printf x)
    OUT=${OUT%x}
    ERR=$(cat "$WORK/err")
}

one_line() { [ -n "$1" ] && [ "$(printf '%s\n' "$1" | wc -l)" -eq 1 ]; }
one_line_naming() { one_line "$1" && [[ $1 == *"$2"* ]]; } # text, a name it must hold

# Starts a virtual X display that picks a free number itself, of WIDTHxHEIGHT (default
# 1024x768); exports DISPLAY.
start_xvfb() {
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -noreset -screen 0 "${1:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    exec 3>&-
    trap 'kill $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}

# Waits up to TENTHS tenths of a second for a window named NAME; prints its id, if any.
find_window() { # NAME TENTHS
    local id=""
    for _ in $(seq "$2"); do
        id=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

# Starts the program in the background and waits for its window; sets PID and WID.
start_window() {
    "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
    PID=$!
    WID=$(find_window "VorN QuELtA BBS" 100)
    # SDL may replace the window once while it sets up drawing: look again after a while.
    sleep 1
    WID=$(xdotool search --onlyvisible --name "VorN QuELtA BBS" 2>/dev/null | head -n 1)
}

# Presses KEY in window WID. The program may close the window before the key is released in
# it, and the release would then be lost, leaving the key down on the display for the next
# program: the key is released on the display as well.
press_key() { # WID KEY
    xdotool key --window "$1" "$2" 2>/dev/null
    xdotool keyup "$2" 2>/dev/null
}
press_escape() { press_key "$1" Escape; } # WID

finish_run() { # waits for the program to end by itself; sets CODE, OUT and ERR
    local waited=0
    while kill -0 "$PID" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$PID" 2>/dev/null; then kill -9 "$PID"; fi
    wait "$PID"
    CODE=$?
    OUT=$(cat "$WORK/out"; printf x)
    OUT=${OUT%x}
    ERR=$(cat "$WORK/err")
}

# Writes a DOSBox configuration to FILE: the sections read from standard input, then no
# sound of any kind, so that DOSBox runs quietly on a machine without audio.
dosbox_config() { # FILE
    {
        cat
        printf '[mixer]\nnosound=true\n[midi]\nmpu401=none\n[speaker]\npcspeaker=false\n'
    } >"$1"
}

# The processor time that PIDs have used so far, user and system, in clock ticks
# (getconf CLK_TCK of them a second).
ticks() { # PID...
    local total=0 pid fields
    for pid in "$@"; do
        # The command name in brackets may hold spaces: read the fields after it.
        fields=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
        # shellcheck disable=SC2086
        set -- $fields
        total=$((total + ${12} + ${13}))
    done
    echo "$total"
}

finish() {
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}
