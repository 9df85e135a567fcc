#include "control/picture/picture.h"

#include <cstddef>
#include <cstring>

#include "control/emulated/pc.h"

void PictureShape::row(const uint8_t* frame, int y, uint8_t* indices) const {
    const uint8_t* from = frame + static_cast<size_t>(frameRow(y)) * source.width;
    if (scale == 1) {
        std::memcpy(indices, from, static_cast<size_t>(source.width));
        return;
    }
    for (int x = 0; x < source.width; ++x)
        for (int i = 0; i < scale; ++i)
            *indices++ = from[x];
}

RowSpan PictureShape::pictureRows(RowSpan frameRows) const {
    // The last row showing frame row r is just above the first one showing r + 1.
    return {pictureRow(frameRows.first), pictureRow(frameRows.last + 1) - 1};
}

bool frameDue(uint64_t retrace, int rate) {
    if (rate <= 0) return true;
    // Pictures the output has begun by retrace k, at RetraceRateNumerator /
    // RetraceRateDenominator retraces a second.
    auto pictures = [rate](uint64_t k) {
        return k * static_cast<uint64_t>(rate) * RetraceRateDenominator / RetraceRateNumerator;
    };
    return pictures(retrace + 1) != pictures(retrace);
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

uint8_t commonColour(const uint8_t* frame, FrameArea area, uint8_t leftOut) {
    uint16_t count[256] = {}; // a rectangle holds at most 64,000 pixels
    for (;;) {
        int best = -1;
        for (int y = area.rows.first; y <= area.rows.last; ++y) {
            const uint8_t* row = frame + y * ScreenWidth;
            for (int x = area.left; x <= area.right; ++x) {
                const uint8_t colour = row[x];
                if (colour == leftOut) continue;
                // Only this colour's count grew: it is the new best if it passes the old one.
                ++count[colour];
                if (best < 0 || count[colour] > count[best] ||
                    (count[colour] == count[best] && colour < best))
                    best = colour;
            }
        }
        if (best >= 0) return static_cast<uint8_t>(best);
        if (area.rows.first == 0 && area.rows.last == ScreenHeight - 1) return leftOut;
        area.rows.first = area.rows.first > 0 ? area.rows.first - 1 : 0;
        area.rows.last = area.rows.last < ScreenHeight - 1 ? area.rows.last + 1 : ScreenHeight - 1;
    }
}

RowSpan shrunkSpan(int index, int count, int size) {
    const int first = index * size / count;
    const int next = (index + 1) * size / count;
    return {first, next > first ? next - 1 : first};
}

void shrinkFrame(const uint8_t* frame, int width, int height, uint8_t leftOut, uint8_t* pixels) {
    for (int j = 0; j < height; ++j) {
        const RowSpan rows = shrunkSpan(j, height, ScreenHeight);
        for (int i = 0; i < width; ++i) {
            const RowSpan columns = shrunkSpan(i, width, ScreenWidth);
            *pixels++ = commonColour(frame, {rows, columns.first, columns.last}, leftOut);
        }
    }
}

namespace {

// The largest 4:3 rectangle that fits, centred.
Placement fourByThree(int outputWidth, int outputHeight) {
    Placement place;
    if (outputWidth * 3 > outputHeight * 4) {
        place.width = outputHeight * 4 / 3;
        place.height = outputHeight;
    } else {
        place.width = outputWidth;
        place.height = outputWidth * 3 / 4;
    }
    return place;
}

// How far a pixel fy/fx times as tall as wide is from the source's own pixel on a 4:3 screen
// (3 width / 4 height times as tall as wide: 1.2 for the frame), as a ratio of at least 1:
// max(4 height fy, 3 width fx) / min(4 height fy, 3 width fx), returned as numerator and
// denominator.
struct Ratio {
    int64_t numerator;
    int64_t denominator;
};
Ratio pixelAspectError(SourceSize source, int factorX, int factorY) {
    int64_t tall = int64_t{4} * source.height * factorY, wide = int64_t{3} * source.width * factorX;
    return tall > wide ? Ratio{tall, wide} : Ratio{wide, tall};
}

// Integer scaling: the largest vertical factor for which a horizontal one fits that makes a
// pixel 1 to 1.5 times as tall as wide; of those, the one nearest the source's own pixel.
bool integerFactors(SourceSize source, int outputWidth, int outputHeight, int& factorX,
                    int& factorY) {
    const int mostX = outputWidth / source.width;
    for (int y = outputHeight / source.height; y >= 1; --y) {
        int best = 0;
        for (int x = 1; x <= mostX; ++x) {
            if (y < x || 2 * y > 3 * x) continue; // 1 <= y / x <= 1.5
            if (best != 0) {
                Ratio a = pixelAspectError(source, x, y), b = pixelAspectError(source, best, y);
                if (a.numerator * b.denominator >= b.numerator * a.denominator) continue;
            }
            best = x;
        }
        if (best != 0) {
            factorX = best;
            factorY = y;
            return true;
        }
    }
    return false;
}

} // namespace

Placement placePicture(Scaling scaling, int outputWidth, int outputHeight, SourceSize source) {
    Placement place;
    place.source = source;
    if (outputWidth <= 0 || outputHeight <= 0) return place;
    int factorX = 1, factorY = 1;
    if (scaling == Scaling::Integer &&
        integerFactors(source, outputWidth, outputHeight, factorX, factorY)) {
        place.width = source.width * factorX;
        place.height = source.height * factorY;
    } else {
        Placement fits = fourByThree(outputWidth, outputHeight);
        place.width = fits.width >= 1 ? fits.width : 1;
        place.height = fits.height >= 1 ? fits.height : 1;
        if (scaling == Scaling::Sharp) {
            factorX = place.width >= source.width ? place.width / source.width : 1;
            factorY = place.height >= source.height ? place.height / source.height : 1;
        }
    }
    place.factorX = factorX;
    place.factorY = factorY;
    place.x = (outputWidth - place.width) / 2;
    place.y = (outputHeight - place.height) / 2;
    return place;
}

namespace {

// Output pixel i of `length` along an axis of `size` frame pixels. Nearest takes the frame
// pixel under the output pixel's centre. Linear enlarges `factor` times first, then samples
// that at the output pixel's centre between its two nearest pixels, as a graphics card's
// linear filter does; the two are the same frame pixel except at the edges between them.
void axisTaps(int size, int length, int factor, bool linear, std::vector<uint16_t>& first,
              std::vector<uint16_t>& second, std::vector<uint16_t>& weight) {
    first.resize(static_cast<size_t>(length));
    second.resize(first.size());
    weight.resize(first.size());
    const int64_t enlarged = static_cast<int64_t>(size) * factor;
    for (int i = 0; i < length; ++i) {
        int64_t a, b, w = 0;
        if (linear) {
            // The centre in enlarged pixels, in 1/256ths, less half a pixel.
            int64_t at = (2 * i + 1) * enlarged * 128 / length - 128;
            if (at < 0) at = 0;
            int64_t pixel = at >> 8;
            int64_t next = pixel + 1 < enlarged ? pixel + 1 : pixel;
            a = pixel / factor;
            b = next / factor;
            w = a == b ? 0 : at & 255;
        } else {
            a = (2 * i + 1) * static_cast<int64_t>(size) / (2 * length);
            b = a;
        }
        if (w == 0) b = a;
        first[static_cast<size_t>(i)] = static_cast<uint16_t>(a);
        second[static_cast<size_t>(i)] = static_cast<uint16_t>(b);
        weight[static_cast<size_t>(i)] = static_cast<uint16_t>(w);
    }
}

// p and q mixed as (256 - w) / 256 of p and w / 256 of q, each of the four bytes on its own.
inline uint32_t blend(uint32_t p, uint32_t q, uint32_t w) {
    uint32_t v = 256 - w;
    uint32_t low = ((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    uint32_t high = ((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u;
    return (low & 0x00FF00FFu) | (high & 0xFF00FF00u);
}

} // namespace

void PictureScaler::setUp(Scaling scaling, const Placement& placement) {
    placement_ = placement;
    valid_ = false;
    const bool linear = scaling == Scaling::Sharp;
    const SourceSize source = placement.source;
    std::vector<uint16_t> first, second, weight;

    axisTaps(source.width, placement.width, placement.factorX, linear, first, second, weight);
    columns_.clear();
    for (size_t x = 0; x < first.size(); ++x) {
        if (!columns_.empty() && weight[x] == 0 && columns_.back().weight == 0 &&
            columns_.back().first == first[x])
            ++columns_.back().count;
        else
            columns_.push_back({first[x], second[x], weight[x], 1});
    }

    axisTaps(source.height, placement.height, placement.factorY, linear, first, second, weight);
    rows_.clear();
    firstRow_.assign(static_cast<size_t>(source.height), placement.height);
    lastRow_.assign(static_cast<size_t>(source.height), -1);
    for (int y = 0; y < placement.height; ++y) {
        const size_t i = static_cast<size_t>(y);
        rows_.push_back({first[i], second[i], weight[i], 1});
        for (uint16_t row : {first[i], second[i]}) {
            if (y < firstRow_[row]) firstRow_[row] = y;
            if (y > lastRow_[row]) lastRow_[row] = y;
        }
    }
    converted_.assign(static_cast<size_t>(placement.width) * source.height, 0);
}

void PictureScaler::convertRow(const uint8_t* frame, const uint32_t* colours, int row) {
    const uint8_t* source = frame + static_cast<size_t>(row) * placement_.source.width;
    uint32_t* out = converted_.data() + static_cast<size_t>(row) * placement_.width;
    for (const Tap& run : columns_) {
        if (run.weight == 0) {
            const uint32_t colour = colours[source[run.first]];
            for (int i = 0; i < run.count; ++i)
                *out++ = colour;
        } else {
            *out++ = blend(colours[source[run.first]], colours[source[run.second]], run.weight);
        }
    }
}

RowSpan PictureScaler::draw(const uint8_t* frame, const uint32_t* colours, RowSpan changed,
                            uint8_t* pixels, int pitch) {
    if (!valid_ || std::memcmp(colours, colours_, sizeof colours_) != 0) {
        std::memcpy(colours_, colours, sizeof colours_);
        valid_ = true;
        changed = {0, placement_.source.height - 1};
    }
    RowSpan drawn{placement_.height, -1};
    for (int row = changed.first; row <= changed.last; ++row) {
        convertRow(frame, colours, row);
        if (firstRow_[static_cast<size_t>(row)] < drawn.first)
            drawn.first = firstRow_[static_cast<size_t>(row)];
        if (lastRow_[static_cast<size_t>(row)] > drawn.last)
            drawn.last = lastRow_[static_cast<size_t>(row)];
    }
    const size_t width = static_cast<size_t>(placement_.width);
    for (int y = drawn.first; y <= drawn.last; ++y) {
        const Tap& tap = rows_[static_cast<size_t>(y)];
        auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
        const uint32_t* a = converted_.data() + tap.first * width;
        if (tap.weight == 0) {
            std::memcpy(out, a, width * sizeof(uint32_t));
        } else {
            const uint32_t* b = converted_.data() + tap.second * width;
            for (size_t x = 0; x < width; ++x)
                out[x] = blend(a[x], b[x], tap.weight);
        }
    }
    return drawn;
}
