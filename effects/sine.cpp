#include "effects/sine.h"

#include <cmath>

int16_t SineTable[SineEntries];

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
