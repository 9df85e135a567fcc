#!/usr/bin/env bash
# The intro as a caller receives it over a slow or distant line: bench/link_relay.cpp on
# 127.0.0.1 limits the rate and adds a delay each way, and bench/link_caller.cpp answers as
# the caller's terminal and measures what arrives. The program runs as a door on the
# caller's socket (--door32, the socket on its standard input and output, as some boards
# pass it), and on a pseudo-terminal (--terminal, as a board's standard-I/O door or telnetd
# gives it). It prints the figures beside their targets and never fails.
# Usage: bench/link_bench.sh [BUILD]   (the build directory, configured with VORN_BENCH)
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tests/cli/common.sh"

echo
echo "Link: the caller's end of a limited line (link_relay on 127.0.0.1)"
for target in vorn-intro link_relay link_caller; do
    cmake --build "$BUILD" --target "$target" -j 2 >/dev/null ||
        { echo "  skipped: $target does not build"; exit 0; }
done
PROGRAM=$(realpath "$BUILD/vorn-intro")
# A board that passes the caller's socket on standard input and output, with an ANSI caller.
printf '%s\r\n' 2 0 56000 "VorN QuELtA BBS" 1 Caller caller 10 60 1 1 >"$WORK/door32.sys"

# link TERMINAL WAY RATE DELAY [OPTION]: one caller through the relay; prints a line of
# figures. On a pseudo-terminal TERM is xterm's, as ssh or telnetd passes it on; a door's
# caller is told of by its drop file only.
link() {
    local terminal=$1 way=$2 rate=$3 delay=$4 option=${5:-} program line
    line="$((rate / 1000)) kbit/s"
    [ $((rate % 1000000)) -eq 0 ] && line="$((rate / 1000000)) Mbit/s"
    if [ "$way" = door ]; then
        program=(-- "$PROGRAM" --door32 "$WORK/door32.sys" $option)
    else
        program=(--pty 80x25 -- "$PROGRAM" --terminal $option)
    fi
    rm -f "$WORK/relay.log"
    TERM=xterm COLORTERM= "$BUILD/link_relay" --once --rate "$rate" --delay "$delay" \
        --log "$WORK/relay.log" "${program[@]}" >"$WORK/listening" 2>"$WORK/relay.err" &
    local relay=$!
    for _ in $(seq 100); do grep -q listening "$WORK/listening" && break; sleep 0.05; done
    local port
    port=$(sed -n 's/^listening 127.0.0.1://p' "$WORK/listening")
    "$BUILD/bench/link_caller" --terminal "$terminal" --size 80x25 "127.0.0.1:$port" >"$WORK/caller"
    wait "$relay"
    local code
    code=$(sed -n 's/^[0-9.]* exit //p' "$WORK/relay.log" | tail -n 1)
    value() { sed -n "s/^$1 //p" "$WORK/caller"; }
    # Why there is no picture: the program's line, on the terminal or on standard error.
    local why
    why=$(grep -h -m 1 '^vorn-intro: ' "$WORK/relay.err" 2>/dev/null || value text)
    awk -v first="$(value first-picture)" -v seconds="$(value settled-seconds)" \
        -v pictures="$(value settled-pictures)" -v bytes="$(value settled-bytes)" \
        -v escape="$(value escape-to-end)" -v code="${code:-?}" -v why="$why" \
        -v name="$terminal, $way, $line, ${delay} ms${option:+, $option}" \
        -v picture="$(value picture)" 'BEGIN {
        if (pictures == 0) {
            printf "  %-38s no picture, exit code %s: %s\n", name, code, why
            exit
        }
        printf "  %-38s %6.1f %6.0f %6.2f s %6.2f s %4s  %s\n", name, pictures / seconds,
            bytes / pictures, first, escape == "" ? -1 : escape, code, picture
    }'
}

printf '  %-38s %6s %6s %8s %8s %4s  %s\n' "terminal, way, line, delay" "fps" "bytes" \
    "first" "Escape" "exit" "picture"
printf '  %-38s %6s %6s %8s %8s %4s\n' "targets for cells at 56 kbit/s" ">= 20" "<= 400" \
    "< 1 s" "< 1 s" 0
# A board's caller (ANSI, code page 437) through a telnet door, and an xterm over ssh or
# telnet (UTF-8).
link ansi door 56000 50
link xterm pty 56000 50
echo "  targets, sixel at 1 Mbit/s and 150 ms: a picture (no exit 10), Escape < 1 s, exit 0"
link sixel door 1000000 150
link sixel pty 1000000 150
link sixel pty 1000000 150 --sixel
echo "  (frames a second and bytes a frame once the water has settled, 4 to 10 s after the"
echo "   first picture; the first picture and Escape to the end of the connection as the"
echo "   caller sees them, the line's delay included)"
exit 0
