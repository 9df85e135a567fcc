#!/usr/bin/env bash
# make install into a temporary DESTDIR and prefix, both named with spaces, quotes and $:
# every file in its place and nothing else, the program runs from there, and the manual
# page, the desktop entry, the icons and the bash completion each pass their own checks.
# Then a prefix of that kind without DESTDIR, whose desktop entry a launcher runs; the usual
# prefixes; and the values make install refuses.
BUILD=$1
VERSION=$2
PROBE=$3
WEB=$4 # where make web puts the page
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
. "$SOURCE/tests/cli/common.sh"

for tool in mandoc man desktop-file-validate gio make; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done

# make install against this build, which is made already: it configures it again with the
# same settings, finds nothing to build and installs. Sets CODE and ERR.
WERROR=$(sed -n 's/^VORN_WERROR:BOOL=//p' "$BUILD/CMakeCache.txt")
make_install() { # VARIABLE=VALUE ...
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$SOURCE" install \
        BUILD="$BUILD" WERROR="$WERROR" "$@" >"$WORK/install.log" 2>"$WORK/install.err"
    CODE=$?
    ERR=$(cat "$WORK/install.err")
}
# make install builds a release; another build is installed with cmake alone.
install_made() { # VARIABLE=VALUE ...
    if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")" = Release ]; then
        make_install "$@"
        return
    fi
    local DESTDIR= PREFIX=/usr/local
    export "$@"
    cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1
    CODE=$?
}

ROOT="$WORK/root \$DESTDIR \"q\" 'q' \`x\` ;#%"
PREFIX=/opt/vorn
install_made DESTDIR="$ROOT" PREFIX="$PREFIX"
check "make install succeeds" equals "$CODE" 0
TOP=$ROOT$PREFIX

# Every file, and nothing else, under the prefix and nowhere outside it.
expected=(bin/vorn-intro
    share/applications/vorn-intro.desktop
    share/bash-completion/completions/vorn-intro
    share/doc/vorn-intro/OFL.txt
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
check "the font's licence is the one beside the font" \
    cmp -s "$TOP/share/doc/vorn-intro/OFL.txt" "$SOURCE/assets/terminus/OFL.txt"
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
# Outside /usr and /usr/local it names the program and its icon by their full paths.
check "desktop entry: it runs the installed program by its full path" equals \
    "$(grep '^Exec=' "$ENTRY")" $'Exec=/opt/vorn/bin/vorn-intro\nExec=/opt/vorn/bin/vorn-intro --window'
icon=$(sed -n 's/^Icon=//p' "$ENTRY")
check "desktop entry: its icon by its full path" \
    equals "$icon" /opt/vorn/share/icons/hicolor/256x256/apps/vorn-intro.png
for size in 48 256; do
    file=$TOP/share/icons/hicolor/${size}x$size/apps/vorn-intro.png
    check "icon $size x $size: a PNG of that size" equals "$("$PROBE" "$file")" "size ${size}x$size"
done
# Twice the frame's pixels, not blended: the picture's two colours, above the water and
# under it (palette entries 1 to 4), and no other.
colours=$("$PROBE" "$ROOT$icon" 1 | od -An -v -tx1 -w3 | tr -d ' ' | sort -u | tr '\n' ' ')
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
touch -- "$WORK/files/-odd.gif"
check "completion: a file that begins with - as ./-name" equals "$(complete_words --gif -)" ./-odd.gif
check "completion: nothing after --" equals "$(complete_words -- --he)" ""

# A prefix named with spaces, quotes and $, installed where it says: the program is there,
# and the desktop entry names it in double quotes, with ", $ and ` escaped by a backslash,
# itself written as two (the desktop entry format's quoting, then its escapes); a
# launcher (GLib's, through gio) reads the entry and runs it.
PREFIX="$WORK/opt/my vorn \"q\" 's' \$HOME \`x\` ;#~(1)"
install_made PREFIX="$PREFIX"
PROGRAM=$PREFIX/bin/vorn-intro
run --version
check "make install with PREFIX named so: the program there runs" \
    equals "$CODE:$OUT" "0:vorn-intro $VERSION"$'\n'
ENTRY=$PREFIX/share/applications/vorn-intro.desktop
check "that desktop entry: desktop-file-validate finds nothing" equals "$(desktop-file-validate "$ENTRY" 2>&1)" ""
exec_line="Exec=\"$WORK/opt/my vorn \\\\\"q\\\\\" 's' \\\\\$HOME \\\\\`x\\\\\` ;#~(1)/bin/vorn-intro\""
check "that desktop entry: the program by its full path, quoted and escaped" \
    equals "$(grep '^Exec=' "$ENTRY")" "$exec_line"$'\n'"$exec_line --window"
DISPLAY= WAYLAND_DISPLAY= gio launch "$ENTRY" 2>"$WORK/launched"
for _ in $(seq 50); do grep -q 'no display' "$WORK/launched" && break; sleep 0.1; done
check "that desktop entry: a launcher runs the program it names" \
    grep -q '^vorn-intro: no display to show the intro on' "$WORK/launched"

# Under /usr and /usr/local the entry is the one in the source, naming the program.
for usual in /usr /usr/local/; do
    rm -rf "$WORK/usual"
    DESTDIR="$WORK/usual" cmake --install "$BUILD" --prefix "$usual" >"$WORK/install.log" 2>&1
    check "prefix $usual: the desktop entry names the program and its icon by name" \
        cmp -s "$WORK/usual/${usual%/}/share/applications/vorn-intro.desktop" \
        "$SOURCE/packaging/vorn-intro.desktop"
done

# What make install refuses: one line, nothing installed.
mkdir "$WORK/refused"
for refused in "PREFIX=opt/vorn|PREFIX must be an absolute path" \
    $'PREFIX=/opt/a\tb|PREFIX must not hold control characters' \
    $'PREFIX=/opt/a\nb|PREFIX must not hold control characters' \
    "PREFIX=/opt/a\\b|PREFIX must not hold a backslash (CMake takes it for a /)" \
    "PREFIX=/opt/100%|PREFIX must not hold a % (launchers would not find the program)" \
    "DESTDIR=$WORK/refused/a\\b|DESTDIR must not hold a backslash (CMake takes it for a /)" \
    $'DESTDIR='"$WORK"$'/refused/a\eb|DESTDIR must not hold control characters'; do
    setting=${refused%%|*}
    [ "${setting%%=*}" = PREFIX ] && make_install DESTDIR="$WORK/refused" "$setting"
    [ "${setting%%=*}" = DESTDIR ] && make_install "$setting" PREFIX=/opt/vorn
    check "make install $(printf %q "${setting/"$WORK"/WORK}"): refused with one line, nothing installed" \
        equals "$CODE:$(sed 's/^Makefile:[0-9]*: //' <<<"$ERR"):$(ls -A "$WORK/refused")" \
        "2:*** make install: ${refused#*|}.  Stop.:"
done

finish
