// Checks a screenshot of the window's text screen, or the PNG that F12 saves of it, against
// the text screen drawn here from the same console bytes with the same code.
//
// Usage: text_match sharp|integer|nearest SCREEN.png CONSOLE
//
// CONSOLE holds the bytes the intro wrote to its console (its standard output). The text
// screen is laid out from them, drawn with the cursor shown and hidden, and placed and scaled
// in a picture of the screenshot's size as the window does it, centred on black. Prints
// "cursor shown" or "cursor hidden" for the one that equals the screenshot pixel for pixel
// and exits 0; otherwise says how many pixels differ from the nearer one and exits 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/picture/picture.h"
#include "control/picture/text_screen.h"
#include "tests/picture_decode.h"

namespace {

// The pixels of the screenshot that differ from the text screen drawn with `cursorShown`.
long differences(const Picture& screen, const TextScreen& text, bool cursorShown, Scaling scaling) {
    std::vector<uint8_t> pixels(static_cast<size_t>(TextScreenSize.width) * TextScreenSize.height);
    text.render(cursorShown, pixels.data());
    uint32_t colours[256] = {};
    for (int i = 0; i < 16; ++i)
        colours[i] = static_cast<uint32_t>(TextColours[i][0]) << 16 |
                     static_cast<uint32_t>(TextColours[i][1]) << 8 | TextColours[i][2];
    const Placement place = placePicture(scaling, screen.width, screen.height, TextScreenSize);
    std::vector<uint32_t> drawn(static_cast<size_t>(screen.width) * screen.height, 0);
    PictureScaler scaler;
    scaler.setUp(scaling, place);
    scaler.draw(
        pixels.data(), colours, {0, TextScreenSize.height - 1},
        reinterpret_cast<uint8_t*>(&drawn[static_cast<size_t>(place.y) * screen.width + place.x]),
        screen.width * 4);
    long count = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint8_t* rgb = &screen.rgb[i * 3];
        const uint32_t expected = drawn[i];
        if (rgb[0] != (expected >> 16 & 0xFF) || rgb[1] != (expected >> 8 & 0xFF) ||
            rgb[2] != (expected & 0xFF))
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: text_match sharp|integer|nearest SCREEN.png CONSOLE\n");
        return 2;
    }
    const std::string mode = argv[1];
    const Scaling scaling = mode == "integer"   ? Scaling::Integer
                            : mode == "nearest" ? Scaling::Nearest
                                                : Scaling::Sharp;
    Picture screen;
    std::string error;
    if (!readPng(argv[2], screen, error)) {
        std::fprintf(stderr, "text_match: %s: %s\n", argv[2], error.c_str());
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TextScreen text;
    text.write(bytes.data(), bytes.size());
    const long shown = differences(screen, text, true, scaling);
    const long hidden = differences(screen, text, false, scaling);
    if (shown == 0 || hidden == 0) {
        std::printf("cursor %s\n", shown == 0 ? "shown" : "hidden");
        return 0;
    }
    std::printf("%ld pixels of %dx%d differ from the text screen (%ld with the cursor shown, "
                "%ld hidden)\n",
                shown < hidden ? shown : hidden, screen.width, screen.height, shown, hidden);
    return 1;
}
