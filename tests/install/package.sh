#!/usr/bin/env bash
# The Debian package: cpack builds it, lintian finds no errors in it, dpkg installs it on
# this machine, the installed program runs, and purging it leaves nothing behind.
# Needs root; a machine where vorn-intro is installed already is left alone.
BUILD=$1
VERSION=$2
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
. "$SOURCE/tests/cli/common.sh"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit $SKIP
fi
for tool in cpack lintian dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it)"; exit 1; }
done
# One package check at a time on this machine, whichever checkout runs it.
lock_folder=/run/lock
[ -d "$lock_folder" ] || lock_folder=${TMPDIR:-/tmp}
exec 9>"$lock_folder/vorn-intro-package-check"
flock -w 600 9 || { echo "another package check holds the lock"; exit 1; }
installed() { dpkg-query -W -f='${Status}' vorn-intro 2>/dev/null | grep -qv 'not-installed'; }
if installed; then
    echo "skipped: a vorn-intro package is installed on this machine already"
    exit $SKIP
fi

# dpkg with the arguments, waiting up to five minutes while another program holds its lock.
dpkg_waiting() {
    local tries=0
    until dpkg "$@" >"$WORK/dpkg.log" 2>&1; do
        if ! grep -q 'lock' "$WORK/dpkg.log" || [ $tries -ge 60 ]; then
            cat "$WORK/dpkg.log" >&2
            return 1
        fi
        tries=$((tries + 1))
        sleep 5
    done
}

cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
    cat "$WORK/cpack.log" >&2
PACKAGE=$(ls "$WORK"/package/vorn-intro_"$VERSION"_*.deb 2>/dev/null)
check "cpack builds vorn-intro_${VERSION}_ARCH.deb" test -f "$PACKAGE"
check "the package's version is the project's" equals "$(dpkg-deb -f "$PACKAGE" Version)" "$VERSION"
depends=$(dpkg-deb -f "$PACKAGE" Depends)
for library in libc6 libsdl2-2.0-0 libpng16-16 libgif7; do
    check "it depends on $library, read from the program" grep -qE "(^|, )$library( |,|$)" <<<"$depends"
done
files=$(dpkg-deb -c "$PACKAGE" | awk '$1 !~ /^d/ { print $6 }')
for file in ./usr/bin/vorn-intro ./usr/share/man/man6/vorn-intro.6.gz \
    ./usr/share/doc/vorn-intro/copyright ./usr/share/doc/vorn-intro/changelog.gz \
    ./usr/share/applications/vorn-intro.desktop ./usr/share/icons/hicolor/48x48/apps/vorn-intro.png; do
    check "it holds $file" grep -qxF "$file" <<<"$files"
done
changelog=$(dpkg-deb --fsys-tarfile "$PACKAGE" | tar -xOf - ./usr/share/doc/vorn-intro/changelog.gz | zcat | head -n 1)
check "its changelog's last entry is for its version" grep -qF "vorn-intro ($VERSION) " <<<"$changelog"
copyright=$(dpkg-deb --fsys-tarfile "$PACKAGE" | tar -xOf - ./usr/share/doc/vorn-intro/copyright)
check "its copyright file names the text screen's font" grep -qF "Terminus Font" <<<"$copyright"
check "its copyright file holds the font's licence whole" bash -c \
    '[[ $1 == *"$(cat "$2")" ]]' - "$copyright" "$SOURCE/assets/terminus/OFL.txt"

lintian --fail-on error "$PACKAGE" >"$WORK/lintian.log" 2>&1
status=$?
sed 's/^/  lintian: /' "$WORK/lintian.log"
check "lintian finds no errors" equals "$status:$(grep -c '^E:' "$WORK/lintian.log")" "0:0"

trap 'installed && dpkg_waiting --purge vorn-intro; rm -rf "$WORK"' EXIT
dpkg_waiting --install "$PACKAGE"
check "dpkg installs it" installed
owned=$(dpkg-query -L vorn-intro 2>/dev/null)
PROGRAM=/usr/bin/vorn-intro
run --headless --frames 1
check "the installed program runs the intro" equals "$CODE:$OUT:$ERR" "0:$CREDIT:"
run --version
check "the installed program's --version" equals "$OUT" "vorn-intro $VERSION"$'\n'
check "man finds its manual page" equals "$(man -w 6 vorn-intro 2>&1)" /usr/share/man/man6/vorn-intro.6.gz

dpkg_waiting --purge vorn-intro
not_installed() { ! installed; }
check "dpkg purges it" not_installed
left=$(while read -r path; do
    if [ -d "$path" ]; then
        # Folders stay only where other packages have files too.
        case $path in */vorn-intro | */vorn-intro/*) echo "$path" ;; esac
    elif [ -e "$path" ] || [ -L "$path" ]; then
        echo "$path"
    fi
done <<<"$owned")
check "nothing of it is left" equals "$left" ""
check "it owned files to remove" bash -c '[ "$(grep -c . <<<"$0")" -gt 10 ]' "$owned"

finish
