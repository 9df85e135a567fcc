// The PNG of one frame, for --screenshot and the window's F12 (which saves the text screen the
// same way, as a source of its own size).
#pragma once

#include <cstdint>

#include "control/picture/picture.h"
#include "control/recordings/output_file.h"

// Writes the frame as an indexed PNG, the whole file: a palette of the colours the frame
// shows, as few bits a pixel as they need, and the smallest of a few filter and compression
// settings at libpng's strongest compression.
bool writePng(OutputFile& file, const uint8_t* frame, const uint8_t* dac,
              const PictureShape& shape);
