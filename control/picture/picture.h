// The frame as every front end and recording shows it: the 320 x 200 palette indices
// enlarged to a picture's shape, and which rows of the frame changed since the last one
// shown, so that an output redraws, re-encodes or resends only those. Outputs of any size
// place and scale the frame, or the text screen that follows it, the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/frame.h"

// A run of rows, first to last inclusive; empty when last < first.
struct RowSpan {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
    // Widened to whole blocks of `unit` rows: from the start of the block holding `first` to
    // the end of the block holding `last` (for outputs that redraw by character cells).
    RowSpan alignedTo(int unit) const {
        return {first / unit * unit, (last / unit + 1) * unit - 1};
    }
};

// The size of what an output shows, in its own pixels: the frame, or the text screen of mode
// 03h (control/picture/text_screen.h). Either filled a 4:3 VGA monitor.
struct SourceSize {
    int width = ScreenWidth;
    int height = ScreenHeight;
};

// The size a frame is shown or written at. With --scale N every pixel becomes N x N. With
// --aspect the picture is 4:3 as on a VGA monitor, each pixel 1.2 times as tall as wide:
// 240 rows per 200, made by repeating rows, never blending them. Picture row y shows frame
// row y * 200 / height (rounded down): at scale 1 every fifth row (0, 5, 10, ...) is shown
// twice and the others once; at scale N each row is shown 1.2 N times on average. The text
// screen is shaped the same way (`source`): 720 x 400, or 720 x 540 with --aspect.
struct PictureShape {
    int scale = 1;
    bool aspect = false;
    SourceSize source = {}; // what is shown: the frame unless said otherwise

    int width() const { return source.width * scale; }
    int height() const { return (aspect ? source.width * 3 / 4 : source.height) * scale; }
    int frameRow(int y) const { return y * source.height / height(); }
    int frameColumn(int x) const { return x / scale; }
    // The first picture row that shows frame row r (height() for r = source.height); the
    // first picture column that shows frame column c.
    int pictureRow(int r) const { return (r * height() + source.height - 1) / source.height; }
    int pictureColumn(int c) const { return c * scale; }
    // Picture row y as palette indices: width() bytes.
    void row(const uint8_t* frame, int y, uint8_t* indices) const;
    // The picture rows that show the frame rows `frameRows` (not empty).
    RowSpan pictureRows(RowSpan frameRows) const;
};

// A rectangle of frame pixels: the rows, and the columns left to right inclusive.
struct FrameArea {
    RowSpan rows;
    int left = 0;
    int right = -1;
    bool empty() const { return rows.empty(); }
};

// The smallest rectangle that holds every pixel in which two frames differ; empty when they
// are equal.
FrameArea differingArea(const uint8_t* before, const uint8_t* after);

// The most common colour of a rectangle of the frame, leaving out the pixels of colour
// `leftOut` (ties go to the lower index). A rectangle made only of such pixels is widened by
// a row above and below until it holds another colour; `leftOut` itself only when the
// whole height of its columns has no other.
uint8_t commonColour(const uint8_t* frame, FrameArea area, uint8_t leftOut);

// The frame rows (or columns) under output pixel `index` of `count` when `size` of them are
// reduced to `count`: from index * size / count up to the next pixel's first, at least one.
RowSpan shrunkSpan(int index, int count, int size);

// The frame reduced to width x height pixels (at most 320 x 200 is sharp; more repeat
// pixels), each the common colour of the frame's pixels under it (shrunkSpan). A few exact
// colours stay exact, where averaging would blend them.
void shrinkFrame(const uint8_t* frame, int width, int height, uint8_t leftOut, uint8_t* pixels);

// How a frame fills an output of any size (a window, a screen), centred on black.
enum class Scaling : uint8_t {
    // 4:3, as large as fits. Each pixel is first enlarged by the largest whole factor that
    // fits, with nearest neighbour, and the rest of the way with linear filtering: every frame
    // row and column has the same visible size, and only the edges between them are blended.
    Sharp,
    // Every pixel an exact block, of the largest whole factors that fit and keep the picture
    // close to 4:3 (a pixel 1 to 1.5 times as tall as wide, as near as they allow to its
    // shape on a 4:3 screen: 1.2 for the frame, 1.35 for the text screen).
    Integer,
    // 4:3, as large as fits, each output pixel the frame pixel under its centre: rows and
    // columns of unequal sizes where the factor is not whole.
    Nearest,
};

// Where the picture goes in an output, and the whole-number enlargement sharp scaling does
// before its linear step (for integer scaling the whole enlargement; 1 for nearest).
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int factorX = 1;
    int factorY = 1;
    SourceSize source = {}; // what is placed: the frame unless said otherwise
};

// The picture's rectangle in an output of outputWidth x outputHeight pixels. Integer scaling
// in an output smaller than the source falls back to nearest.
Placement placePicture(Scaling scaling, int outputWidth, int outputHeight, SourceSize source = {});

// Draws frames (or any source of the placement's size, one byte a pixel), scaled as
// placePicture says, as 32-bit pixels with 8-bit channels in any order (a window's own
// format): the caller maps the 256 colours into that format. Each frame row is converted once
// into a kept row of output width and copied to every picture row that shows it; only the
// rows where sharp scaling blends two frame rows are computed per pixel.
class PictureScaler {
  public:
    void setUp(Scaling scaling, const Placement& placement);
    // Draws the picture rows that show frame rows `changed` (all of them after setUp or when
    // `colours` differ from the last call's) into `pixels`, the picture's top left corner,
    // with `pitch` bytes between rows. Returns the picture rows drawn.
    RowSpan draw(const uint8_t* frame, const uint32_t* colours, RowSpan changed, uint8_t* pixels,
                 int pitch);
    const Placement& placement() const { return placement_; }

  private:
    // One output column or row: frame column or row `first`, blended with `second` by
    // weight/256 where weight is not 0. Columns alike in a run are one entry of `count`.
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint16_t weight;
        uint16_t count;
    };
    void convertRow(const uint8_t* frame, const uint32_t* colours, int row);

    Placement placement_;
    bool valid_ = false;
    uint32_t colours_[256] = {};
    std::vector<Tap> columns_;            // runs along a row
    std::vector<Tap> rows_;               // one a picture row
    std::vector<int> firstRow_, lastRow_; // picture rows that show each frame row
    std::vector<uint32_t> converted_;     // each frame row at output width
};

// For an output that shows `rate` pictures a second (a display's refresh rate): whether the
// frame of retrace `retrace` is the last one before the output's next picture. Frames are then
// left out evenly, each picture shows the newest frame, and the intro keeps its own clock.
// Every frame is due when the rate is 0 (not known) or not below the retrace rate.
bool frameDue(uint64_t retrace, int rate);

// Remembers the last frame and DAC it was given and tells which rows the next one changes.
// The first frame, and any frame shown with a different DAC, changes every row.
class FrameChanges {
  public:
    // The rows of `frame` that differ from the previous call's; then remembers this one.
    RowSpan take(const uint8_t* frame, const uint8_t* dac);
    // Forgets the last frame: the next one changes every row (after a window is exposed).
    void reset() { primed_ = false; }

  private:
    bool primed_ = false;
    uint8_t frame_[FrameBytes];
    uint8_t dac_[768];
};
