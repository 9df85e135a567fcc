#!/usr/bin/env bash
# The Windows program under Wine beside the native one: the same frames in every format and
# the same credit message, byte for byte (its CR LF as it is, never CR CR LF), the same exit
# codes and lines for the same mistakes; what is Windows' own (--terminal refused, the stop
# codes in --help); and file names of any letters, in folders nested past 260 characters.
. "$(dirname "$0")/common.sh" "$@"

# Every recording at two shapes: each file the native build's byte for byte.
for shape in "" "--scale 2 --aspect"; do
    name=${shape:-"320 x 200"}
    for side in native windows; do
        mkdir -p "$WORK/$side"
        set -- --headless --frames 300 --raw "$WORK/$side/f.raw" --screenshot "$WORK/$side/f.png" \
            --gif "$WORK/$side/f.gif" --rgb "$WORK/$side/f.rgb" --webp "$WORK/$side/f.webp"
        # shellcheck disable=SC2086
        if [ $side = native ]; then run_native "$@" $shape; else run "$@" $shape; fi
    done
    check "$name: code 0, the credit message byte for byte, nothing else" \
        equals "$CODE:$OUT:$ERR" "$NATIVE_CODE:$NATIVE_OUT:$NATIVE_ERR"
    for file in f.raw f.png f.gif f.rgb f.webp; do
        check "$name: $file is the native build's" same_bytes "$WORK/native/$file" "$WORK/windows/$file"
    done
    rm -rf "$WORK/native" "$WORK/windows"
done

# Frames to a pipe, and the credit message to standard error then.
"$NATIVE" --headless --frames 20 --rgb - 2>"$WORK/native.err" </dev/null | cat >"$WORK/native.rgb"
"$PROGRAM" --headless --frames 20 --rgb - 2>"$WORK/windows.err" </dev/null | cat >"$WORK/windows.rgb"
check "--rgb - into a pipe: the native build's frames" same_bytes "$WORK/native.rgb" "$WORK/windows.rgb"
check "--rgb - into a pipe: the credit message on standard error" \
    equals "$(cat "$WORK/windows.err")" "$CREDIT"

# No coprocessor, and mistakes in the options: the same code and lines.
for options in "--headless --no-fpu" "--frames 0" "--bogus" "--raw" "--headless --window" \
    "--scale 11" "--raw $WORK/missing/f.raw --headless"; do
    # shellcheck disable=SC2086
    run_native $options
    # shellcheck disable=SC2086
    run $options
    check "'$options': code $NATIVE_CODE and the native build's words" \
        equals "$CODE:$OUT:$ERR" "$NATIVE_CODE:$NATIVE_OUT:$NATIVE_ERR"
done

for option in --terminal --sixel --cells "--door32 door32.sys"; do
    run $option
    check "$option: code 2, one line saying it is not available on Windows" \
        equals "$CODE:$(one_line_naming "$ERR" "not available on Windows" && echo one)" "2:one"
done
run --help
check "--help: the stop codes of Windows (131 for Ctrl+Break)" \
    bash -c '[[ "$0" == *"129, 130, 131 stopped by"* && "$0" == *Ctrl+Break* ]]' "$OUT"
run --version
run_native --version
check "--version: the native build's line" equals "$CODE:$OUT" "0:$NATIVE_OUT"

# Names in any script, and a folder nested deeper than Windows' old 260 characters.
name="Ünïcödé ✓ кадр 動畫.gif"
run --headless --frames 5 --gif "$WORK/$name"
check "a GIF named '$name': code 0, written under that name" \
    equals "$CODE:$(ls "$WORK" | grep -c "^$name\$")" "0:1"
deep=$WORK
for _ in $(seq 6); do deep=$deep/$(printf 'folder%.0s' $(seq 8)); done
mkdir -p "$deep"
run --headless --frames 5 --raw "$deep/frames.raw"
check "a file ${#deep} characters deep: written whole" \
    equals "$CODE:$(stat -c %s "$deep/frames.raw" 2>/dev/null)" "0:320000"

finish
