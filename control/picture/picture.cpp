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
    // The last row showing frame row r is just above the first one showing r + 1.
    return {pictureRow(frameRows.first), pictureRow(frameRows.last + 1) - 1};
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

FrameArea differingArea(const uint8_t* before, const uint8_t* after) {
    FrameArea area;
    auto same = [&](int y) {
        return std::memcmp(before + y * ScreenWidth, after + y * ScreenWidth, ScreenWidth) == 0;
    };
    int first = 0, last = ScreenHeight - 1;
    while (first <= last && same(first))
        ++first;
    while (last >= first && same(last))
        --last;
    if (first > last) return area;
    area.rows = {first, last};
    area.left = ScreenWidth - 1;
    area.right = 0;
    for (int y = first; y <= last; ++y) {
        const uint8_t* a = before + y * ScreenWidth;
        const uint8_t* b = after + y * ScreenWidth;
        // Only columns outside the rectangle found so far can widen it.
        int x = 0;
        while (x < area.left && a[x] == b[x])
            ++x;
        area.left = x < area.left ? x : area.left;
        x = ScreenWidth - 1;
        while (x > area.right && a[x] == b[x])
            --x;
        area.right = x > area.right ? x : area.right;
    }
    return area;
}
