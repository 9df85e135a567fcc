#include "effects/sine.h"

#if !defined(VORN_DOS)
#include <cmath>
#endif

int16_t SineTable[SineEntries];

#if defined(VORN_DOS)

// On DOS the coprocessor builds the table itself, with its default control word: round to
// nearest, 64-bit precision.
void buildSineTable() {
    static const int16_t amplitude = 0x4000;
    static const int16_t divisor = 256;
    uint16_t offset; // the integer operand of each pass
    asm volatile("fninit\n\t"
                 "filds %[amplitude]\n\t"
                 "fldpi\n\t"
                 "fidivs %[divisor]\n\t" // step = pi / 256, above the amplitude
                 "xorl %%ecx, %%ecx\n"
                 "1:\n\t"
                 "movw %%cx, %[offset]\n\t"
                 "filds %[offset]\n\t"
                 "fmul %%st(1), %%st\n\t" // byte offset x step: entry k gets k x pi / 128
                 "fsin\n\t"
                 "fmul %%st(2), %%st\n\t"
                 "fistps (%[table],%%ecx)\n\t"
                 "addl $2, %%ecx\n\t"
                 "cmpl %[end], %%ecx\n\t"
                 "jb 1b\n\t"
                 "fninit"
                 : [offset] "=m"(offset)
                 : [amplitude] "m"(amplitude), [divisor] "m"(divisor), [table] "r"(SineTable),
                   [end] "i"(sizeof SineTable)
                 : "ecx", "cc", "memory");
}

#else

void buildSineTable() {
    // The angle is the byte offset of the entry times pi / 256, as on the coprocessor. Every
    // product lies at least 0.005 away from a rounding midpoint, so double precision with
    // round-to-nearest-even gives the coprocessor's table exactly.
    const double amplitude = 16384.0;
    const double step = 3.14159265358979323846 / 256.0;
    for (int offset = 0; offset < SineEntries * 2; offset += 2)
        SineTable[offset / 2] =
            static_cast<int16_t>(std::nearbyint(std::sin(offset * step) * amplitude));
}

#endif
