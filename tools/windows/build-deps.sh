#!/bin/bash
# Builds the static Windows (x86_64-w64-mingw32) libraries that the Windows build links, from
# Debian's own source packages: zlib, libpng, giflib, libwebp (with its mux and demux
# libraries and the animation encoder) and SDL2; and GoogleTest, from the googletest
# package's sources, for the unit tests under Wine.
#
# Usage: build-deps.sh DIR
#   DIR/include and DIR/lib (with lib/cmake and lib/pkgconfig) receive the libraries, for
#   cmake/mingw-w64-x86_64.cmake's VORN_WINDOWS_DEPS. DIR-work keeps the unpacked sources and
#   one log a library. A library is built again only when its stamp in DIR/stamps is missing
#   or was made by another recipe (its build function below or the toolchain file changed),
#   so a second run takes a moment. JOBS (default: the processor count) sets parallel
#   compiles.
#
# The sources come through apt with a private deb-src twin of the machine's own Debian
# sources (its lists and cache in DIR-work): the machine's apt configuration and state are
# left as they are. The newest version that the lists name is not always served (a security
# update's files can be missing): older versions are tried in turn. Removing DIR-work fetches
# the sources anew.

# shellcheck disable=SC2317 # build_NAME are called through build()
set -euo pipefail

me="build-deps.sh"
fail() {
    echo "$me: $*" >&2
    exit 1
}
[ $# -eq 1 ] || {
    echo "usage: $me DIR" >&2
    exit 2
}

root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
work="$prefix-work"
jobs=${JOBS:-$(nproc)}
mkdir -p "$prefix/stamps" "$work/logs"

# One run at a time per folder: a second waits for the first and then finds its work done.
exec 9>"$work/lock"
flock 9

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix cmake apt-get \
    dpkg-source; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh windows)"
done
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-gcc-ar-posix


# ---- Sources ------------------------------------------------------------------------------

apt="$work/apt"
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list"
    -o "Dir::Etc::SourceParts=$apt/sources.list.d" -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache")
# As root apt would download as its own unprivileged user, who may not reach the build folder.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt_ready=no

# The deb-src twin: every enabled binary source of the machine whose suite is this release
# or one of its updates (bookworm, bookworm-updates, bookworm-security), in both of apt's
# formats, with the same addresses and keys.
write_source_twin() {
    local codename
    # shellcheck source=/dev/null
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || fail "/etc/os-release names no release"
    rm -rf "$apt/sources.list.d"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    local one_line=() deb822=()
    [ ! -f /etc/apt/sources.list ] || one_line+=(/etc/apt/sources.list)
    for f in /etc/apt/sources.list.d/*.list; do [ ! -f "$f" ] || one_line+=("$f"); done
    for f in /etc/apt/sources.list.d/*.sources; do [ ! -f "$f" ] || deb822+=("$f"); done
    if [ ${#one_line[@]} -gt 0 ]; then
        sed -n -E "s/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+($codename(-[^[:space:]]+)?)[[:space:]]/deb-src \1\2 \3 /p" \
            "${one_line[@]}" >"$apt/sources.list"
    else
        : >"$apt/sources.list"
    fi
    if [ ${#deb822[@]} -gt 0 ]; then
        # Stanza by stanza: Types becomes deb-src, Suites keeps this release's, and the
        # other fields (with their continuation lines, such as a key written inline) stay.
        awk -v codename="$codename" '
            BEGIN { RS = ""; FS = "\n" }
            {
                types = ""; suites = ""; enabled = "yes"; rest = ""; keep = 0
                for (i = 1; i <= NF; i++) {
                    line = $i
                    if (line ~ /^#/) continue
                    if (line ~ /^[ \t]/) { if (keep) rest = rest "\n" line; continue }
                    key = tolower(line); sub(/:.*/, "", key)
                    value = line; sub(/^[^:]*:[ \t]*/, "", value)
                    keep = 0
                    if (key == "types") types = value
                    else if (key == "suites") suites = value
                    else if (key == "enabled") enabled = tolower(value)
                    else { rest = rest "\n" line; keep = 1 }
                }
                if (enabled == "no" || (" " types " ") !~ /[ \t]deb[ \t]/) next
                n = split(suites, list, /[ \t]+/); kept = ""
                for (j = 1; j <= n; j++)
                    if (list[j] == codename || index(list[j], codename "-") == 1)
                        kept = kept " " list[j]
                if (kept != "") printf "Types: deb-src\nSuites:%s%s\n\n", kept, rest
            }' "${deb822[@]}" >"$apt/sources.list.d/deb-src.sources"
    fi
    [ -s "$apt/sources.list" ] || [ -s "$apt/sources.list.d/deb-src.sources" ] ||
        fail "the machine's apt sources name no suite of $codename to take sources from"
}

prepare_apt() {
    [ "$apt_ready" = no ] || return 0
    write_source_twin
    echo "Reading the source lists"
    apt-get "${apt_options[@]}" -q update >"$work/logs/apt-update.log" 2>&1 ||
        fail "apt-get update of the source lists failed (see $work/logs/apt-update.log)"
    apt_ready=yes
}

# Lists versions newest first, as dpkg orders them.
newest_first() {
    local left best v
    left=$(sort -u)
    while [ -n "$left" ]; do
        best=""
        for v in $left; do
            if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
        done
        echo "$best"
        left=$(for v in $left; do [ "$v" = "$best" ] || echo "$v"; done)
    done
}

# fetch NAME PACKAGE: unpacks Debian's source package PACKAGE, its patches applied, into
# $work/src/NAME/tree (kept for later runs) and sets $version.
fetch() {
    local name=$1 package=$2 dir="$work/src/$1" versions v dsc
    if [ -f "$dir/version" ] && [ -d "$dir/tree" ]; then
        version=$(cat "$dir/version")
        return 0
    fi
    prepare_apt
    versions=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
        sed -n 's/^Version: //p' | newest_first)
    [ -n "$versions" ] || fail "no source package $package in the source lists"
    rm -rf "$dir"
    for v in $versions; do
        mkdir -p "$dir/download"
        if (cd "$dir/download" && apt-get "${apt_options[@]}" -q source --download-only \
            "$package=$v") >>"$work/logs/$name.log" 2>&1; then
            dsc="$dir/download/${package}_${v#*:}.dsc"
            dpkg-source --no-copy -x "$dsc" "$dir/tree" >>"$work/logs/$name.log" 2>&1 ||
                fail "unpacking $package $v failed (see $work/logs/$name.log)"
            rm -rf "$dir/download"
            echo "$v" >"$dir/version"
            version=$v
            return 0
        fi
        echo "$package $v is not served; trying an older version"
        rm -rf "$dir/download"
    done
    fail "no version of $package could be downloaded (see $work/logs/$name.log)"
}

# ---- Building -------------------------------------------------------------------------

# cmake_build SOURCE BUILD OPTION...: configures SOURCE in BUILD with the toolchain, builds
# it and installs it into the folder.
cmake_build() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVORN_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

# compile_static LIBRARY SOURCE BUILD FILE...: compiles SOURCE/FILE.c into BUILD and archives
# them as the folder's lib/LIBRARY, for the libraries whose own build does not know MinGW.
compile_static() {
    local library=$1 source=$2 build=$3
    shift 3
    mkdir -p "$build" "$prefix/lib"
    printf '%s\n' "$@" | xargs -P "$jobs" -I{} \
        "$cc" -O2 -DNDEBUG -I"$source" -c "$source/{}.c" -o "$build/{}.o"
    local file objects=()
    for file in "$@"; do objects+=("$build/$file.o"); done
    rm -f "$prefix/lib/$library"
    "$ar" rcs "$prefix/lib/$library" "${objects[@]}"
}

# build_NAME SOURCE BUILD: builds one library from its unpacked SOURCE in the empty folder
# BUILD and installs it.
build_zlib() {
    # Debian's zlib has no MinGW makefile; the library is its top folder's C files.
    compile_static libz.a "$1" "$2" adler32 compress crc32 deflate gzclose gzlib gzread \
        gzwrite infback inffast inflate inftrees trees uncompr zutil
    mkdir -p "$prefix/include"
    cp "$1/zlib.h" "$1/zconf.h" "$prefix/include/"
}

build_libpng() {
    cmake_build "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
}

build_giflib() {
    # giflib's makefile builds a shared library the POSIX way; its library's sources are
    # the makefile's SOURCES.
    local files
    files=$(sed -n '/^SOURCES *=/,/[^\\]$/p' "$1/Makefile" |
        sed -e 's/^SOURCES *=//' -e 's/\\$//' -e 's/\.c\b//g')
    [ -n "$files" ] || fail "giflib's Makefile names no SOURCES"
    # shellcheck disable=SC2086
    compile_static libgif.a "$1" "$2" $files
    mkdir -p "$prefix/include"
    cp "$1/gif_lib.h" "$prefix/include/"
}

build_libwebp() {
    cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

build_sdl2() {
    # The program asks SDL for a window, its events and drawing only: no sound, joysticks,
    # force feedback, HID devices or sensors.
    cmake_build "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_AUDIO=OFF \
        -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
}

build_googletest() {
    cmake_build "$1" "$2" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

# recipe NAME: a digest of how NAME is built (its build function and the ones that it calls,
# as bash reads them, without comments, and the toolchain file), kept in its stamp.
recipe() {
    { declare -f "build_$1" cmake_build compile_static && cat "$toolchain"; } |
        sha256sum | cut -c1-16
}

# ---- What is built, and in which order ----------------------------------------------------

# The source package of each library (GoogleTest's sources come with the googletest package).
package_of() {
    case "$1" in
    zlib) echo zlib ;;
    libpng) echo libpng1.6 ;;
    giflib) echo giflib ;;
    libwebp) echo libwebp ;;
    sdl2) echo libsdl2 ;;
    googletest) echo googletest ;;
    esac
}

# plan NAME [NEEDS...]: puts NAME on the list unless its stamp says it is built the same way
# and none of the libraries it needs is to be built anew.
todo=" "
plan() {
    local name=$1 stamp="$prefix/stamps/$1" need
    shift
    if [ -f "$stamp" ] && [ "$(cut -d' ' -f1 "$stamp")" = "$(recipe "$name")" ]; then
        for need in "$@"; do
            case "$todo" in *" $need "*) ;; *) continue ;; esac
            todo="$todo$name "
            return 0
        done
    else
        todo="$todo$name "
    fi
}
plan zlib
plan libpng zlib
plan giflib
plan libwebp
plan sdl2
plan googletest
[ "$todo" != " " ] || exit 0

# The sources first, one after another (apt's lists are shared).
for name in $todo; do
    rm -f "$prefix/stamps/$name"
    : >"$work/logs/$name.log"
    [ "$name" = googletest ] || fetch "$name" "$(package_of "$name")"
done

# build NAME: builds one library into the folder and stamps it.
build() {
    local name=$1 version source start status
    if [ "$name" = googletest ]; then
        source=/usr/src/googletest
        [ -f "$source/CMakeLists.txt" ] || fail "$source is missing (the googletest package)"
        version=$(dpkg-query -W -f='${Version}' googletest)
    else
        source="$work/src/$name/tree"
        version=$(cat "$work/src/$name/version")
    fi
    start=$(date +%s)
    echo "Building $name $version"
    rm -rf "$work/build/$name"
    mkdir -p "$work/build/$name"
    # In a subshell of its own with errexit on: bash ignores errexit in a function that is
    # called as a condition.
    set +e
    (
        set -e
        "build_$name" "$source" "$work/build/$name"
    ) >>"$work/logs/$name.log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        tail -n 20 "$work/logs/$name.log" >&2
        fail "building $name $version failed (see $work/logs/$name.log)"
    fi
    rm -rf "$work/build/$name" # only the installed library is used again
    echo "$(recipe "$name") $version" >"$prefix/stamps/$name"
    echo "Built $name $version in $(($(date +%s) - start)) s"
}

# lane NAME...: builds those of the libraries that are on the list, in order.
lane() {
    local name
    for name in "$@"; do
        case "$todo" in *" $name "*) build "$name" ;; esac
    done
}

# Two lanes: SDL2, the largest, beside the rest. Much of each build is CMake's configuring,
# one check after another on one processor, so the lanes overlap well even on two. Each lane
# runs in a process group of its own, so that an interrupt ends both with all they started.
set -m
lane sdl2 &
sdl_lane=$!
lane zlib libpng giflib libwebp googletest &
other_lane=$!
set +m
trap 'kill -TERM -- -$sdl_lane -$other_lane 2>/dev/null; exit 130' INT TERM HUP
status=0
wait $sdl_lane || status=1
wait $other_lane || status=1
exit $status
