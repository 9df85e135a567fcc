#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR and prefix: every file in its place and nothing
# else, the program runs from there, and the manual page, the desktop entry, the icons and
# the bash completion each pass their own checks.
BUILD=$1
VERSION=$2
PROBE=$3
WEB=$4 # where make web puts the page
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
. "$SOURCE/tests/cli/common.sh"

for tool in mandoc man desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done

ROOT=$WORK/root
PREFIX=/opt/vorn
DESTDIR=$ROOT cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1
check "cmake --install succeeds" equals "$?" 0
TOP=$ROOT$PREFIX

# Every file, and nothing else, under the prefix and nowhere outside it.
expected=(bin/vorn-intro
    share/applications/vorn-intro.desktop
    share/bash-completion/completions/vorn-intro
    share/doc/vorn-intro/README.md
    share/icons/hicolor/256x256/apps/vorn-intro.png
    share/icons/hicolor/48x48/apps/vorn-intro.png
    share/man/man6/vorn-intro.6)
[ -f "$BUILD/dos/VORN.EXE" ] && expected+=(share/vorn-intro/dos/VORN.EXE)
web_page=(index.html vorn-intro.js vorn-intro.wasm)
web_built=yes
for file in "${web_page[@]}"; do [ -f "$WEB/$file" ] || web_built=; done
[ -n "$web_built" ] && expected+=("${web_page[@]/#/share/vorn-intro/web/}")
check "the files under the prefix, and nothing else anywhere" equals \
    "$(cd "$ROOT" && find . ! -type d | sort)" "$(printf ".$PREFIX/%s\n" "${expected[@]}" | sort)"
check "the program is executable, the other files are not" equals \
    "$(cd "$TOP" && find . -type f -perm /111)" "./bin/vorn-intro"
check "the README is the repository's" cmp -s "$TOP/share/doc/vorn-intro/README.md" "$SOURCE/README.md"
if [ -f "$BUILD/dos/VORN.EXE" ]; then
    check "the DOS executable is the build's" cmp -s "$TOP/share/vorn-intro/dos/VORN.EXE" "$BUILD/dos/VORN.EXE"
fi
if [ -n "$web_built" ]; then
    for file in "${web_page[@]}"; do
        check "the web page's $file is the build's" cmp -s "$TOP/share/vorn-intro/web/$file" "$WEB/$file"
    done
fi

PROGRAM=$TOP/bin/vorn-intro
run --version
check "the installed program's --version: the project's version" equals "$CODE:$OUT" "0:vorn-intro $VERSION"$'\n'
run --headless --frames 1
check "the installed program runs the intro" equals "$CODE:$OUT" "0:$CREDIT"
run --help
options=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$OUT" | sort -u)

# The manual page: no warnings from either formatter, and one entry for each option.
MANUAL=$TOP/share/man/man6/vorn-intro.6
check "manual page: mandoc -T lint finds nothing" mandoc -T lint -W warning "$MANUAL"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$MANUAL" 2>&1 >/dev/null)
check "manual page: man --warnings finds nothing" equals "$warnings" ""
check "manual page: an entry for every option of --help, and no other" equals \
    "$(sed -n 's/^\.It Fl \(-[a-z0-9-]*\).*/-\1/p' "$MANUAL" | sort -u)" "$options"
codes=$(grep -oE '[0-9]+' <<<"${OUT#*Exit codes:}")
check "manual page: an entry for every exit code of --help" bash -c \
    'for code in $1; do grep -qE "^\.It ([0-9]+, )*$code(,|$)" "$0" || exit 1; done' "$MANUAL" "$codes"

# The desktop entry and its icons.
ENTRY=$TOP/share/applications/vorn-intro.desktop
check "desktop entry: desktop-file-validate finds nothing" equals "$(desktop-file-validate "$ENTRY" 2>&1)" ""
check "desktop entry: it runs the installed program" equals \
    "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$ENTRY" | sort -u)" "$(basename "$PROGRAM")"
icon=$(sed -n 's/^Icon=//p' "$ENTRY")
for size in 48 256; do
    file=$TOP/share/icons/hicolor/${size}x$size/apps/$icon.png
    check "icon $size x $size: the entry's, a PNG of that size" equals "$("$PROBE" "$file")" "size ${size}x$size"
done
# Twice the frame's pixels, not blended: the picture's two colours, above the water and
# under it (palette entries 1 to 4), and no other.
colours=$("$PROBE" "$TOP/share/icons/hicolor/256x256/apps/$icon.png" 1 | od -An -v -tx1 -w3 | tr -d ' ' | sort -u | tr '\n' ' ')
check "icon 256 x 256: the scene's four colours, above and under the water" equals "$colours" \
    "002d51 244569 395582 5d6da6 "

# Bash completion, in a shell of its own: the options, then file names after an output
# option.
COMPLETION=$TOP/share/bash-completion/completions/vorn-intro
complete_words() { # words of the command line; the last is being completed
    (cd "$WORK/files" && bash -c 'source "$0" || exit 1
        function=$(complete -p vorn-intro | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        COMP_WORDS=(vorn-intro "$@")
        COMP_CWORD=$#
        "$function" vorn-intro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$COMPLETION" "$@" | sort)
}
mkdir "$WORK/files" && touch "$WORK/files/intro.gif" "$WORK/files/intro.png"
check "completion: every option of --help, and no other" equals "$(complete_words --)" "$options"
check "completion: the options that start so" equals "$(complete_words --he)" $'--headless\n--help'
check "completion: file names after --gif" equals "$(complete_words --gif in)" $'intro.gif\nintro.png'
check "completion: nothing after --frames" equals "$(complete_words --frames "")" ""

finish
