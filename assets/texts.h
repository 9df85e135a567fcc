// The texts of the intro. Console texts are DOS strings, ended by "$".
#pragma once

// Two credit lines joined by CR LF, no line end after the second.
extern const char CreditMessage[];
// Printed directly in front of CreditMessage when no coprocessor is found.
extern const char NoFpuMessage[];
// One line for the error console when a frame buffer cannot be had.
extern const char NoMemoryMessage[];
