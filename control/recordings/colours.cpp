#include "control/recordings/colours.h"

#include <cstring>

#include "control/emulated/pc.h"
#include "effects/frame.h"

ColourTable distinctColours(const uint8_t* dac, const bool* taken) {
    uint8_t colours[768];
    trueColours(dac, colours);
    ColourTable table;
    for (int entry = 0; entry < 256; ++entry) {
        if (taken != nullptr && !taken[entry]) continue;
        const uint8_t* colour = &colours[entry * 3];
        int place = 0;
        while (place < table.count && std::memcmp(&table.colours[place * 3], colour, 3) != 0)
            ++place;
        if (place == table.count) std::memcpy(&table.colours[table.count++ * 3], colour, 3);
        table.place[entry] = static_cast<uint8_t>(place);
    }
    return table;
}

void usedIndices(const uint8_t* frame, bool* used, size_t count) {
    std::memset(used, 0, 256 * sizeof(bool));
    for (size_t i = 0; i < count; ++i)
        used[frame[i]] = true;
}
