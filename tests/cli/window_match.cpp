// Finds which recorded frame a screenshot of the window shows, and checks how it is scaled.
//
// Usage: window_match integer|sharp SCREEN.png FRAMES.rgb X Y WIDTH HEIGHT
//
// FRAMES.rgb holds 320 x 200 frames of 24-bit pixels (--rgb); the picture is expected at X, Y
// in the screenshot, WIDTH x HEIGHT, with black around it.
//   integer  the picture is a frame with each pixel an exact block of WIDTH/320 x HEIGHT/200
//   sharp    (WIDTH a multiple of 320) the picture row in the middle of each frame row shows
//            that frame row exactly, each pixel WIDTH/320 columns wide; every picture row is
//            one frame row or a mix of two neighbouring ones, and each frame row's share of
//            the picture rows adds up to HEIGHT/200 within a quarter of a row (nearest
//            scaling gives whole rows of unequal counts instead); and averaged over the area
//            each frame pixel covers, the picture gives back the frame's colours row by row,
//            within 12 levels of 255 on average over a row
// Prints "frame K" (from 1) for the last frame that matches and exits 0; otherwise says how
// near the nearest frame came and exits 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/picture_decode.h"

namespace {

constexpr int FrameWidth = 320, FrameHeight = 200, FrameSize = FrameWidth * FrameHeight * 3;

struct Region {
    int x, y, width, height;
};

const uint8_t* at(const Picture& screen, int x, int y) {
    return &screen.rgb[(static_cast<size_t>(y) * screen.width + x) * 3];
}

// Pixels outside the picture that are not black.
long borderFaults(const Picture& screen, const Region& r) {
    long faults = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            const uint8_t* p = at(screen, x, y);
            if (!inside && (p[0] | p[1] | p[2]) != 0) ++faults;
        }
    return faults;
}

// Picture pixels that differ from the frame's pixel enlarged into an exact block.
long blockFaults(const Picture& screen, const Region& r, const uint8_t* frame) {
    const int fx = r.width / FrameWidth, fy = r.height / FrameHeight;
    long faults = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint8_t* p = at(screen, r.x + x, r.y + y);
            const uint8_t* f = &frame[((y / fy) * FrameWidth + x / fx) * 3];
            if (p[0] != f[0] || p[1] != f[1] || p[2] != f[2]) ++faults;
        }
    return faults;
}

// Sharp scaling: faults in the middle rows (as pixels), and the worst row's mean difference
// between the frame and the picture averaged back over each frame pixel's area.
long middleRowFaults(const Picture& screen, const Region& r, const uint8_t* frame) {
    const int fx = r.width / FrameWidth;
    long faults = 0;
    for (int row = 0; row < FrameHeight; ++row) {
        int y = r.y + (2 * row + 1) * r.height / (2 * FrameHeight);
        for (int x = 0; x < FrameWidth * fx; ++x) {
            const uint8_t* p = at(screen, r.x + x, y);
            const uint8_t* f = &frame[(row * FrameWidth + x / fx) * 3];
            if (p[0] != f[0] || p[1] != f[1] || p[2] != f[2]) ++faults;
        }
    }
    return faults;
}

// How much of picture pixels [i, i + 1) lies in [from, to).
double overlap(int i, double from, double to) {
    double a = i > from ? i : from, b = i + 1 < to ? i + 1 : to;
    return b > a ? b - a : 0;
}

double worstRowDifference(const Picture& screen, const Region& r, const uint8_t* frame) {
    const double sx = static_cast<double>(r.width) / FrameWidth;
    const double sy = static_cast<double>(r.height) / FrameHeight;
    double worst = 0;
    for (int row = 0; row < FrameHeight; ++row) {
        const double top = row * sy, bottom = (row + 1) * sy;
        double rowDifference = 0;
        for (int column = 0; column < FrameWidth; ++column) {
            const double left = column * sx, right = (column + 1) * sx;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int y = static_cast<int>(top); y < bottom && y < r.height; ++y)
                for (int x = static_cast<int>(left); x < right && x < r.width; ++x) {
                    double w = overlap(y, top, bottom) * overlap(x, left, right);
                    const uint8_t* p = at(screen, r.x + x, r.y + y);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                    area += w;
                }
            const uint8_t* f = &frame[(row * FrameWidth + column) * 3];
            for (int c = 0; c < 3; ++c)
                rowDifference += std::fabs(sum[c] / area - f[c]);
        }
        rowDifference /= FrameWidth * 3;
        if (rowDifference > worst) worst = rowDifference;
    }
    return worst;
}

// Each frame row's share of the picture rows: every picture row is taken as (1 - w) of frame
// row r and w of row r + 1, with r and w fitted to its pixels. Rows next to an identical row
// cannot be told apart and are left out (NAN). A picture row that fits no such mix is a
// fault.
long rowShares(const Picture& screen, const Region& r, const uint8_t* frame,
               std::vector<double>& shares) {
    const int fx = r.width / FrameWidth;
    shares.assign(FrameHeight, 0);
    std::vector<bool> alike(FrameHeight, false);
    for (int row = 0; row + 1 < FrameHeight; ++row)
        if (std::equal(frame + row * FrameWidth * 3, frame + (row + 1) * FrameWidth * 3,
                       frame + (row + 1) * FrameWidth * 3))
            alike[row] = alike[row + 1] = true;
    long faults = 0;
    for (int y = 0; y < r.height; ++y) {
        const int guess = y * FrameHeight / r.height;
        int bestRow = -1;
        double bestWeight = 0, bestError = 1e9;
        for (int row = guess - 2; row <= guess + 1; ++row) {
            if (row < 0 || row + 1 >= FrameHeight) continue;
            const uint8_t* a = frame + row * FrameWidth * 3;
            const uint8_t* b = a + FrameWidth * 3;
            double along = 0, length = 0;
            for (int x = 0; x < r.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    double d = b[(x / fx) * 3 + c] - a[(x / fx) * 3 + c];
                    along += (at(screen, r.x + x, r.y + y)[c] - a[(x / fx) * 3 + c]) * d;
                    length += d * d;
                }
            double w = length > 0 ? along / length : 0;
            w = w < 0 ? 0 : w > 1 ? 1 : w;
            double error = 0;
            for (int x = 0; x < r.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    double mixed = (1 - w) * a[(x / fx) * 3 + c] + w * b[(x / fx) * 3 + c];
                    double e = std::fabs(at(screen, r.x + x, r.y + y)[c] - mixed);
                    if (e > error) error = e;
                }
            if (error < bestError) {
                bestRow = row;
                bestWeight = w;
                bestError = error;
            }
        }
        if (bestRow < 0 || bestError > 2) {
            ++faults;
            continue;
        }
        shares[static_cast<size_t>(bestRow)] += 1 - bestWeight;
        shares[static_cast<size_t>(bestRow) + 1] += bestWeight;
    }
    for (int row = 0; row < FrameHeight; ++row)
        if (alike[static_cast<size_t>(row)] || (row > 0 && alike[static_cast<size_t>(row) - 1]) ||
            (row + 1 < FrameHeight && alike[static_cast<size_t>(row) + 1]))
            shares[static_cast<size_t>(row)] = NAN;
    return faults;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: window_match integer|sharp SCREEN.png FRAMES.rgb X Y W H\n");
        return 2;
    }
    const std::string mode = argv[1];
    Picture screen;
    std::string error;
    if (!readPng(argv[2], screen, error)) {
        std::fprintf(stderr, "window_match: %s: %s\n", argv[2], error.c_str());
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::vector<uint8_t> frames((std::istreambuf_iterator<char>(in)), {});
    const Region r{std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
    if (r.x < 0 || r.y < 0 || r.width < FrameWidth || r.height < FrameHeight ||
        r.x + r.width > screen.width || r.y + r.height > screen.height) {
        std::fprintf(stderr, "window_match: the picture does not fit a %dx%d screenshot\n",
                     screen.width, screen.height);
        return 1;
    }
    const long border = borderFaults(screen, r);
    const long count = static_cast<long>(frames.size() / FrameSize);
    long nearest = -1, nearestFaults = -1;
    for (long k = count - 1; k >= 0; --k) {
        const uint8_t* frame = &frames[static_cast<size_t>(k) * FrameSize];
        long faults =
            mode == "integer" ? blockFaults(screen, r, frame) : middleRowFaults(screen, r, frame);
        if (nearest >= 0 && faults >= nearestFaults) continue;
        nearest = k;
        nearestFaults = faults;
        if (faults == 0) break;
    }
    std::printf("nearest frame %ld of %ld: %ld pixels differ, %ld border pixels not black\n",
                nearest + 1, count, nearestFaults, border);
    if (nearest < 0 || nearestFaults != 0 || border != 0) return 1;
    if (mode == "sharp") {
        const uint8_t* frame = &frames[static_cast<size_t>(nearest) * FrameSize];
        std::vector<double> shares;
        const long unmixed = rowShares(screen, r, frame, shares);
        const double expected = static_cast<double>(r.height) / FrameHeight;
        double least = 1e9, most = 0;
        int told = 0;
        for (int row = 1; row + 1 < FrameHeight; ++row) { // the edge rows lose half a blend
            double share = shares[static_cast<size_t>(row)];
            if (std::isnan(share)) continue;
            ++told;
            if (share < least) least = share;
            if (share > most) most = share;
        }
        const double difference = worstRowDifference(screen, r, frame);
        std::printf("%ld picture rows not a mix of two frame rows; %d frame rows take %.2f to "
                    "%.2f picture rows (%.2f expected); worst row off by %.2f on average\n",
                    unmixed, told, least, most, expected, difference);
        if (unmixed != 0 || told < FrameHeight / 2 || least < expected - 0.25 ||
            most > expected + 0.25 || difference > 12)
            return 1;
    }
    std::printf("frame %ld\n", nearest + 1);
    return 0;
}
