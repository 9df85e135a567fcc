#include "assets/texts.h"

// The board's number as callers dialled it from abroad (the screen text shows the same
// number without the trunk zero).
const char CreditMessage[] = "Intro coded by KiRBoNaX / QuB & PoLMuSKaDi\r\n"
                             "VorN QuELtA - +46-031-39-06-55 - The ultimate underground BBS !$";

const char NoFpuMessage[] = "FPU not found...$";

const char NoMemoryMessage[] = "vorn-intro: not enough free memory for the two 64 KiB frame "
                               "buffers$";
