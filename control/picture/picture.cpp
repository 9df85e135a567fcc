#include "control/picture/picture.h"

#include <cstring>

void PictureShape::row(const uint8_t* frame, int y, uint8_t* indices) const {
    const uint8_t* source = frame + frameRow(y) * ScreenWidth;
    if (scale == 1) {
        std::memcpy(indices, source, ScreenWidth);
        return;
    }
    for (int x = 0; x < ScreenWidth; ++x)
        for (int i = 0; i < scale; ++i)
            *indices++ = source[x];
}

RowSpan PictureShape::pictureRows(RowSpan frameRows) const {
    // Row y shows frame row y * 200 / height (rounded down), so the first row showing frame
    // row r is r * height / 200 rounded up, and the last one is just above the first row
    // showing r + 1.
    auto firstShowing = [&](int frameRow) {
        return (frameRow * height() + ScreenHeight - 1) / ScreenHeight;
    };
    return {firstShowing(frameRows.first), firstShowing(frameRows.last + 1) - 1};
}

RowSpan FrameChanges::take(const uint8_t* frame, const uint8_t* dac) {
    RowSpan span{0, ScreenHeight - 1};
    if (primed_ && std::memcmp(dac, dac_, sizeof dac_) == 0) {
        auto same = [&](int y) {
            return std::memcmp(frame + y * ScreenWidth, frame_ + y * ScreenWidth, ScreenWidth) == 0;
        };
        while (span.first <= span.last && same(span.first))
            ++span.first;
        while (span.last >= span.first && same(span.last))
            --span.last;
    }
    if (!span.empty()) {
        std::memcpy(frame_ + span.first * ScreenWidth, frame + span.first * ScreenWidth,
                    static_cast<size_t>(span.last - span.first + 1) * ScreenWidth);
        std::memcpy(dac_, dac, sizeof dac_);
    }
    primed_ = true;
    return span;
}
