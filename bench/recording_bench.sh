#!/usr/bin/env bash
# What each recording makes of the intro's first 700 frames (ten seconds), and how long the
# program takes to write it, beside what gifsicle -O3 makes of our GIF: a yardstick for the
# GIF encoder (the GIF should be at most 1.05 times its size), never part of the program.
# Usage: recording_bench.sh PROGRAM
set -u
PROGRAM=$1
FRAMES=700
WEBP_BOUND=374518 # what a straightforward lossless encoding of every frame makes
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

bytes() { stat -c %s "$1"; }
grouped() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }
milliseconds() { date +%s%3N; }

echo "Recordings of $FRAMES frames (--headless --frames $FRAMES):"
for output in screenshot:png gif:gif webp:webp raw:raw rgb:rgb; do
    option=${output%:*} file="$WORK/intro.${output#*:}"
    start=$(milliseconds)
    if ! "$PROGRAM" --headless --frames "$FRAMES" "--$option" "$file" >/dev/null 2>"$WORK/err"; then
        echo "  --$option failed: $(cat "$WORK/err")"
        exit 1
    fi
    took=$(($(milliseconds) - start))
    note=""
    case $option in
    screenshot) note="the last frame" ;;
    webp)
        note="every frame; at most $(grouped $WEBP_BOUND): $([ "$(bytes "$file")" -le $WEBP_BOUND ] && echo yes || echo NO)"
        ;;
    gif)
        if command -v gifsicle >/dev/null; then
            gifsicle -O3 "$file" -o "$WORK/gifsicle.gif"
            ours=$(bytes "$file") theirs=$(bytes "$WORK/gifsicle.gif")
            ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
            within=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.05 ? "yes" : "NO") }')
            note="every second frame; gifsicle -O3 of it: $(grouped "$theirs") bytes, ours is $ratio times that (at most 1.05: $within)"
        else
            note="every second frame (gifsicle is not installed: no yardstick)"
        fi
        ;;
    *) note="every frame" ;;
    esac
    printf "  %-13s %13s bytes %7s ms   %s\n" "--$option" "$(grouped "$(bytes "$file")")" \
        "$(grouped $took)" "$note"
done
