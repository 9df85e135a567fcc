#include "control/terminal/cells.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "assets/texts.h"
#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "effects/frame.h"
#include "effects/text.h"

namespace {

// The standard colours as the VGA shows them, in ANSI order: black, red, green, brown,
// blue, magenta, cyan, light grey, then the bright ones.
constexpr uint8_t StandardColours[16][3] = {
    {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},    {0, 0, 170},   {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},   {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255},
};
constexpr int BackgroundColours = 8; // SGR 40-47
constexpr int DefinedColours = 8;    // OSC 4 in Palette16 mode: colours 0 to 7

// Colour n of the 256-colour palette above the first 16: a 6 x 6 x 6 cube, then 24 greys.
void paletteColour(int n, uint8_t rgb[3]) {
    constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};
    if (n >= 232) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(8 + 10 * (n - 232));
        return;
    }
    n -= 16;
    rgb[0] = CubeLevels[n / 36];
    rgb[1] = CubeLevels[n / 6 % 6];
    rgb[2] = CubeLevels[n % 6];
}

int distance(const uint8_t a[3], const uint8_t b[3]) {
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// The nearest of `count` colours: the first of equals.
int nearest(const uint8_t rgb[3], const uint8_t (*colours)[3], int count) {
    int best = 0;
    for (int n = 1; n < count; ++n)
        if (distance(rgb, colours[n]) < distance(rgb, colours[best])) best = n;
    return best;
}

int nearestIn256(const uint8_t rgb[3]) {
    int best = 16, bestDistance = 1 << 30;
    for (int n = 16; n < 256; ++n) {
        uint8_t colour[3];
        paletteColour(n, colour);
        if (distance(rgb, colour) < bestDistance) {
            best = n;
            bestDistance = distance(rgb, colour);
        }
    }
    return best;
}

// The characters the advert's glyph codes 30h to 5Dh stand for, as the font shapes them:
// ";" a full stop, "<" and ">" parentheses, "=" a dash, "?" an exclamation mark, "@" the
// board's emblem (a face, drawn apart), "[" a slash, "\" a plus sign, "]" a backslash.
constexpr char TextCharacters[] = "0123456789:.(-)!@ABCDEFGHIJKLMNOPQRSTUVWXYZ/+\\";
constexpr uint8_t FirstShapedCode = 0x30;
constexpr uint8_t LastShapedCode = 0x5D;
constexpr uint8_t EmblemCode = 0x40;
static_assert(sizeof TextCharacters - 1 == LastShapedCode - FirstShapedCode + 1);

bool shaped(uint8_t code) {
    return code >= FirstShapedCode && code <= LastShapedCode;
}

// TextCharacters one at a time, as strings.
struct TextStrings {
    char characters[sizeof TextCharacters - 1][2];
};
constexpr TextStrings makeTextStrings() {
    TextStrings strings{};
    for (size_t i = 0; i + 1 < sizeof TextCharacters; ++i)
        strings.characters[i][0] = TextCharacters[i];
    return strings;
}
constexpr TextStrings TextString = makeTextStrings();

// The emblem: U+263B, a black smiling face; in code page 437 byte 02h, which ANSI-BBS
// terminals show as that face.
constexpr char UnicodeEmblem[] = "\xE2\x98\xBB";
constexpr char Cp437Emblem[] = "\x02";

// The character of a glyph code with a shape, as a string of its own (looks compare them by
// address).
const char* textCharacter(uint8_t code, CellGlyphs glyphs) {
    if (code == EmblemCode) return glyphs == CellGlyphs::Unicode ? UnicodeEmblem : Cp437Emblem;
    return TextString.characters[code - FirstShapedCode];
}

} // namespace

CellArea fitCellPicture(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return {};
    CellArea area{0, 0, columns, rows};
    const int halves = 2 * rows;
    if (3 * columns > 5 * halves) area.columns = 5 * halves / 3;            // wider than 5:3
    if (3 * columns < 4 * halves) area.rows = std::max(1, 3 * columns / 8); // taller than 4:3
    area.column = (columns - area.columns) / 2;
    area.row = (rows - area.rows) / 2;
    return area;
}

void CellPicture::place(CellMode mode, CellArea area) {
    mode_ = mode;
    area_ = area.empty() ? CellArea{} : area;
    primed_ = false;
    dacKnown_ = false;
    writer_.start(mode, area_);
    const size_t cells = static_cast<size_t>(area_.columns) * static_cast<size_t>(area_.rows);
    wanted_.assign(cells, CellLook{});
    shown_.assign(cells, CellLook{});
    halves_.assign(cells * 2, 0);
    lines_.clear();
    textCells_.clear();
    textBytes_.clear();
    if (area_.empty()) return;

    // The advert as drawText lays it out: every byte of a line one text cell, from the
    // line's start. A line is written from its first glyph with a shape to its last, centred
    // on where the font draws them, in the cell row of their middle.
    const auto* text = reinterpret_cast<const char*>(ScreenText);
    size_t start = 0;
    int first = -1, last = -1; // the line's first and last shaped glyph, in text cells
    int y = ScreenTextTop;
    int lastRow = -1;
    auto endLine = [&] {
        if (first < 0) return;
        CellTextLine line;
        line.codes.assign(text + start + first, static_cast<size_t>(last - first + 1));
        const int count = last - first + 1;
        const int left = ScreenTextLeft + first * TextCellSize;
        const int right = ScreenTextLeft + last * TextCellSize + TextGlyphSize - 1;
        // The centre (left + right + 1) / 2 in columns, less half the line, rounded.
        int column =
            ((left + right + 1) * area_.columns - ScreenWidth * (count - 1)) / (2 * ScreenWidth);
        column = std::clamp(column, 0, std::max(0, area_.columns - count));
        // The last half cell that starts at or above the glyphs' middle row, as shrinkFrame
        // divides the rows; below the line before where cells are taller than the font's.
        const int middle = y + TextGlyphSize / 2;
        const int half = ((middle + 1) * 2 * area_.rows - 1) / ScreenHeight;
        const int row = std::min(std::max(half / 2, lastRow + 1), area_.rows - 1);
        lastRow = row;
        line.column = area_.column + column;
        line.row = area_.row + row;
        for (int i = 0; i < count && column + i < area_.columns; ++i) {
            const auto code = static_cast<uint8_t>(line.codes[static_cast<size_t>(i)]);
            textCells_.push_back(row * area_.columns + column + i);
            textBytes_.push_back(shaped(code) ? textCharacter(code, mode_.glyphs) : nullptr);
        }
        lines_.push_back(std::move(line));
    };
    for (size_t i = 0; i < ScreenTextLength; ++i) {
        const uint8_t code = ScreenText[i];
        if (i > 0 && code == TextEnd) break;
        if (code == TextLineBreak) {
            endLine();
            first = last = -1;
            start = i + 1;
            y += TextCellSize;
        } else if (shaped(code)) {
            if (first < 0) first = static_cast<int>(i - start);
            last = static_cast<int>(i - start);
        }
    }
    endLine();
}

// The colours of the frame's indices in this mode, and the looks of every cell.
void CellPicture::lookUp(const uint8_t* frame, const uint8_t* dac, std::string& out) {
    if (!dacKnown_ || std::memcmp(dac, dac_, sizeof dac_) != 0) {
        const bool definitions = !dacKnown_ || std::memcmp(dac, dac_, DefinedColours * 3) != 0;
        uint8_t levels[256][3];
        for (int n = 0; n < 256; ++n)
            for (int i = 0; i < 3; ++i)
                levels[n][i] = eightBitLevel(dac[n * 3 + i]);
        for (int n = 0; n < 256; ++n) {
            const uint8_t* rgb = levels[n];
            switch (mode_.colours) {
            case CellColours::TrueColour:
                colours_[n] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
                break;
            case CellColours::Indexed256:
                colours_[n] = static_cast<uint32_t>(nearestIn256(rgb));
                break;
            case CellColours::Palette16:
                colours_[n] = static_cast<uint32_t>(
                    n < DefinedColours ? n : nearest(rgb, levels, DefinedColours));
                break;
            case CellColours::Standard16:
                colours_[n] =
                    static_cast<uint32_t>(nearest(rgb, StandardColours, BackgroundColours));
                break;
            }
        }
        textColour_ = colours_[FontPointColour];
        if (mode_.colours == CellColours::Standard16)
            textColour_ =
                static_cast<uint32_t>(nearest(levels[FontPointColour], StandardColours, 16));

        if (mode_.colours == CellColours::Palette16 && definitions) {
            // Colours 0 to 7 as DAC entries 0 to 7, as rgb:RR/GG/BB, one OSC 4 each.
            for (int n = 0; n < DefinedColours; ++n) {
                char definition[40];
                std::snprintf(definition, sizeof definition, "\033]4;%d;rgb:%02x/%02x/%02x\033\\",
                              n, levels[n][0], levels[n][1], levels[n][2]);
                out += definition;
            }
        }
        std::memcpy(dac_, dac, sizeof dac_);
        dacKnown_ = true;
    }

    // The picture without its text: a pixel of the font's colour is left out of the colour
    // of its half cell, which the advert's characters are drawn over.
    const int columns = area_.columns;
    shrinkFrame(frame, columns, 2 * area_.rows, FontPointColour, halves_.data());
    for (int row = 0; row < area_.rows; ++row) {
        const uint8_t* upper = halves_.data() + static_cast<size_t>(2 * row) * columns;
        const uint8_t* lower = upper + columns;
        CellLook* look = wanted_.data() + static_cast<size_t>(row) * columns;
        for (int column = 0; column < columns; ++column)
            look[column] = {colours_[upper[column]], colours_[lower[column]], nullptr};
    }
    // The advert's characters in white on the picture's common colour in their cell; the
    // spaces between words a plain cell of that colour.
    for (size_t k = 0; k < textCells_.size(); ++k) {
        const int cell = textCells_[k];
        const int row = cell / columns, column = cell % columns;
        const RowSpan upper = shrunkSpan(2 * row, 2 * area_.rows, ScreenHeight);
        const RowSpan lower = shrunkSpan(2 * row + 1, 2 * area_.rows, ScreenHeight);
        const RowSpan across = shrunkSpan(column, columns, ScreenWidth);
        const FrameArea under{{upper.first, lower.last}, across.first, across.last};
        const uint32_t background = colours_[commonColour(frame, under, FontPointColour)];
        const char* character = textBytes_[k];
        wanted_[static_cast<size_t>(cell)] = character != nullptr
                                                 ? CellLook{background, textColour_, character}
                                                 : CellLook{background, background, nullptr};
    }
}

void CellPicture::update(const uint8_t* frame, const uint8_t* dac, std::string& out) {
    if (area_.empty()) return;
    lookUp(frame, dac, out);
    if (!primed_) {
        out += "\033[?7l";
        writer_.forget();
    }
    changed_.clear();
    for (size_t i = 0; i < wanted_.size(); ++i)
        if (!primed_ || !(wanted_[i] == shown_[i])) changed_.push_back(static_cast<int>(i));
    writer_.write(wanted_, changed_, out);
    for (int index : changed_)
        shown_[static_cast<size_t>(index)] = wanted_[static_cast<size_t>(index)];
    primed_ = true;
}

void CellPicture::restore(std::string& out) const {
    out += "\033[0m\033[?7h";
    if (mode_.colours == CellColours::Palette16) out += "\033]104;0;1;2;3;4;5;6;7\033\\";
}
