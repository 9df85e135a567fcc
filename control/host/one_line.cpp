#include "control/host/one_line.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence that starts at `at` (2 to 4), or 0 if there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
size_t sequenceLength(std::string_view text, size_t at) {
    auto byte = [&](size_t i) -> unsigned {
        return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    };
    const unsigned lead = byte(at);
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

} // namespace

std::string oneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c < 0x80) {
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
            ++at;
            continue;
        }
        size_t length = sequenceLength(text, at);
        if (length == 0) {
            shown += c <= 0x9F ? '?' : static_cast<char>(c);
            ++at;
        } else {
            // U+0080 to U+009F are C2 80 to C2 9F.
            if (c == 0xC2 && static_cast<uint8_t>(text[at + 1]) <= 0x9F)
                shown += '?';
            else
                shown.append(text.substr(at, length));
            at += length;
        }
    }
    return shown;
}

std::string quotedLine(std::string_view text) {
    std::string shown = "'";
    shown += oneLine(text);
    shown += '\'';
    return shown;
}
