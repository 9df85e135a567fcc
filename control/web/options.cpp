#include "control/web/options.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A whole number from 1 up, in at most 18 digits; false for anything else.
bool parseCount(const char* text, uint64_t& value) {
    size_t length = std::strlen(text);
    if (length == 0 || length > 18) return false;
    uint64_t parsed = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        parsed = parsed * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (parsed == 0) return false;
    value = parsed;
    return true;
}

// A value as the one-line message shows it, in quotes: printable ASCII as it is, any other
// character (a control byte, or a UTF-8 sequence) as "?", and after 12 characters "...",
// so that the line fits the text screen's 80 columns.
std::string quoted(const char* value) {
    constexpr int MaxShown = 12;
    std::string shown = "'";
    int count = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if ((byte & 0xC0) == 0x80) continue; // the rest of a UTF-8 sequence
        if (count++ == MaxShown) {
            shown += "...";
            break;
        }
        shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    return shown + "'";
}

} // namespace

std::string parseWebOptions(int argc, const char* const* argv, WebOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* equals = std::strchr(argument, '=');
        std::string name = equals != nullptr ? std::string(argument, equals) : argument;
        const char* value = equals != nullptr ? equals + 1 : nullptr;
        if (name == "no-fpu") {
            if (value != nullptr && *value != '\0' && std::strcmp(value, "1") != 0)
                return "no-fpu takes no value, not " + quoted(value);
            options.noFpu = true;
        } else if (name == "frames" || name == "hold") {
            uint64_t& count = name == "frames" ? options.frames : options.hold;
            if (value == nullptr || !parseCount(value, count))
                return name + " needs a whole number of at least 1, not " +
                       quoted(value != nullptr ? value : "");
        } else if (name == "scaling") {
            constexpr struct {
                const char* name;
                Scaling scaling;
            } Modes[] = {{"sharp", Scaling::Sharp},
                         {"integer", Scaling::Integer},
                         {"nearest", Scaling::Nearest}};
            const auto* mode = std::find_if(std::begin(Modes), std::end(Modes), [&](const auto& m) {
                return value != nullptr && std::strcmp(value, m.name) == 0;
            });
            if (mode == std::end(Modes))
                return "scaling needs sharp, integer or nearest, not " +
                       quoted(value != nullptr ? value : "");
            options.scaling = mode->scaling;
        }
    }
    return {};
}
