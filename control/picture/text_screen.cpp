#include "control/picture/text_screen.h"

#include <cstring>

#include "assets/console_font.h"
#include "control/emulated/pc.h"

namespace {

// The DAC levels (0 to 63) of the colours the attribute controller picks in mode 03h: the
// low-intensity ones at 42, the high ones 21 brighter, and brown's green halved.
constexpr uint8_t TextDacLevels[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

struct Colours {
    uint8_t rgb[16][3];
};

constexpr Colours eightBitColours() {
    Colours colours{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            colours.rgb[i][c] = eightBitLevel(TextDacLevels[i][c]);
    return colours;
}

constexpr Colours TextColourTable = eightBitColours();

constexpr uint8_t Backspace = 0x08, Bell = 0x07, Tab = 0x09, LineFeed = 0x0A, Return = 0x0D;
constexpr int TabStop = 8;
// The characters whose ninth column repeats the eighth: mode 03h enables line graphics.
constexpr uint8_t FirstLineDrawing = 0xC0, LastLineDrawing = 0xDF;

} // namespace

const uint8_t (&TextColours)[16][3] = TextColourTable.rgb;

void textDac(uint8_t* dac) {
    std::memset(dac, 0, 768);
    std::memcpy(dac, TextDacLevels, sizeof TextDacLevels);
}

void TextScreen::clear() {
    for (auto& row : cells_)
        for (TextCell& cell : row)
            cell = {' ', TextAttribute};
    column_ = row_ = 0;
}

void TextScreen::lineFeed() {
    if (row_ + 1 < TextRows) {
        ++row_;
        return;
    }
    for (int row = 0; row + 1 < TextRows; ++row)
        for (int column = 0; column < TextColumns; ++column)
            cells_[row][column] = cells_[row + 1][column];
    for (TextCell& cell : cells_[TextRows - 1])
        cell = {' ', TextAttribute};
}

void TextScreen::put(uint8_t character) {
    cells_[row_][column_].character = character;
    if (++column_ == TextColumns) {
        column_ = 0;
        lineFeed();
    }
}

void TextScreen::write(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        switch (byte) {
        case Return:
            column_ = 0;
            break;
        case LineFeed:
            lineFeed();
            break;
        case Backspace:
            if (column_ > 0) --column_;
            break;
        case Bell:
            break;
        case Tab:
            do
                put(' ');
            while (column_ % TabStop != 0);
            break;
        default:
            put(byte);
            break;
        }
    }
}

void TextScreen::render(bool cursorShown, uint8_t* pixels) const {
    for (int row = 0; row < TextRows; ++row) {
        for (int line = 0; line < TextCellHeight; ++line) {
            const bool cursorLine = cursorShown && row == row_ && line >= TextCursorFirstLine &&
                                    line <= TextCursorLastLine;
            uint8_t* out = pixels + (static_cast<size_t>(row) * TextCellHeight + line) *
                                        static_cast<size_t>(TextScreenSize.width);
            for (int column = 0; column < TextColumns; ++column) {
                const TextCell cell = cells_[row][column];
                const uint8_t foreground = cell.attribute & 0x0F;
                // Bit 7 makes a character blink in mode 03h; the teletype never sets it.
                const uint8_t background = (cell.attribute >> 4) & 0x07;
                unsigned dots = ConsoleFont[cell.character][line];
                // The ninth dot, as the lowest of nine.
                dots <<= 1;
                if (cell.character >= FirstLineDrawing && cell.character <= LastLineDrawing)
                    dots |= (dots >> 1) & 1;
                if (cursorLine && column == column_) dots = 0x1FF;
                for (int dot = TextCellWidth - 1; dot >= 0; --dot)
                    *out++ = (dots >> dot) & 1 ? foreground : background;
            }
        }
    }
}
