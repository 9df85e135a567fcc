# Bash completion for vorn-intro: its options, and file names after the output options and
# --door32.
# Every option of --help is in the list below; the install test checks that.

_vorn_intro() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--window --scaling --no-text-screen --headless --terminal --sixel --cells --door32
        --frames --raw --screenshot --gif --webp --rgb --scale --aspect --no-fpu --memory --help
        --version"

    COMPREPLY=()
    # Nothing follows the end of the options.
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [ "$word" = -- ] && return
    done
    case $previous in
    --raw | --screenshot | --gif | --webp | --rgb | --door32)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$current")
        # A name that begins with - would be read as an option: it is offered as ./-name.
        COMPREPLY=("${COMPREPLY[@]/#-/./-}")
        return
        ;;
    --frames | --scale | --memory) # a number: nothing to offer
        return
        ;;
    --scaling)
        mapfile -t COMPREPLY < <(compgen -W "sharp integer nearest" -- "$current")
        return
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
}
complete -F _vorn_intro vorn-intro
