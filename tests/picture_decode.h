// Reads back the PNG, GIF and WebP pictures the recording code writes, with the libraries that
// write them, so that the checks see what a browser or an image viewer would.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel
    int paletteEntries = 0;   // a PNG's palette; 0 for a true-colour PNG
};

struct Animation {
    int width = 0;
    int height = 0;
    int loops = -1; // a GIF's NETSCAPE2.0 or a WebP's loop count (0: for ever); -1: none
    std::vector<uint8_t> screenColours; // a GIF's global colour table, 3 bytes an entry
    std::vector<int> delays;            // hundredths of a second (GIF) or ms (WebP), one a frame
    // Each frame as shown: a GIF's image drawn over the one before, leaving its transparent
    // pixels as they were (the recordings never dispose of an image).
    std::vector<Picture> frames;
    std::vector<std::array<int, 4>> areas; // a GIF's images: left, top, width, height
};

// On failure these return false and say why in `error`.
bool readPng(const std::string& path, Picture& picture, std::string& error);
bool readGif(const std::string& path, Animation& animation, std::string& error);
// Animated or still, with libwebp's animation decoder.
bool readWebp(const std::string& path, Animation& animation, std::string& error);
