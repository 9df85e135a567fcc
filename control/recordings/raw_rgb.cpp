#include "control/recordings/raw_rgb.h"

#include <cstring>
#include <vector>

#include "control/emulated/pc.h"
#include "effects/frame.h"

namespace {

// One picture row in true colour.
void rgbRow(const uint8_t* frame, const uint8_t* colours, PictureShape shape, int y,
            std::vector<uint8_t>& indices, std::vector<uint8_t>& rgb) {
    shape.row(frame, y, indices.data());
    for (int x = 0; x < shape.width(); ++x)
        std::memcpy(&rgb[x * 3], &colours[indices[x] * 3], 3);
}

} // namespace

bool writeRawFrame(OutputFile& file, const uint8_t* frame) {
    return file.write(frame, FrameBytes);
}

bool writeRgbFrame(OutputFile& file, const uint8_t* frame, const uint8_t* dac, PictureShape shape) {
    uint8_t colours[768];
    trueColours(dac, colours);
    std::vector<uint8_t> indices(static_cast<size_t>(shape.width()));
    std::vector<uint8_t> rgb(indices.size() * 3);
    int converted = -1; // the frame row now in `rgb`
    for (int y = 0; y < shape.height(); ++y) {
        if (shape.frameRow(y) != converted) {
            rgbRow(frame, colours, shape, y, indices, rgb);
            converted = shape.frameRow(y);
        }
        if (!file.write(rgb.data(), rgb.size())) return false;
    }
    return true;
}
