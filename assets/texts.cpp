#include "assets/texts.h"

namespace {

// One entry a line, as it stands on the screen. "@" is the board's emblem, "=" a dash and
// "\\" a plus sign in the font.
constexpr const char* ScreenLines[] = {
    "           @ VORN QUELTA BBS @",
    "",
    "",
    "         UNDERGROUND SCENE BOARD",
    "",
    "",
    "                 SYZOP :",
    "               GROMEL N=IK",
    "",
    "",
    "                TRADERS :",
    "             KELVA = ZAMPUK",
    "        YUR = WOLLIMAR = JOSSELT",
    "",
    "",
    "             \\46=31=390655",
    "",
    "",
    " DEDICATED TO THE PUREST THINGS IN LIFE",
};

struct Text {
    uint8_t bytes[ScreenTextLength];
};

constexpr Text joinLines() {
    Text text{};
    uint16_t at = 0;
    bool first = true;
    for (const char* line : ScreenLines) {
        if (!first) text.bytes[at++] = 0x9C;
        first = false;
        for (const char* c = line; *c != '\0'; ++c)
            text.bytes[at++] = static_cast<uint8_t>(*c);
    }
    text.bytes[at++] = '$';
    if (at != ScreenTextLength) throw "the screen text is 280 bytes with its end mark";
    return text;
}

constexpr Text Joined = joinLines();

} // namespace

const uint8_t (&ScreenText)[ScreenTextLength] = Joined.bytes;

// The board's number as callers dialled it from abroad (the screen text shows the same
// number without the trunk zero).
const char CreditMessage[] = "Intro coded by KiRBoNaX / QuB & PoLMuSKaDi\r\n"
                             "VorN QuELtA - +46-031-39-06-55 - The ultimate underground BBS !$";

const char NoFpuMessage[] = "FPU not found...$";

const char NoMemoryMessage[] = "vorn-intro: not enough free memory for the two 64 KiB frame "
                               "buffers$";
