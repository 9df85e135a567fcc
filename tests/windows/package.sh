#!/usr/bin/env bash
# The Windows packages: the zip holds the program, the README as text and the DOS executable;
# the program carries its icon and its version; the installer runs silently under Wine (/S),
# puts the files and a Start-menu entry in place, and its uninstaller removes all of it.
. "$(dirname "$0")/common.sh" "$@"
PACKAGES=$5
VERSION=$6
NAME=vorn-intro-$VERSION-win64

# --- The zip. ----------------------------------------------------------------------------------
ZIP=$PACKAGES/$NAME.zip
check "the zip holds the program, the README and VORN.EXE in one folder" \
    equals "$(unzip -Z1 "$ZIP" | sort | tr '\n' ' ')" \
    "$NAME/README.txt $NAME/VORN.EXE $NAME/vorn-intro.exe "
check "its program is the one built" cmp -s <(unzip -p "$ZIP" "$NAME/vorn-intro.exe") "$EXE"
check "its README is the README" cmp -s <(unzip -p "$ZIP" "$NAME/README.txt") \
    "$(dirname "$0")/../../README.md"
check "its VORN.EXE is the native build's" \
    cmp -s <(unzip -p "$ZIP" "$NAME/VORN.EXE") "$NATIVE_BUILD/dos/VORN.EXE"

# --- The program's resources: six sizes of the icon, each a PNG, and the version. -------------
x86_64-w64-mingw32-objcopy -O binary -j .rsrc "$EXE" "$WORK/resources"
check "the program's icon: six images" \
    equals "$(grep -a -o $'\x89PNG' "$WORK/resources" | wc -l)" 6
version=$(strings -el "$EXE" | grep -A1 -x -E 'FileVersion|ProductVersion' | grep -v -- -- |
    paste -sd ' ')
check "the program's version information: $VERSION, from project()" \
    equals "$version" "FileVersion $VERSION ProductVersion $VERSION"

# --- The installer, silent, and the uninstaller. ----------------------------------------------
DRIVE=$WINEPREFIX/drive_c
FOLDER="$DRIVE/Program Files/vorn-intro"
MENU="$DRIVE/ProgramData/Microsoft/Windows/Start Menu/Programs/VorN QuELtA BBS intro"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vorn-intro'
VENDOR='HKLM\Software\the vorn-intro developers'
registered() { wine reg query "$1" >/dev/null 2>&1; }
neither_registered() { ! registered "$1" && ! registered "$2"; }
check "nothing is installed before" bash -c '[ ! -e "$0" ] && [ ! -e "$1" ]' "$FOLDER" "$MENU"

wine "$PACKAGES/$NAME.exe" /S
check "the installer, silent: code 0" equals "$?" 0
check "installed: the program, the README, VORN.EXE and the uninstaller" \
    equals "$(ls "$FOLDER" 2>/dev/null | tr '\n' ' ')" "README.txt Uninstall.exe VORN.EXE vorn-intro.exe "
check "installed: a Start-menu entry for the intro, and one for the uninstaller" \
    equals "$(ls "$MENU" 2>/dev/null | tr '\n' ' ')" "Uninstall.lnk VorN QuELtA BBS.lnk "
check "installed: in the list of programs to remove" registered "$KEY"
check "the installed program runs" \
    equals "$(wine 'C:\Program Files\vorn-intro\vorn-intro.exe' --version)" "vorn-intro $VERSION"

# The uninstaller copies itself away and returns at once: it is waited for.
wine 'C:\Program Files\vorn-intro\Uninstall.exe' /S
for _ in $(seq 100); do [ -e "$FOLDER" ] || [ -e "$MENU" ] || break; sleep 0.1; done
sleep 0.5
check "uninstalled: the folder and the Start-menu entries are gone" \
    bash -c '[ ! -e "$0" ] && [ ! -e "$1" ]' "$FOLDER" "$MENU"
check "uninstalled: its registry keys are gone" neither_registered "$KEY" "$VENDOR"
check "uninstalled: no file of it is left on the drive" \
    equals "$(find "$DRIVE" -iname '*vorn*' -not -path '*/windows/*' | head -n 3)" ""

finish
