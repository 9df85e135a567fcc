// Reads back the pictures the recording code writes, with the same libraries, so that the
// checks see what a browser or an image viewer would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel
};

struct Animation {
    int width = 0;
    int height = 0;
    int loops = -1;                     // the NETSCAPE2.0 loop count (0: for ever); -1: none
    std::vector<uint8_t> screenColours; // the global colour table, 3 bytes an entry
    std::vector<int> delays;            // hundredths of a second, one a frame
    std::vector<Picture> frames;        // each frame as shown, drawn over the one before
};

// On failure these return false and say why in `error`.
bool readPng(const std::string& path, Picture& picture, std::string& error);
bool readGif(const std::string& path, Animation& animation, std::string& error);
