# What the scripted terminal (tests/cli/terminal_harness.cpp) reports of a run, for the
# scripts that drive it: the run's REPORT, one fact a line.
fact() { printf '%s\n' "$REPORT" | sed -n "s/^$1 //p"; }
# The text the terminal printed outside the pictures, line ends as plain newlines.
screen_text() { fact text | sed 's/\\r//g; s/\\n/\n/g'; }

# The terminal as it was: the alternate screen left, the cursor shown, no string open, the
# modes of the line restored, nothing sent that a terminal could take otherwise.
restored() {
    equals "$(fact alternate) $(fact cursor) $(fact string) $(fact modes) $(fact faults)" \
        "off shown closed restored 0"
}

# A picture on screen is one of the frames recorded, at the expected place.
picture_is() { # geometry
    local picture
    picture=$(fact picture)
    [[ $picture == "$1 frame "* && $picture != *" frame 0" ]] || {
        echo "  picture: $picture (expected $1 and a recorded frame)" >&2
        return 1
    }
}
