#!/usr/bin/env bash
# Output files under hostile conditions: several outputs as one set, one file under two
# names, devices, FIFOs and links, limits, long names, closed standard streams and a failing
# console.
PROGRAM=$1
PROBE=$2
. "$(dirname "$0")/common.sh"

# What is in a directory, one name a line, hidden names too.
listing() { ls -A "$1" | tr '\n' ' '; }

# --- Several outputs are one set: a failure anywhere leaves every old file as it was. ----
D=$WORK/set
mkdir -p "$D/somedir"
for case in "an output that is a directory:--rgb $D/somedir" \
    "an output in a missing directory:--gif $D/missing/intro.gif" \
    "a file-size limit on one of them:--rgb $D/big.rgb"; do
    name=${case%%:*} options=${case#*:}
    echo old >"$D/keep.raw"
    echo old >"$D/keep.png"
    before=$(listing "$D")
    # shellcheck disable=SC2086
    FILE_LIMIT=200 run --headless --frames 3 --raw "$D/keep.raw" --screenshot "$D/keep.png" $options
    check "$name: code 5, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "5:one"
    check "$name: the old files are untouched, nothing new is left" \
        equals "$(cat "$D/keep.raw" "$D/keep.png" | tr '\n' ' '):$(listing "$D")" "old old :$before"
done

# --- One file, one option, however it is spelled. -------------------------------------------
D=$WORK/same
mkdir -p "$D"
echo old >"$D/a"
ln -s a "$D/soft"
ln "$D/a" "$D/hard"
for pair in "a ./a" "a soft" "a hard" "new ./new" "new ../same/new"; do
    first=${pair% *} second=${pair#* }
    (cd "$D" && "$PROGRAM" --headless --frames 2 --raw "$first" --gif "$second") \
        >"$WORK/out" 2>"$WORK/err"
    CODE=$? ERR=$(cat "$WORK/err")
    check "'$first' and '$second' are one file: code 2" equals "$CODE" 2
    check "'$first' and '$second': one line naming both options" \
        bash -c '[[ $(wc -l <<<"$0") -eq 1 && "$0" == *--raw* && "$0" == *--gif* ]]' "$ERR"
    check "'$first' and '$second': nothing written" equals "$(cat "$D/a"):$(listing "$D")" "old:a hard soft "
done
"$PROGRAM" --headless --frames 2 --rgb - --raw /dev/stdout >"$WORK/out" 2>"$WORK/err"
check "- and /dev/stdout are one file: code 2" equals "$?" 2

# --- Devices, FIFOs and sockets are written into, links keep being links. ------------------
D=$WORK/special
mkdir -p "$D"
if [ "$(id -u)" -eq 0 ] && mknod "$D/null" c 1 3 && mknod "$D/full" c 1 7; then
    run --headless --frames 2 --raw "$D/null" --gif "$D/intro.gif"
    check "a null device: code 0, still a device, the GIF written" \
        equals "$CODE:$(stat -c %F "$D/null"):$(listing "$D")" "0:character special file:full intro.gif null "
    run --headless --frames 2 --raw "$D/full"
    check "a full device: code 5, one line, still a device" \
        equals "$CODE:$(one_line "$ERR" && echo one):$(stat -c %F "$D/full")" "5:one:character special file"
    rm -f "$D/null" "$D/full" "$D/intro.gif"
fi
mkfifo "$D/fifo"
wc -c <"$D/fifo" >"$WORK/fifo.count" &
reader=$!
run --headless --frames 3 --raw "$D/fifo"
wait "$reader"
check "a FIFO: code 0, 3 frames through it, still a FIFO" \
    equals "$CODE:$(tr -d ' ' <"$WORK/fifo.count"):$(stat -c %F "$D/fifo")" "0:192000:fifo"
if command -v python3 >/dev/null; then
    python3 - "$D/socket" >"$WORK/socket.count" <<'EOF' &
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(1)
connection, _ = server.accept()
total = 0
while True:
    data = connection.recv(65536)
    if not data:
        break
    total += len(data)
print(total)
EOF
    reader=$!
    for _ in $(seq 50); do [ -S "$D/socket" ] && break; sleep 0.1; done
    run --headless --frames 2 --raw "$D/socket"
    wait "$reader"
    check "a socket: code 0, 2 frames through it, still a socket" \
        equals "$CODE:$(cat "$WORK/socket.count"):$(stat -c %F "$D/socket")" "0:128000:socket"
fi
mkdir "$D/elsewhere"
echo old >"$D/elsewhere/real.raw"
ln -s elsewhere/real.raw "$D/link.raw"
ln -s elsewhere/new.raw "$D/dangling.raw"
run --headless --frames 2 --raw "$D/link.raw" --rgb "$D/dangling.raw"
check "links: code 0, both still links" \
    equals "$CODE:$(stat -c %F "$D/link.raw"):$(stat -c %F "$D/dangling.raw")" \
    "0:symbolic link:symbolic link"
check "links: the files they point to are written" \
    equals "$(stat -c %s "$D/elsewhere/real.raw" "$D/elsewhere/new.raw" | tr '\n' ' ')" "128000 384000 "

# --- Nothing left behind, whatever ends the run. ---------------------------------------------
D=$WORK/litter
mkdir -p "$D"
"$PROGRAM" --headless --raw "$D/endless.raw" >/dev/null 2>&1 &
pid=$!
sleep 1
kill -9 "$pid"
wait "$pid" 2>/dev/null
check "killed: nothing left in the directory" equals "$(listing "$D")" ""
FILE_LIMIT=100 run --headless --frames 5 --raw "$D/limited.raw"
check "a file-size limit: code 5, one line naming the file, nothing left" \
    equals "$CODE:$(one_line_naming "$ERR" limited.raw && echo named):$(listing "$D")" "5:named:"

# --- Names as long as the file system takes. ------------------------------------------------
long=$(printf 'n%.0s' $(seq 251)).raw
run --headless --frames 2 --raw "$WORK/$long"
check "a 255-byte name: code 0, written" equals "$CODE:$(stat -c %s "$WORK/$long")" "0:128000"
run --headless --frames 2 --raw "$WORK/x$long"
check "a 256-byte name: code 5, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "5:one"

# --- Closed standard streams. ---------------------------------------------------------------
D=$WORK/closed
mkdir -p "$D"
# The /dev/null put in place of a closed stream takes no output file's place; what the console
# writes to it goes nowhere, and the run says so. Frames 1 to 9 are the same and make one GIF
# frame; frame 11 another.
"$PROGRAM" --headless --frames 12 --gif "$D/intro.gif" >&- 2>"$WORK/err"
CODE=$? ERR=$(cat "$WORK/err")
check "standard output closed: code 8, one line, the GIF complete and holding only frames" \
    equals "$CODE:$(one_line_naming "$ERR" credit && echo named):$("$PROBE" "$D/intro.gif" | sed -n 2p)" \
    "8:named:frames 2"
"$PROGRAM" --help >&- 2>"$WORK/err"
CODE=$? ERR=$(cat "$WORK/err")
check "--help to a closed standard output: code 8, one line" \
    equals "$CODE:$(one_line_naming "$ERR" "standard output" && echo named)" "8:named"
"$PROGRAM" --headless --frames 2 --raw - >/dev/null 2>&-
check "frames to standard output, the credit to a closed standard error: code 8" equals "$?" 8
"$PROGRAM" --headless --frames 4 --rgb - --raw "$D/frames.raw" >&- 2>"$WORK/err"
CODE=$? ERR=$(cat "$WORK/err")
check "frames to a closed standard output: code 5, one line, nothing left" \
    equals "$CODE:$(one_line_naming "$ERR" "standard output" && echo named):$(listing "$D")" \
    "5:named:intro.gif "
"$PROGRAM" --headless --frames 2 --raw "$D/frames.raw" >"$WORK/out" 2>&- <&-
check "standard error and input closed: code 0, the credit, the frames" \
    equals "$?:$(cat "$WORK/out"):$(stat -c %s "$D/frames.raw")" "0:$CREDIT:128000"

# --- The credit message that cannot be written. ---------------------------------------------
"$PROGRAM" --headless --frames 2 --raw "$D/full.raw" >/dev/full 2>"$WORK/err"
CODE=$? ERR=$(cat "$WORK/err")
check "credit to a full device: code 8, one line, the frames kept" \
    equals "$CODE:$(one_line_naming "$ERR" credit && echo named):$(stat -c %s "$D/full.raw")" \
    "8:named:128000"
if command -v python3 >/dev/null; then
    # A pipe whose reader has gone before the first byte: SIGPIPE must not end the program.
    python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.call(sys.argv[1:], stdout=w, stderr=subprocess.DEVNULL) & 255)' \
        "$PROGRAM" --headless --frames 2 --raw "$D/piped.raw"
    CODE=$?
    check "credit to a closed pipe: code 8, not SIGPIPE, the frames kept" \
        equals "$CODE:$(stat -c %s "$D/piped.raw")" "8:128000"
fi

# --- An error after a started line on the same terminal starts a line of its own. ----------
if command -v script >/dev/null; then
    script -qec "bash -c 'trap \"\" XFSZ; ulimit -f 100; exec $PROGRAM --headless --frames 5 --raw $WORK/tty.raw'" \
        /dev/null >"$WORK/tty" </dev/null
    check "on a terminal, the error after the credit starts on a line of its own" \
        grep -q 'BBS !$' <(tr -d '\r' <"$WORK/tty" | grep -B1 '^vorn-intro: ' | head -n 1)
    check "... and the credit line is not broken" grep -q 'underground BBS !' "$WORK/tty"
fi

# --- The last step too is all or nothing. ----------------------------------------------------
# The screenshot replaces an old file and the GIF takes a free name before the WebP's rename
# fails: they are put back, the old screenshot the same file as before, the GIF's name free.
D=$WORK/renames
mkdir -p "$D"
chmod 1777 "$D" && chmod 711 "$WORK" # for the other user's case
for case in "a target that became a directory" "an immutable target" \
    "another user's target in a sticky directory"; do
    find "$D" -mindepth 1 -delete
    echo old >"$D/keep.png"
    echo old >"$D/victim.webp"
    as=()
    case $case in
    "an immutable"*)
        if [ "$(id -u)" -ne 0 ] || ! chattr +i "$D/victim.webp" 2>/dev/null; then
            echo "# $case: the file system or the user cannot make one here; skipped"
            continue
        fi
        ;;
    "another user's"*)
        if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
            echo "# $case: needs root and setpriv to be another user; skipped"
            continue
        fi
        chown nobody "$D/keep.png"
        chmod 666 "$D/victim.webp" # writable by all, but only root may replace it
        as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
        ;;
    esac
    inode=$(stat -c %i "$D/keep.png")
    options=(--headless --screenshot "$D/keep.png" --gif "$D/fresh.gif" --webp "$D/victim.webp")
    if [[ $case == *directory* ]]; then
        "$PROGRAM" "${options[@]}" >/dev/null 2>"$WORK/err" &
        PID=$!
        sleep 0.5
        rm "$D/victim.webp" && mkdir "$D/victim.webp"
        kill -TERM "$PID"
        wait "$PID"
        CODE=$? ERR=$(cat "$WORK/err")
    else
        (cd "$D" && "${as[@]}" "$PROGRAM" "${options[@]}" --frames 3) >/dev/null 2>"$WORK/err"
        CODE=$? ERR=$(cat "$WORK/err")
    fi
    [[ $case == "an immutable"* ]] && chattr -i "$D/victim.webp"
    check "$case: code 5, one line naming it" \
        equals "$CODE:$(one_line_naming "$ERR" victim.webp && echo named)" "5:named"
    check "$case: the old screenshot is the same file, nothing new is left" \
        equals "$(cat "$D/keep.png"):$(stat -c %i "$D/keep.png"):$(listing "$D")" \
        "old:$inode:keep.png victim.webp "
done
chmod 700 "$WORK"

# --- Frames and messages never share a stream. ------------------------------------------------
# Standard error going where frames are written in place (standard output's file or pipe, by
# any name; a FIFO) is a usage error: nothing starts, and that stream gets only the one line.
D=$WORK/shared
mkdir -p "$D"
mkfifo "$D/fifo"
for case in "a file:--gif -" "a pipe:--raw -" "a file by another name:--rgb /dev/stdout" \
    "a FIFO:--raw $D/fifo"; do
    name=${case%%:*} options=${case#*:}
    # shellcheck disable=SC2086
    case $name in
    "a pipe")
        "$PROGRAM" --headless --frames 20 $options 2>&1 | cat >"$D/stream"
        CODE=${PIPESTATUS[0]}
        ;;
    "a FIFO")
        cat "$D/fifo" >"$D/stream" &
        "$PROGRAM" --headless --frames 20 $options 2>"$D/fifo"
        CODE=$?
        wait $!
        ;;
    *)
        "$PROGRAM" --headless --frames 20 $options >"$D/stream" 2>&1
        CODE=$?
        ;;
    esac
    check "standard error into $name with the frames: code 2, the stream holds just the line" \
        equals "$CODE:$(one_line "$(cat "$D/stream")" && head -c 12 "$D/stream")" "2:vorn-intro: "
done
"$PROGRAM" --headless --frames 3 --rgb /dev/stdout 2>"$WORK/err" | wc -c >"$D/count"
check "another name for standard output is standard output: the credit on standard error" \
    equals "$(cat "$D/count"):$(cat "$WORK/err")" "576000:$CREDIT"
"$PROGRAM" --headless --frames 3 --raw - >/dev/null 2>&1
check "frames and messages both to /dev/null: code 0" equals "$?" 0

# --- No frames to a terminal. ----------------------------------------------------------------
if command -v script >/dev/null; then
    for options in "--headless --frames 3 --gif -" "--terminal --rgb -" \
        "--headless --frames 3 --raw /dev/tty" "--headless --frames 3 --screenshot \$(tty)"; do
        script -qec "$PROGRAM $options" /dev/null >"$WORK/tty" </dev/null
        CODE=$? ERR=$(tr -d '\r' <"$WORK/tty")
        check "'$options' on a terminal: code 2, one line naming the terminal, nothing else" \
            equals "$CODE:$(one_line_naming "$ERR" "is a terminal" && echo named)" "2:named"
    done
fi

# --- A replaced file keeps its mode, owner and group; a new one has the umask's mode. --------
D=$WORK/attributes
mkdir -p "$D"
owner=$(id -un):$(id -gn)
for file in a.raw b.gif c.png; do echo old >"$D/$file"; done
chmod 600 "$D/a.raw"
chmod 640 "$D/b.gif"
chmod 755 "$D/c.png"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$D/b.gif"
before=$(stat -c '%n %a %U:%G' "$D"/{a.raw,b.gif,c.png} | tr '\n' ' ')
(umask 027 && exec "$PROGRAM" --headless --frames 3 --raw "$D/a.raw" --gif "$D/b.gif" \
    --screenshot "$D/c.png" --rgb "$D/d.rgb" >/dev/null 2>&1)
check "replaced files: code 0, the same modes, owners and groups" \
    equals "$?:$(stat -c '%n %a %U:%G' "$D"/{a.raw,b.gif,c.png} | tr '\n' ' ')" "0:$before"
check "replaced files: written, and a new file of mode 640 under umask 027" \
    equals "$(stat -c '%s' "$D/a.raw"):$(stat -c '%a %U:%G' "$D/d.rgb")" "192000:640 $owner"

finish
