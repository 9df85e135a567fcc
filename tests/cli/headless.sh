#!/usr/bin/env bash
# The built program run with no display: frames, console bytes and exit codes.
PROGRAM=$1
PROBE=$2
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

# Recording: frame 300 of the raw indices against the screenshot, the RGB stream, the GIF and
# the WebP.
run --headless --frames 300 --raw "$WORK/rec.raw" --screenshot "$WORK/rec.png" \
    --gif "$WORK/rec.gif" --rgb "$WORK/rec.rgb" --webp "$WORK/rec.webp"
check "recording: code 0, the credit on standard output, nothing on standard error" \
    equals "$CODE:$OUT:$ERR" "0:$CREDIT:"
check "recording: no temporary file left" equals "$(ls "$WORK" | grep -c 'rec\..*\.')" 0
check "screenshot: 320 x 200, a palette of the frame's 5 colours" \
    equals "$("$PROBE" "$WORK/rec.png")" $'size 320x200\npalette 5'
# Indices 1 to 6 in true colour: each 6-bit DAC level v as v * 255 / 63, rounded.
frame_values "$WORK/rec.raw" 300 |
    awk 'BEGIN { split("5d6da6 395582 244569 002d51 ffffff ffffff", c, " ") } { print c[$1] }' \
        >"$WORK/rec.expected"
"$PROBE" "$WORK/rec.png" 1 | od -An -v -tx1 -w3 | tr -d ' ' >"$WORK/rec.shown"
check "screenshot: every pixel is its raw index's colour" cmp -s "$WORK/rec.expected" "$WORK/rec.shown"
check "RGB stream: 300 frames of 192,000 bytes" equals "$(stat -c %s "$WORK/rec.rgb")" 57600000
rgb_frame() { tail -c +$((($2 - 1) * 192000 + 1)) "$1" | head -c 192000; }
check "RGB stream: the last frame is the screenshot" \
    cmp -s <(rgb_frame "$WORK/rec.rgb" 300) <("$PROBE" "$WORK/rec.png" 1)
# An animation's delays: distinct values, then their sum.
delay_summary() { # probe output
    local delays
    delays=$(sed -n 's/^delays //p' <<<"$1")
    echo "$(tr ' ' '\n' <<<"$delays" | sort -nu | tr '\n' ' ')/$(($(tr ' ' '+' <<<"$delays")))"
}
gif=$("$PROBE" "$WORK/rec.gif")
gif_frames=$(sed -n 's/^frames //p' <<<"$gif")
check "GIF: 320 x 200, looping for ever" equals "$(sed -n '1p;3p' <<<"$gif")" $'size 320x200\nloop 0'
# 300 frames at 70.086 a second last 4.28 s; no delay is one that browsers would stretch. The
# first GIF frame lasts 0.14 s: the water starts in intro frame 10.
check "GIF: delays of 2 or 3 hundredths after the first, adding up to 4.28 s" \
    equals "$(delay_summary "$gif")" "2 3 14 /428"
check "GIF: the last frame is intro frame 299" \
    cmp -s <(rgb_frame "$WORK/rec.rgb" 299) <("$PROBE" "$WORK/rec.gif" "$gif_frames")
webp=$("$PROBE" "$WORK/rec.webp")
webp_frames=$(sed -n 's/^frames //p' <<<"$webp")
check "WebP: 320 x 200, looping for ever" equals "$(sed -n '1p;3p' <<<"$webp")" $'size 320x200\nloop 0'
# Every frame, 14 or 15 ms after the one before, 128 ms for the first nine that are the same.
check "WebP: delays of 14 and 15 ms after the first, adding up to 4280 ms" \
    equals "$(delay_summary "$webp")" "14 15 128 /4280"
check "WebP: the last frame is the screenshot" \
    cmp -s <("$PROBE" "$WORK/rec.webp" "$webp_frames") <("$PROBE" "$WORK/rec.png" 1)
check "WebP: frame 100 is intro frame 108" \
    cmp -s <(rgb_frame "$WORK/rec.rgb" 108) <("$PROBE" "$WORK/rec.webp" 100)

# --scale and --aspect shape them all; frames on standard output move the credit to standard
# error.
for shape in "--scale 2:640x400" "--aspect:320x240" "--scale 3 --aspect:960x720"; do
    options=${shape%:*} size=${shape#*:}
    # shellcheck disable=SC2086
    run --headless --frames 3 $options --screenshot "$WORK/shape.png" --gif "$WORK/shape.gif" \
        --webp "$WORK/shape.webp" --rgb -
    sizes=$(for file in png gif webp; do "$PROBE" "$WORK/shape.$file" | head -n 1; done)
    check "$options: screenshot, GIF and WebP are $size" \
        equals "$sizes" "$(printf 'size %s\n' "$size" "$size" "$size")"
    check "$options: three RGB frames on standard output" \
        equals "$(stat -c %s "$WORK/out")" $((3 * ${size%x*} * ${size#*x} * 3))
    check "$options: the credit on standard error" equals "$CODE:$ERR" "0:$CREDIT"
done

run --headless --frames 12 --webp -
cp "$WORK/out" "$WORK/stdout.webp"
check "WebP on standard output: code 0, the credit on standard error, frames 1 (to 9), 10, 11, 12" \
    equals "$CODE:$ERR:$("$PROBE" "$WORK/stdout.webp" | sed -n 2p)" "0:$CREDIT:frames 4"

# A disk that fills up while frames are written: a small file system where that can be had,
# otherwise a limit on the size of files. The file that was there before stays.
mkdir "$WORK/full"
echo old >"$WORK/full/intro.gif"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$WORK/full" 2>/dev/null; then
    echo old >"$WORK/full/intro.gif"
    run --headless --frames 700 --gif "$WORK/full/intro.gif" --screenshot "$WORK/full/last.png"
    full="disk full"
    check "$full: the old file is kept, nothing else is left" \
        equals "$(ls "$WORK/full"):$(cat "$WORK/full/intro.gif")" "intro.gif:old"
    umount "$WORK/full"
else
    FILE_LIMIT=64 run --headless --frames 700 --gif "$WORK/full/intro.gif" --screenshot "$WORK/full/last.png"
    full="file size limit"
    check "$full: the old file is kept, nothing else is left" \
        equals "$(ls "$WORK/full"):$(cat "$WORK/full/intro.gif")" "intro.gif:old"
fi
check "$full: code 5" equals "$CODE" 5
check "$full: one line naming the file" one_line_naming "$ERR" full/intro.gif
# The WebP is written whole at the end, where the limit stops it.
FILE_LIMIT=64 run --headless --frames 700 --webp "$WORK/full/intro.webp"
check "WebP over the file size limit: code 5, one line naming the file, nothing left" \
    equals "$CODE:$(one_line_naming "$ERR" full/intro.webp && echo named):$(ls "$WORK/full")" \
    "5:named:intro.gif"

# The progress bar shows on a terminal, for more than a second's worth of frames only.
if command -v script >/dev/null; then
    for frames in 71 70; do
        script -qec "$PROGRAM --headless --frames $frames --raw $WORK/bar.raw" /dev/null >"$WORK/tty" </dev/null
        bar=$(grep -c 'recording \[#*\] 100%' "$WORK/tty")
        check "a terminal and $frames frames: $([ $frames -gt 70 ] && echo a || echo no) progress bar" \
            equals "$bar" "$([ $frames -gt 70 ] && echo 1 || echo 0)"
    done
fi

run --headless --no-fpu
check "no coprocessor: code 1" equals "$CODE" 1
check "no coprocessor: complaint then credit" equals "$OUT" "FPU not found...$CREDIT"

for kb in 100 160; do
    run --headless --memory "$kb" --frames 5 --raw "$WORK/small.raw"
    check "$kb KB of memory: code 4" equals "$CODE" 4
    check "$kb KB of memory: one line, no credit" equals "$(one_line "$ERR" && echo yes):$OUT" "yes:"
    check "$kb KB of memory: no file left" equals "$(ls "$WORK" | grep -c small)" 0
done
# The memory the intro needs: one figure, stated alike by --help, the README and the manual
# page, and exactly enough.
run --help
need=$(printf '%s\n' "$OUT" | sed -n 's/.*(the intro needs \([0-9]*\)).*/\1/p')
readme=$(sed -n 's/^| `--memory KB` |.* the intro needs \([0-9]*\) |$/\1/p' \
    "$(dirname "$0")/../../README.md")
manual=$(sed -n 's/^The intro needs \([0-9]*\); with less.*/\1/p' \
    "$(dirname "$0")/../../packaging/vorn-intro.6")
check "--help, the README and the manual page state the same memory figure" \
    equals "${need:-none}:${need:-none}" "${readme:-none}:${manual:-none}"
run --headless --memory "$((need - 1))" --frames 2
check "$((need - 1)) KB of memory: code 4" equals "$CODE" 4
run --headless --memory "$need" --frames 2
check "$need KB of memory is enough" equals "$CODE" 0

mkdir "$WORK/refused"
for bad in "--frames 0" "--frames -3" "--frames ten" "--frames" "--raw" "--bogus" "extra" \
    "--memory 63" "--memory 641" "--memory" \
    "--scale 0" "--scale 11" "--scale x" "--scale" "--screenshot" "--gif" "--rgb" "--webp" \
    "--scaling" "--scaling smooth" "--scaling Sharp" \
    "--rgb - --raw -" "--webp - --rgb -" "--raw $WORK/refused/a --rgb $WORK/refused/a" \
    "--raw --frames 3" "--screenshot -h" "--frames --raw x" "--scale --aspect" "--window" \
    "--terminal" "-- --frames 3" "--frames 3 -- extra" "--frames 150509190 --webp x"; do
    # shellcheck disable=SC2086
    run --headless --gif "$WORK/refused/intro.gif" $bad
    check "'$bad' is refused with code 2" equals "$CODE" 2
    check "'$bad' gets one line on standard error" one_line "$ERR"
    check "'$bad' starts nothing" equals "$OUT:$(ls "$WORK/refused")" ":"
done
# Values and names with line ends in them still make one line.
run --headless --frames $'5\n'
check "a line end in a value: code 2, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "2:one"
run --headless $'--bogus\n'
check "a line end in an option: code 2, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "2:one"
run --headless --frames 2 --raw "$WORK/missing/a"$'\nb'
check "a line end in a file name: code 5, one line" equals "$CODE:$(one_line "$ERR" && echo one)" "5:one"

# What each refusal says, one line; what came from the command line is shown with its
# control characters (C0, DEL, and C1 as single bytes or as UTF-8) as "?", UTF-8 text kept.
refusal() { # the line expected after "vorn-intro: ", then the arguments
    local expected="vorn-intro: $1"
    shift
    run "$@"
    check "$(printf '%q ' "$@"): code 2, one line saying what is wrong" \
        equals "$CODE:$ERR" "2:$expected"
}
refusal "--frames needs a whole number of at least 1, not '?[2J?7?'" --frames $'\e[2J\x9b7\x7f'
refusal "--frames needs a whole number of at least 1, not 'été??'" --frames $'été\xc2\x9b\x85'
refusal "unknown option '--bogus??' (see --help)" $'--bogus\t\xc2\x90'
refusal "--frames needs a whole number of at least 1, not '-3'" --headless --frames -3
refusal "--raw needs a file name, or - for standard output, not '--headless' (a file whose name begins with - is written ./--headless)" \
    --raw --headless
refusal "--gif needs a file name, or - for standard output, not '-h' (a file whose name begins with - is written ./-h)" \
    --headless --gif -h
refusal "--scaling needs sharp, integer or nearest, not '--window'" --scaling --window
refusal "--headless and --window cannot be combined" --headless --window
refusal "--window and --terminal cannot be combined" --terminal --window
refusal "unexpected argument 'extra': vorn-intro takes options only" --headless extra
refusal "unexpected argument '--frames' after --: vorn-intro takes options only" --headless -- --frames 3
refusal "--webp holds at most 150509189 frames (24.8 days), fewer than --frames asks for" \
    --headless --frames 150509190 --webp "$WORK/refused/long.webp"
run --headless --frames 2 --raw "$WORK/missing/"$'a\x1b]0;x\a\x9b\xc2\x9bé'
check "a file name's control characters: code 5, one line naming the file with ? for them" \
    equals "$CODE:$ERR" "5:vorn-intro: $WORK/missing/a?]0;x???é: cannot create: No such file or directory"
# As many frames as a WebP holds pass; the run then stops short of memory, leaving nothing.
run --headless --frames 150509189 --webp "$WORK/refused/long.webp" --memory 100
check "--frames 150509189 with --webp is taken (code 4, no file left)" \
    equals "$CODE:$(ls "$WORK/refused")" "4:"
# -- may end the options; a file whose name begins with - is named with ./ in front.
cd "$WORK/refused" || exit 1
run --headless --frames 2 --raw ./-frames.raw --
cd - >/dev/null || exit 1
check "--raw ./-frames.raw --: code 0, the file written" \
    equals "$CODE:$(stat -c %s -- "$WORK/refused/-frames.raw")" "0:128000"
rm -f -- "$WORK/refused/-frames.raw"

mkdir "$WORK/kept"
for option in --raw --screenshot --gif --rgb --webp; do
    run --headless --frames 2 --raw "$WORK/kept/frames.raw" $option "$WORK/missing/dir/out"
    check "unwritable $option: code 5" equals "$CODE" 5
    check "unwritable $option: one line naming the file" one_line_naming "$ERR" missing/dir/out
    check "unwritable $option: nothing started, nothing left" equals "$OUT:$(ls "$WORK/kept")" ":"
done

echo old >"$WORK/kept.raw"
chmod a-w "$WORK"
run --headless --frames 2 --raw "$WORK/kept.raw"
chmod u+w "$WORK"
if [ "$(id -u)" -ne 0 ]; then
    check "read-only directory: code 5, old file kept" equals "$CODE:$(cat "$WORK/kept.raw")" "5:old"
fi

run --help
check "--help lists the options" bash -c '[[ "$0" == *--headless* && "$0" == *--frames* && "$0" == *--raw* ]]' "$OUT"
check "--help names the three scalings" \
    bash -c '[[ "$0" == *"--scaling MODE"*sharp*integer*nearest* ]]' "$OUT"
check "--help ends with code 0" equals "$CODE" 0
help=$OUT
run --version
version=${OUT%$'\n'}
version_line() { [[ $1 =~ ^vorn-intro\ [0-9]+\.[0-9]+\.[0-9]+$'\n'$ ]]; }
check "--version prints one line: the name and the version" version_line "$OUT"
check "--version ends with code 0" equals "$CODE" 0
check "--help names the same version" grep -qF "$version shows" <<<"$help"

DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= run --frames 1
check "no display: code 3" equals "$CODE" 3
check "no display: one line that names --headless" bash -c '[[ "$0" == *--headless* ]]' "$ERR"
# No line of a library's own comes before it: what the Wayland library says where there is
# no compositor to reach is in the program's line; names from the environment show their
# control characters as "?".
no_display() { # runs the program with no display, but for one SETTING of the environment
    local DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= XDG_RUNTIME_DIR=
    export DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_RUNTIME_DIR "$1"
    # In a sanitized build, no leak checks here: SDL loads the system's display libraries
    # (and D-Bus), whose memory is not the program's.
    local ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    export ASAN_OPTIONS
    run --frames 1
}
for display in "WAYLAND_DISPLAY=wayland-0|no display driver answered; Wayland said: XDG_RUNTIME_DIR is invalid or not set in the environment" \
    "SDL_VIDEODRIVER=wayland|wayland not available; Wayland said: XDG_RUNTIME_DIR is invalid or not set in the environment" \
    $'DISPLAY=:9\e[2J\x9b|cannot open X display \':9?[2J?\''; do
    no_display "${display%%|*}"
    check "$(printf %q "${display%%|*}"): code 3, one line that says why" equals "$CODE:$ERR" \
        "3:vorn-intro: no display to show the intro on (${display#*|}); use --headless to run without one"
done

finish
