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

finish() {
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}
