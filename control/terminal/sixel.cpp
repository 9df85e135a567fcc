#include "control/terminal/sixel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/emulated/pc.h"

namespace {

constexpr int BandRows = 6; // one sixel is six pixels, top to bottom

void appendNumber(std::string& out, int value) {
    char digits[12];
    int length = std::snprintf(digits, sizeof digits, "%d", value);
    out.append(digits, static_cast<size_t>(length));
}

// `count` sixels of the same bits: repeated, or with the repeat introducer when that is shorter.
void appendRun(std::string& out, uint8_t bits, int count) {
    char sixel = static_cast<char>('?' + bits);
    if (count > 3) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(static_cast<size_t>(count), sixel);
    }
}

} // namespace

void encodeSixels(const uint8_t* colours, int width, int height, std::string& out) {
    std::vector<uint8_t> ranks(static_cast<size_t>(width) * BandRows);
    std::vector<uint8_t> bits(static_cast<size_t>(width));
    for (int top = 0; top < height; top += BandRows) {
        const int rows = std::min(BandRows, height - top);
        const uint8_t* band = colours + static_cast<size_t>(top) * width;

        // The colours of this band, the most common first. (Four tallies taken in turn, as
        // runs of one colour would otherwise wait on each other's additions.)
        int tally[4][SixelColours] = {};
        int i = 0;
        for (; i + 4 <= rows * width; i += 4)
            for (int t = 0; t < 4; ++t)
                ++tally[t][band[i + t]];
        for (; i < rows * width; ++i)
            ++tally[0][band[i]];
        int count[SixelColours];
        for (int c = 0; c < SixelColours; ++c)
            count[c] = tally[0][c] + tally[1][c] + tally[2][c] + tally[3][c];
        uint8_t order[SixelColours];
        for (int c = 0; c < SixelColours; ++c)
            order[c] = static_cast<uint8_t>(c);
        std::stable_sort(order, order + SixelColours,
                         [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
        uint8_t rank[SixelColours];
        int present = 0;
        for (int k = 0; k < SixelColours; ++k) {
            rank[order[k]] = static_cast<uint8_t>(k);
            if (count[order[k]] > 0) ++present;
        }
        for (i = 0; i < rows * width; ++i)
            ranks[static_cast<size_t>(i)] = rank[band[i]];

        if (top > 0) out += '-'; // the next six rows
        for (int k = 0; k < present; ++k) {
            // This colour's pass covers every pixel of its own colour or of a later one.
            std::fill(bits.begin(), bits.end(), 0);
            for (int y = 0; y < rows; ++y) {
                const uint8_t* rank = ranks.data() + static_cast<size_t>(y) * width;
                const uint8_t bit = static_cast<uint8_t>(1 << y);
                uint8_t* sixel = bits.data();
                for (int x = 0; x < width; ++x)
                    sixel[x] |= static_cast<uint8_t>(rank[x] >= k ? bit : 0);
            }
            int end = width;
            while (end > 0 && bits[static_cast<size_t>(end - 1)] == 0)
                --end;
            if (k > 0) out += '$'; // back to the band's left edge
            out += '#';
            appendNumber(out, FirstRegister + order[k]);
            for (int x = 0; x < end;) {
                int run = x + 1;
                while (run < end && bits[static_cast<size_t>(run)] == bits[static_cast<size_t>(x)])
                    ++run;
                appendRun(out, bits[static_cast<size_t>(x)], run - x);
                x = run;
            }
        }
    }
}

void SixelPicture::place(PictureShape shape, SixelPlace place) {
    shape_ = shape;
    place_ = place;
    changes_.reset();
}

int SixelPicture::cellRows() const {
    return (shape_.height() + place_.cellHeight - 1) / place_.cellHeight;
}

void SixelPicture::update(const uint8_t* frame, const uint8_t* dac, std::string& out) {
    RowSpan changed = changes_.take(frame, dac);
    if (changed.empty()) return;
    const int cell = place_.cellHeight;
    const RowSpan rows = shape_.pictureRows(changed).alignedTo(cell);
    const int width = shape_.width();
    const int height = rows.last - rows.first + 1;

    band_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = rows.first; y <= rows.last; ++y) {
        uint8_t* row = band_.data() + static_cast<size_t>(y - rows.first) * width;
        if (y < shape_.height()) {
            shape_.row(frame, y, row);
            for (int x = 0; x < width; ++x)
                if (row[x] >= SixelColours) row[x] = 0; // not in any frame the intro shows
        } else {
            std::memset(row, 0, static_cast<size_t>(width)); // below the picture, in its last cell
        }
    }

    // The cursor to the band's first cell, then the sixel string: pixels left at 0 keep
    // what is on the screen (P2 = 1), and the raster attributes give square pixels and the
    // band's size.
    out += "\033[";
    appendNumber(out, place_.row + rows.first / cell + 1);
    out += ';';
    appendNumber(out, place_.column + 1);
    out += "H\033P0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);

    // The colours in every band: some terminals (Konsole) reset the registers with each
    // sixel string. About 125 bytes.
    for (int c = 0; c < SixelColours; ++c) {
        out += '#';
        appendNumber(out, FirstRegister + c);
        out += ";2";
        for (int i = 0; i < 3; ++i) {
            out += ';';
            appendNumber(out, sixelPercent(eightBitLevel(dac[c * 3 + i])));
        }
    }
    encodeSixels(band_.data(), width, height, out);
    out += "\033\\";
}
