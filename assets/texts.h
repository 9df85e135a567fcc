// The texts of the intro. Console texts are DOS strings, ended by "$".
#pragma once

#include <cstdint>

// The advert over the picture: lines of leading spaces and glyph codes joined by 9Ch line
// breaks, ended by "$". Drawn from x = 0, y = 26.
inline constexpr uint16_t ScreenTextLength = 280;
extern const uint8_t (&ScreenText)[ScreenTextLength];
inline constexpr uint16_t ScreenTextLeft = 0;
inline constexpr uint16_t ScreenTextTop = 26;

// Two credit lines joined by CR LF, no line end after the second.
extern const char CreditMessage[];
// Printed directly in front of CreditMessage when no coprocessor is found.
extern const char NoFpuMessage[];
// One line for the error console when a frame buffer cannot be had.
extern const char NoMemoryMessage[];
