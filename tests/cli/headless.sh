#!/usr/bin/env bash
# The built program run with no display: frames, console bytes and exit codes.
PROGRAM=$1
. "$(dirname "$0")/common.sh"

run --headless --frames 3 --raw "$WORK/frames.raw"
check "escape after frame 3 ends with code 0" equals "$CODE" 0
check "standard output is the credit message, byte for byte" equals "$OUT" "$CREDIT"
check "nothing on standard error" equals "$ERR" ""
check "three frames of 64,000 indices" equals "$(stat -c %s "$WORK/frames.raw")" 192000
check "no temporary file left" equals "$(ls "$WORK" | grep -c 'frames.raw.')" 0
first=$(head -c 64000 "$WORK/frames.raw" | od -An -v -tu1 -w1 | sort -un | tr -d ' ' | tr '\n' ' ')
check "the first frame holds the picture's and the text's indices" equals "$first" "1 2 6 "

# Frame f of a raw file, one index a line.
frame_values() { tail -c +$((($2 - 1) * 64000 + 1)) "$1" | head -c 64000 | od -An -v -tu1 -w1; }
run --headless --frames 12 --raw "$WORK/water.raw"
water=$(frame_values "$WORK/water.raw" 10 | awk '$1 == 3 || $1 == 4' | wc -l)
check "frame 10 has the first 30 water pixels" equals "$water" 30
row199=$(frame_values "$WORK/water.raw" 10 | tail -n 320 | awk '$1 == 3 || $1 == 4' | wc -l)
check "all of them in row 199" equals "$row199" 30
check "frame 9 has none" equals "$(frame_values "$WORK/water.raw" 9 | awk '$1 == 3 || $1 == 4' | wc -l)" 0

run --headless --no-fpu
check "no coprocessor: code 1" equals "$CODE" 1
check "no coprocessor: complaint then credit" equals "$OUT" "FPU not found...$CREDIT"

for bad in "--frames 0" "--frames -3" "--frames ten" "--frames" "--raw" "--bogus" "extra"; do
    # shellcheck disable=SC2086
    run --headless $bad
    check "'$bad' is refused with code 2" equals "$CODE" 2
    check "'$bad' gets one line on standard error" one_line "$ERR"
    check "'$bad' starts nothing" equals "$OUT" ""
done

run --headless --frames 2 --raw "$WORK/missing/dir/frames.raw"
check "unwritable output: code 5" equals "$CODE" 5
check "unwritable output: one line naming the file" one_line "$ERR"
check "unwritable output: nothing started" equals "$OUT" ""

echo old >"$WORK/kept.raw"
chmod a-w "$WORK"
run --headless --frames 2 --raw "$WORK/kept.raw"
chmod u+w "$WORK"
if [ "$(id -u)" -ne 0 ]; then
    check "read-only directory: code 5, old file kept" equals "$CODE:$(cat "$WORK/kept.raw")" "5:old"
fi

run --help
check "--help lists the options" bash -c '[[ "$0" == *--headless* && "$0" == *--frames* && "$0" == *--raw* ]]' "$OUT"
check "--help ends with code 0" equals "$CODE" 0

DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= run --frames 1
check "no display: code 3" equals "$CODE" 3
check "no display: one line that names --headless" bash -c '[[ "$0" == *--headless* ]]' "$ERR"

finish
