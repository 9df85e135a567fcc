# What the checks of the Windows program share, on top of tests/cli/common.sh: the arguments
# (the native build folder, vorn-intro.exe, and the emulator that runs it: wine.sh and its
# prefix), PROGRAM as a command that runs the Windows program under Wine, NATIVE as the
# native one, and the native build's picture tools.
NATIVE_BUILD=$(realpath "$1")
EXE=$(realpath "$2")
WINE_SH=$(realpath "$3")
WINE_PREFIX=$(realpath -m "$4")
. "$(dirname "$0")/../cli/common.sh"
export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all
NATIVE=$NATIVE_BUILD/vorn-intro
PROBE=$NATIVE_BUILD/tests/picture_probe
MATCH=$NATIVE_BUILD/tests/window_match
TEXT_MATCH=$NATIVE_BUILD/tests/text_match
PROGRAM=$WORK/vorn-intro-wine
cat >"$PROGRAM" <<SCRIPT
#!/bin/sh
exec "$WINE_SH" "$WINE_PREFIX" "$EXE" "\$@"
SCRIPT
chmod +x "$PROGRAM"

# Runs the native program as run() runs the Windows one; sets NATIVE_OUT, NATIVE_ERR and
# NATIVE_CODE.
run_native() {
    local program=$PROGRAM
    PROGRAM=$NATIVE
    run "$@"
    PROGRAM=$program
    NATIVE_OUT=$OUT NATIVE_ERR=$ERR NATIVE_CODE=$CODE
}

# Whether the two files hold the same bytes.
same_bytes() { cmp "$1" "$2" >&2; }
