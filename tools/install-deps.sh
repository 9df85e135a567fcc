#!/bin/sh
# Installs the Debian packages that a make target needs and that are missing.
# Usage: install-deps.sh GROUP...   (groups: build test bench fuzz web dos deb windows)
# As root it runs apt-get; otherwise it prints the one apt-get line to run.
set -e

packages() {
    case "$1" in
    build) echo "cmake make g++ pkg-config libsdl2-dev libpng-dev libgif-dev libwebp-dev" ;;
    # The install checks need the manual page's two formatters, the desktop entry's
    # validator and a launcher that runs it (gio), and what builds the package (as the deb
    # group) and lints it; the terminal checks need xterm, mlterm and konsole, and libsixel
    # as the reference for the sixel bands.
    test) echo "googletest libgtest-dev xvfb xauth xdotool imagemagick mandoc man-db" \
        "desktop-file-utils libglib2.0-bin lintian dpkg-dev file libsixel-dev xterm mlterm" \
        "konsole xfonts-base" ;;
    # The terminal bench runs the intro in xterm on a virtual display.
    bench) echo "libbenchmark-dev gifsicle libsixel-dev xvfb xauth xdotool xterm xfonts-base" ;;
    fuzz) echo "clang libclang-rt-14-dev" ;;
    # npm comes with some builds of nodejs; Debian packages it on its own.
    web) echo "emscripten nodejs chromium python3 $(command -v npm >/dev/null || echo npm)" ;;
    dos) echo "binutils dosbox" ;;
    # cpack's DEB generator reads the program's dependencies with dpkg-shlibdeps and file.
    deb) echo "dpkg-dev file" ;;
    # The Windows build: the MinGW-w64 cross compiler with POSIX threads (std::thread), the
    # tools to unpack Debian's source packages of the libraries it builds for itself,
    # GoogleTest's sources, Wine to run the results, and NSIS for the installer.
    windows) echo "cmake make gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix" \
        "mingw-w64-tools pkg-config dpkg-dev xz-utils patch googletest wine wine64 nsis xvfb" \
        "xauth" ;;
    *) echo "install-deps.sh: unknown group '$1'" >&2; exit 2 ;;
    esac
}

missing=""
for group in "$@"; do
    for package in $(packages "$group"); do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
        fi
    done
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing
else
    echo "Some packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
