#!/usr/bin/env bash
# The output files' promises under Wine: several outputs are one set, all written or none; a
# run killed at any moment leaves no file behind; one file may not be named twice, however it
# is spelled; NUL is written into and the console refused; and Ctrl+C ends the intro through
# its shutdown, with the files complete.
. "$(dirname "$0")/common.sh" "$@"

# What is in a directory, one name a line, hidden names too.
listing() { ls -A "$1" | tr '\n' ' '; }

# --- A failure anywhere in the set leaves every old file as it was, and nothing new. --------
D=$WORK/set
mkdir -p "$D/somedir"
echo old >"$D/readonly.gif"
chmod a-w "$D/readonly.gif"
for case in "an output that is a directory:--rgb $D/somedir" \
    "an output in a missing directory:--gif $D/missing/intro.gif" \
    "a read-only file to replace, after the others are in place:--gif $D/readonly.gif"; do
    name=${case%%:*} options=${case#*:}
    echo old >"$D/keep.raw"
    echo old >"$D/keep.png"
    before=$(listing "$D")
    # shellcheck disable=SC2086
    run --headless --frames 3 --raw "$D/keep.raw" --screenshot "$D/keep.png" $options
    check "$name: code 5, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "5:one"
    check "$name: the old files are untouched, nothing new is left" \
        equals "$(cat "$D/keep.raw" "$D/keep.png" | tr '\n' ' '):$(listing "$D")" "old old :$before"
done
check "the read-only file is as it was" equals "$(cat "$D/readonly.gif")" old

# --- A run killed while it writes leaves nothing: its files vanish with the process. ---------
D=$WORK/killed
mkdir -p "$D"
"$PROGRAM" --headless --gif "$D/intro.gif" --webp "$D/intro.webp" >/dev/null 2>&1 </dev/null &
pid=$!
for _ in $(seq 100); do [ -n "$(listing "$D")" ] && break; sleep 0.1; done
written=$(listing "$D")
kill -9 "$pid"
wait "$pid" 2>/dev/null
for _ in $(seq 50); do [ -z "$(listing "$D")" ] && break; sleep 0.1; done
check "killed while writing: its files were there under hidden names" \
    bash -c '[[ "$0" == .vorn-intro-*" ".vorn-intro-*" " ]]' "$written"
check "killed while writing: nothing is left" equals "$(listing "$D")" ""

# --- One file, one option, however it is spelled. -------------------------------------------
D=$WORK/same
mkdir -p "$D"
echo old >"$D/a"
ln "$D/a" "$D/hard"
ln -s a "$D/soft"
windows_dir="Z:$(tr / '\\' <<<"$D")"
for pair in "a ./a" "a A" "a $windows_dir\\a" "a hard" "a soft" "new NEW" "new ..\\same\\new"; do
    first=${pair% *} second=${pair#* }
    (cd "$D" && "$PROGRAM" --headless --frames 2 --raw "$first" --gif "$second") \
        >"$WORK/out" 2>"$WORK/err"
    CODE=$? ERR=$(cat "$WORK/err")
    check "'$first' and '$second' are one file: code 2, one line naming both options" \
        equals "$CODE:$(one_line_naming "$ERR" "--raw and --gif" && echo named)" "2:named"
    check "'$first' and '$second': nothing written" \
        equals "$(cat "$D/a"):$(listing "$D")" "old:a hard soft "
done
# (Wine cannot tell which volume holds a standard stream it was handed, so "-" beside another
# name of standard output's file, and frames to the file that standard error goes to, are
# checked with the native build only.)

# --- Devices: NUL is written into and stays NUL; the console is a terminal. -----------------
D=$WORK/devices
mkdir -p "$D"
run --headless --frames 2 --raw NUL --gif "$D/intro.gif"
check "NUL: code 0, the GIF written, nothing else" equals "$CODE:$(listing "$D")" "0:intro.gif "
for console in CON conout\$; do
    run --headless --frames 2 --raw "$console"
    check "$console: code 2, one line: a terminal" \
        equals "$CODE:$(one_line_naming "$ERR" "is a terminal" && echo one)" "2:one"
done

# --- Ctrl+C in the console (Wine turns SIGINT into it): the usual shutdown. -----------------
D=$WORK/stopped
mkdir -p "$D"
script -qfec "$PROGRAM --headless --frames 100000 --gif $D/intro.gif 2>$D/err" /dev/null \
    >"$D/console" </dev/null &
session=$!
pid=
for _ in $(seq 100); do
    pid=$(pgrep -f "^$EXE --headless --frames 100000 --gif $D/intro.gif")
    [ -n "$pid" ] && break
    sleep 0.1
done
sleep 1
kill -INT "$pid"
wait "$session"
CODE=$?
check "Ctrl+C: code 130" equals "$CODE" 130
check "Ctrl+C: the GIF is complete" bash -c '"$0" "$1" | grep -q "^loop 0$"' "$PROBE" "$D/intro.gif"
# (Wine's console draws each character apart, with cursor moves for spaces.)
check "Ctrl+C: the credit message on the console" \
    bash -c 'sed "s/\x1b\[[0-9;?]*[A-Za-z]//g" "$0" | grep -q "PoLMuSKaDi"' "$D/console"
rm "$D/intro.gif"
check "Ctrl+C: nothing else is left" equals "$(cat "$D/err"):$(listing "$D")" ":console err "

# --- A standard output that was closed. --------------------------------------------------------
"$PROGRAM" --help >&- 2>"$WORK/err"
CODE=$? ERR=$(cat "$WORK/err")
check "--help to a closed standard output: code 8, one line" \
    equals "$CODE:$(one_line "$ERR" && echo one)" "8:one"

finish
