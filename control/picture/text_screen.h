// The text screen the intro ends on, as the VGA's mode 03h shows it: 80 x 25 cells of a
// character and an attribute, the console's bytes laid out in them as DOS writes them through
// the BIOS, and the cells drawn as the VGA draws them, 720 x 400 pixels of 16 colours with a
// blinking cursor. An output scales those pixels as it scales a frame: placePicture with
// TextScreenSize, then PictureScaler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/picture/picture.h"

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
// A cell is the font's 8 dots and a ninth, 16 scan lines high.
inline constexpr int TextCellWidth = 9;
inline constexpr int TextCellHeight = 16;
inline constexpr SourceSize TextScreenSize{TextColumns * TextCellWidth,
                                           TextRows* TextCellHeight}; // 720 x 400

// Light grey on black: the attribute of every cell after the switch to mode 03h. The teletype
// writes characters only, so the intro's text keeps it.
inline constexpr uint8_t TextAttribute = 0x07;

// The 16 colours an attribute's foreground (bits 0 to 3) and background (bits 4 to 6) name,
// as the VGA shows them in mode 03h: 8-bit red, green, blue. Colour 7 is light grey,
// AAh AAh AAh; colour 6 is brown, not dark yellow.
extern const uint8_t (&TextColours)[16][3];
// The same colours as the DAC holds them (6-bit levels), for what takes a DAC's 768 bytes:
// entries 0 to 15 of `dac`, the others black.
void textDac(uint8_t* dac);

// The cursor is an underline on scan lines 13 and 14 of its cell, all nine dots wide, in the
// cell's foreground colour: mode 03h sets the CRT controller's cursor start and end registers
// to 0Dh and 0Eh. The VGA turns it on and off every 16 frames (FreeVGA, "Manipulating the
// Text-mode Cursor": the on/off state changes every 16 vertical frames), a blink of 32 frames:
// 2.19 a second at the 70 Hz of mode 03h.
inline constexpr int TextCursorFirstLine = 13;
inline constexpr int TextCursorLastLine = 14;
inline constexpr uint64_t TextCursorFrames = 16;

// Whether the cursor shows in the frame of retrace `retrace`: on for 16 frames from retrace
// 0, off for the next 16, and so on.
constexpr bool textCursorShown(uint64_t retrace) {
    return retrace / TextCursorFrames % 2 == 0;
}

struct TextCell {
    uint8_t character;
    uint8_t attribute;
};

class TextScreen {
  public:
    TextScreen() { clear(); }

    // As the switch to mode 03h leaves it: every cell a space in light grey on black, and the
    // cursor in the top left corner.
    void clear();

    // Console bytes as DOS writes them through the BIOS teletype service (interrupt 10h,
    // function 0Eh): a character goes into the cursor's cell (its attribute unchanged) and
    // moves the cursor on, to the next row after the last column; CR goes back to column 0, LF
    // down one row, BS back one column (not past column 0, erasing nothing); BEL sounds no
    // note here and moves nothing. TAB is the DOS console's: spaces up to the next column
    // that is a multiple of 8. Going down from the last row scrolls the screen up by one row,
    // and the new last row is blank.
    void write(const char* bytes, size_t count);

    TextCell cell(int column, int row) const { return cells_[row][column]; }
    int cursorColumn() const { return column_; }
    int cursorRow() const { return row_; }
    // The pixel rows the cursor covers: what changes when it blinks.
    RowSpan cursorLines() const {
        return {row_ * TextCellHeight + TextCursorFirstLine,
                row_ * TextCellHeight + TextCursorLastLine};
    }

    // The screen as TextScreenSize pixels, rows top to bottom, each an index into
    // TextColours; the cursor drawn when `cursorShown`. A character is its glyph of
    // ConsoleFont in the foreground colour on the background colour; the ninth column of a
    // cell is background, except for the line-drawing characters C0h to DFh, which repeat
    // the eighth there, so that their lines join.
    void render(bool cursorShown, uint8_t* pixels) const;

  private:
    void put(uint8_t character);
    void lineFeed();

    TextCell cells_[TextRows][TextColumns];
    int column_ = 0;
    int row_ = 0;
};
