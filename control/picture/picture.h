// The frame as every front end and recording shows it: the 320 x 200 palette indices
// enlarged to a picture's shape, and which rows of the frame changed since the last one
// shown, so that an output redraws, re-encodes or resends only those.
#pragma once

#include <cstdint>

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

// The size a frame is shown or written at. With --scale N every pixel becomes N x N. With
// --aspect the picture is 4:3 as on a VGA monitor, each pixel 1.2 times as tall as wide:
// 240 rows per 200, made by repeating rows, never blending them. Picture row y shows frame
// row y * 200 / height (rounded down): at scale 1 every fifth row (0, 5, 10, ...) is shown
// twice and the others once; at scale N each row is shown 1.2 N times on average.
struct PictureShape {
    int scale = 1;
    bool aspect = false;

    int width() const { return ScreenWidth * scale; }
    int height() const { return (aspect ? ScreenWidth * 3 / 4 : ScreenHeight) * scale; }
    int frameRow(int y) const { return y * ScreenHeight / height(); }
    int frameColumn(int x) const { return x / scale; }
    // The first picture row that shows frame row r (height() for r = 200); the first picture
    // column that shows frame column c.
    int pictureRow(int r) const { return (r * height() + ScreenHeight - 1) / ScreenHeight; }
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
