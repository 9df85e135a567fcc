// Frames for video tools, one after another with nothing between them: --raw writes the
// frame's own palette indices, --rgb its picture in true colour.
#pragma once

#include <cstdint>

#include "control/picture/picture.h"
#include "control/recordings/output_file.h"

// Writes the frame's 64,000 palette indices as they are, row by row.
bool writeRawFrame(OutputFile& file, const uint8_t* frame);

// Writes the frame as width() x height() pixels of red, green and blue bytes, rows top to
// bottom, with nothing between frames.
bool writeRgbFrame(OutputFile& file, const uint8_t* frame, const uint8_t* dac, PictureShape shape);
