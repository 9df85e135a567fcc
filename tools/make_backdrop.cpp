// Draws the intro's backdrop: a 320 x 100 two-tone ornament of curls and blots, written as an
// indexed PNG that uses palette entries 1 and 2 only.
//
// The ornament is grown with a Gray-Scott reaction-diffusion system on a grid that wraps
// round left to right, so the picture tiles sideways, and reflects at the top and bottom,
// so it runs on smoothly into its mirror image. The concentration of the second chemical is
// then cut into two tones at the level that gives light blue its share of the area.
//
// Usage: make_backdrop OUTPUT.png
//
// The run is deterministic: the seed is fixed, the random numbers and the one sine come
// from code of our own, and the arithmetic is plain double precision in a fixed order (the
// build turns off fused multiply-add contraction, which would round differently).

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 100;

// Gray-Scott constants. Feed and kill drift across the picture between two settings: at the
// first, dark blots sit in a light net; at the second, light worms curl through the dark.
// The diffusion rates set the stroke width.
constexpr double FeedBlots = 0.025;
constexpr double KillBlots = 0.053;
constexpr double FeedCurls = 0.044;
constexpr double KillCurls = 0.063;
constexpr double DiffuseU = 1.0;
constexpr double DiffuseV = 0.5;
constexpr double TimeStep = 1.0;
constexpr int Steps = 8000;

// Number of waves summed for the slow field that blends the two settings.
constexpr int BlendWaves = 6;

constexpr uint32_t Seed = 0x564f524eu; // "VORN"

// Share of the picture in light blue (index 1), in per mille.
constexpr int LightPerMille = 450;

// xorshift32: small, fast and the same everywhere.
struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1).
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
};

int wrapX(int x) {
    return (x + Width) % Width;
}

// Above the top row and below the bottom row the grid reflects: the rows outside are the
// mirror images of the rows inside. The intro shows the picture with its mirror image
// below, so strokes meet the bottom edge square on and run on into the reflection.
int reflectY(int y) {
    return y < 0 ? -y - 1 : y >= Height ? 2 * Height - 1 - y : y;
}

constexpr double Pi = 3.141592653589793;

// sin(2 pi turns), from a Taylor series of our own rather than the maths library, whose last
// bits differ between libraries; the reaction would grow those differences into another
// picture.
double wave(double turns) {
    const double x = Pi * (2.0 * (turns - std::floor(turns)) - 1.0); // in [-pi, pi)
    const double xx = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 12; ++n) {
        term *= -xx / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return -sum; // sin(x - pi) = -sin(x)
}

// A slow field in [0, 1] over the picture: a sum of a few long plane waves with whole
// numbers of periods across the width, so it wraps left to right like the grid does.
std::vector<double> blendField(Random& random) {
    std::vector<double> field(Width * Height, 0.0);
    for (int i = 0; i < BlendWaves; ++i) {
        int periodsX = 1 + static_cast<int>(random.next() % 3);
        if (random.next() & 1) {
            periodsX = -periodsX;
        }
        const int periodsY = static_cast<int>(random.next() % 2);
        const double phase = random.unit();
        const double amplitude = 0.5 + random.unit();
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const double along = periodsX * x / static_cast<double>(Width) +
                                     periodsY * y / static_cast<double>(Height);
                field[y * Width + x] += amplitude * wave(along + phase);
            }
        }
    }
    const auto [low, high] = std::minmax_element(field.begin(), field.end());
    const double base = *low;
    const double span = *high - *low;
    for (double& value : field) {
        const double t = (value - base) / span;
        value = t * t * (3.0 - 2.0 * t); // smoothstep: longer stretches of each setting
    }
    return field;
}

// Runs the reaction and returns the concentration of V for every pixel, rows top to bottom.
std::vector<double> grow() {
    const int cells = Width * Height;
    std::vector<double> u(cells, 1.0), v(cells, 0.0);
    std::vector<double> nu(cells), nv(cells);

    Random random{Seed};

    std::vector<double> feed(cells), kill(cells);
    const std::vector<double> blend = blendField(random);
    for (int i = 0; i < cells; ++i) {
        feed[i] = FeedBlots + (FeedCurls - FeedBlots) * blend[i];
        kill[i] = KillBlots + (KillCurls - KillBlots) * blend[i];
    }

    // Seed V in small square patches scattered over the whole area, plus a little noise
    // everywhere, so the pattern starts at many places at once and no corner stays empty.
    for (int i = 0; i < 120; ++i) {
        const int cx = static_cast<int>(random.next() % Width);
        const int cy = static_cast<int>(random.next() % Height);
        const int r = 2 + static_cast<int>(random.next() % 3);
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const int at = reflectY(cy + dy) * Width + wrapX(cx + dx);
                u[at] = 0.5;
                v[at] = 0.25;
            }
        }
    }
    for (int i = 0; i < cells; ++i) {
        u[i] += 0.02 * (random.unit() - 0.5);
        v[i] += 0.02 * (random.unit() - 0.5);
        v[i] = std::max(v[i], 0.0);
    }

    // Nine-point Laplacian (edges 0.2, corners 0.05, centre -1): much less direction bias
    // than the five-point one, so the strokes do not line up with the grid.
    for (int step = 0; step < Steps; ++step) {
        for (int y = 0; y < Height; ++y) {
            const int up = reflectY(y - 1) * Width;
            const int row = y * Width;
            const int down = reflectY(y + 1) * Width;
            for (int x = 0; x < Width; ++x) {
                const int left = wrapX(x - 1);
                const int right = wrapX(x + 1);
                const int at = row + x;
                const double lapU =
                    0.2 * (u[up + x] + u[down + x] + u[row + left] + u[row + right]) +
                    0.05 * (u[up + left] + u[up + right] + u[down + left] + u[down + right]) -
                    u[at];
                const double lapV =
                    0.2 * (v[up + x] + v[down + x] + v[row + left] + v[row + right]) +
                    0.05 * (v[up + left] + v[up + right] + v[down + left] + v[down + right]) -
                    v[at];
                const double uvv = u[at] * v[at] * v[at];
                nu[at] = u[at] + TimeStep * (DiffuseU * lapU - uvv + feed[at] * (1.0 - u[at]));
                nv[at] = v[at] + TimeStep * (DiffuseV * lapV + uvv - (feed[at] + kill[at]) * v[at]);
            }
        }
        u.swap(nu);
        v.swap(nv);
    }
    return v;
}

bool writePng(const char* path, const std::vector<uint8_t>& pixels) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "make_backdrop: cannot create %s\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "make_backdrop: cannot write %s\n", path);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The intro's own colours, so the picture looks right in any image viewer.
    png_color palette[3] = {{0, 0, 0}, {93, 109, 166}, {57, 85, 130}};
    png_set_PLTE(png, info, palette, 3);
    png_write_info(png, info);
    for (int y = 0; y < Height; ++y) {
        png_write_row(png, pixels.data() + y * Width);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "make_backdrop: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_backdrop OUTPUT.png\n");
        return 2;
    }

    const std::vector<double> v = grow();

    // Light blue goes where V is highest, and the cut sits at the level that gives it its
    // share of the pixels.
    std::vector<double> sorted = v;
    const std::size_t lightCount = sorted.size() * LightPerMille / 1000;
    std::nth_element(sorted.begin(), sorted.end() - lightCount, sorted.end());
    const double cut = sorted[sorted.size() - lightCount];

    std::vector<uint8_t> pixels(v.size());
    int light = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        pixels[i] = v[i] >= cut ? 1 : 2;
        light += pixels[i] == 1;
    }

    if (!writePng(argv[1], pixels)) {
        return 1;
    }
    std::printf("index 1: %d pixels, index 2: %d pixels\n", light,
                static_cast<int>(pixels.size()) - light);
    return 0;
}
