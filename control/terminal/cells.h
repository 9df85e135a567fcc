// The picture as character cells, for terminals without sixel graphics: every cell shows two
// picture pixels, one above the other, as a half block in two colours, and the advert's lines
// stand in it as real characters in white (at 80 columns its 7 x 7 letters would be blots of
// two cells). Each frame sends only the cells that changed since the last one sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/terminal/cell_writer.h"

// The picture on a screen of `columns` x `rows` cells: as large as fits, centred, taking a
// half cell as square and keeping the picture between 4:3 (the monitor's shape) and 5:3
// wide. At 80 x 25 it fills the screen, 80 x 50 half cells, each over 4 x 4 frame pixels,
// as the VGA's picture filled the DOS screen; at 80 x 24 it is 80 x 48.
CellArea fitCellPicture(int columns, int rows);

// One line of the advert as the cell picture writes it: its characters, where they start,
// and the glyph codes they stand for.
struct CellTextLine {
    int column = 0; // on the screen, from 0
    int row = 0;
    std::string codes; // the advert's glyph codes, from the line's first glyph to its last
};

// The picture on one terminal: what it shows, and the bytes that bring it to the next frame.
class CellPicture {
  public:
    // The mode and the cells the picture covers; the next frame is sent whole.
    void place(CellMode mode, CellArea area);
    // The screen was cleared or written to: the next frame is sent whole.
    void forget() { primed_ = false; }
    const CellArea& area() const { return area_; }
    // The advert's lines where this picture writes them.
    const std::vector<CellTextLine>& textLines() const { return lines_; }

    // Appends what brings the terminal from the last frame sent to this one: nothing when no
    // cell changed. A whole frame begins with autowrap off (CSI ? 7 l), so that the screen's
    // last cell can be written without scrolling, and in Palette16 mode with the colours
    // (again whenever DAC entries 0 to 7 change). Only cursor moves, SGR colours, OSC 4 and
    // the cells' characters are sent. The cursor and attributes are taken to be where the
    // last update left them: after writing anything that moves the cursor or changes them,
    // call forget().
    void update(const uint8_t* frame, const uint8_t* dac, std::string& out);

    // Appends what puts back the settings update changed: attributes reset, autowrap on, and
    // the terminal's own colours 0 to 7 (OSC 104) after Palette16 mode. The screen's content is
    // left to the caller.
    void restore(std::string& out) const;

  private:
    void lookUp(const uint8_t* frame, const uint8_t* dac, std::string& out);

    CellMode mode_;
    CellArea area_;
    std::vector<CellTextLine> lines_;
    std::vector<int> textCells_;         // the cell of each of the advert's glyphs, in order
    std::vector<const char*> textBytes_; // and its character, none for a space
    bool primed_ = false;
    bool dacKnown_ = false;
    uint8_t dac_[768] = {};
    uint32_t colours_[256] = {}; // the picture's colour of each frame index
    uint32_t textColour_ = 0;
    std::vector<uint8_t> halves_; // the frame reduced to the picture's half cells
    std::vector<CellLook> wanted_, shown_;
    std::vector<int> changed_;
    CellWriter writer_;
};
