#!/bin/bash
# The tree's shape: control/ is split into rooms that keep to their own concern.
#
# Usage: layout.sh SOURCE_DIR
#
# - No front end includes another's header: the terminal, the page and the recordings never
#   include the window's, the window and the recordings never the terminal's, and of the host
#   only main.cpp, which chooses the front end, includes either. The recordings use only the
#   host's process layer (process.h with its Windows part process_windows.h, clock.h,
#   one_line.h).
# - Only a file named for its system (*_posix, *_x11, *_wayland, *_windows) includes a system
#   header: POSIX (<unistd.h>, <fcntl.h>, <termios.h>, <poll.h>, <signal.h>, <csignal>,
#   <pthread.h>, <dlfcn.h>, <sys/...>), X11, Wayland or Windows.
# - No file under control/ is longer than 450 lines.
# - control/desktop/, which the rooms replaced, stays gone.
source "$(dirname "$0")/cli/common.sh"
[ $# -eq 1 ] || {
    echo "usage: layout.sh SOURCE_DIR" >&2
    exit 2
}
CONTROL=$1/control
MOST_LINES=450

# The files under control/ (relative to it) in the given rooms.
files_in() {
    local room
    for room in "$@"; do
        (cd "$CONTROL" && find "$room" -type f | sed "s|^\./||" | sort)
    done
}

# Prints each "file: line" under the rooms given (a space-separated list) whose #include
# matches the pattern; any output is a fault.
includes() { # pattern, rooms...
    local pattern=$1 file
    shift
    while read -r file; do
        grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" "$CONTROL/$file" |
            sed "s|^$CONTROL/||"
    done < <(files_in "$@")
}

none() { # a command whose output lists faults, one a line
    local found
    found=$("$@")
    [ -z "$found" ] && return 0
    echo "$found" | sed 's/^/  /' >&2
    return 1
}

desktop_files() {
    [ -d "$CONTROL/desktop" ] && find "$CONTROL/desktop" -type f
}
check "control/desktop/ is gone" none desktop_files

WINDOW='"control/window/'
TERMINAL='"control/terminal/'
check "no file of the terminal, the page or the recordings includes a window header" \
    none includes "$WINDOW" terminal web recordings
check "no file of the window, the page or the recordings includes a terminal header" \
    none includes "$TERMINAL" window web recordings

host_besides_main() {
    includes "($WINDOW|$TERMINAL)" host | grep -v '^host/main\.cpp:'
}
check "of the host, only main.cpp includes a front end's header" none host_besides_main

recordings_on_host() {
    includes '"control/host/' recordings |
        grep -vE '"control/host/(process|process_windows|clock|one_line)\.h"'
}
check "the recordings use only the host's process, clock and one-line headers" \
    none recordings_on_host

SYSTEM_HEADERS='<(unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|csignal|pthread\.h|dlfcn\.h|sys/|X11/|wayland|windows\.h|winsock)'
portable_with_system_headers() {
    local file
    while read -r file; do
        case "$file" in
        *_posix.* | *_x11.* | *_wayland.* | *_windows.*) continue ;;
        esac
        grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$SYSTEM_HEADERS" \
            "$CONTROL/$file" | sed "s|^$CONTROL/||"
    done < <(files_in .)
}
check "only files named for their system include its headers" none portable_with_system_headers

longer_than_most() {
    local file lines
    while read -r file; do
        lines=$(wc -l <"$CONTROL/$file")
        [ "$lines" -gt "$MOST_LINES" ] && echo "${file#./}: $lines lines"
    done < <(files_in .)
}
check "no file under control/ is longer than $MOST_LINES lines" none longer_than_most

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
