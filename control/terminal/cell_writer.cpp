#include "control/terminal/cell_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Colours 8 to 15 of the 16-colour modes are bright: SGR 1 and 30-37, for characters only.
constexpr int64_t FirstBright = 8;

// The blocks: U+2588, U+2580, U+2584 in UTF-8, or code page 437's DBh, DFh, DCh.
struct Blocks {
    const char* full;
    const char* upper;
    const char* lower;
};
constexpr Blocks UnicodeBlocks = {"\xE2\x96\x88", "\xE2\x96\x80", "\xE2\x96\x84"};
constexpr Blocks Cp437Blocks = {"\xDB", "\xDF", "\xDC"};

// A control sequence being put together: ESC [, numbers joined by ";", a final byte.
class Sequence {
  public:
    explicit Sequence(std::string* out) : out_(out) {}
    void add(int64_t value) {
        if (length_ > 0) bytes_[length_++] = ';';
        length_ += std::snprintf(bytes_ + length_, sizeof bytes_ - length_, "%lld",
                                 static_cast<long long>(value));
    }
    bool empty() const { return length_ == 0; }
    // Appends the sequence where there is an output; returns its bytes.
    size_t finish(char final) {
        if (out_ != nullptr) {
            *out_ += "\033[";
            out_->append(bytes_, length_);
            *out_ += final;
        }
        return length_ + 3;
    }

  private:
    std::string* out_;
    char bytes_[80];
    size_t length_ = 0;
};

// A cursor move by `count` cells along a row or a column: `back` (CUU A, CUB D) for a
// negative count, `on` (CUD B, CUF C) for a positive one; 1 is left out, 0 sends nothing.
size_t relativeMove(std::string* out, int count, char back, char on) {
    if (count == 0) return 0;
    Sequence sequence(out);
    if (count > 1 || count < -1) sequence.add(count > 0 ? count : -count);
    return sequence.finish(count > 0 ? on : back);
}

// The most unchanged cells written again on the way to a changed one on their row, where
// that costs less than moving over them (a move right costs three bytes and more).
constexpr int MostRewritten = 8;
// The most changed cells put in order by cost: the work grows with their square.
constexpr size_t MostOrdered = 256;

} // namespace

void CellWriter::start(CellMode mode, CellArea area) {
    mode_ = mode;
    area_ = area;
    pen_ = Pen{};
}

// The ways a look can be drawn: at most two.
int CellWriter::strokes(const CellLook& look, Stroke* choices) const {
    const Blocks& glyphs = mode_.glyphs == CellGlyphs::Unicode ? UnicodeBlocks : Cp437Blocks;
    if (look.character != nullptr) {
        choices[0] = {look.character, look.lower, look.upper};
        return 1;
    }
    if (look.upper == look.lower) {
        choices[0] = {" ", -1, look.upper};
        choices[1] = {glyphs.full, look.upper, -1};
    } else {
        choices[0] = {glyphs.upper, look.upper, look.lower};
        choices[1] = {glyphs.lower, look.lower, look.upper};
    }
    return 2;
}

// SGR to draw in `foreground` on `background` (-1: whatever the pen has), only what changes.
// Where the pen is not known, SGR 0 comes first, and a colour left open is the other one.
size_t CellWriter::penBytes(std::string* out, Pen& pen, int64_t foreground,
                            int64_t background) const {
    if (foreground < 0) foreground = pen.foreground;
    if (background < 0) background = pen.background;
    if (foreground < 0) foreground = background;
    if (background < 0) background = foreground;
    const bool sixteen =
        mode_.colours == CellColours::Palette16 || mode_.colours == CellColours::Standard16;
    const bool bright = sixteen && foreground >= FirstBright;
    // Only SGR 0 ends bold for every ANSI-BBS terminal.
    bool reset =
        pen.foreground < 0 || pen.background < 0 || pen.bold < 0 || (pen.bold == 1 && !bright);
    Sequence sequence(out);
    if (reset) sequence.add(0);
    if (bright && (reset || pen.bold != 1)) sequence.add(1);
    if (reset || foreground != pen.foreground) {
        switch (mode_.colours) {
        case CellColours::TrueColour:
            sequence.add(38), sequence.add(2), sequence.add(foreground >> 16),
                sequence.add(foreground >> 8 & 255), sequence.add(foreground & 255);
            break;
        case CellColours::Indexed256:
            sequence.add(38), sequence.add(5), sequence.add(foreground);
            break;
        default:
            sequence.add(30 + (foreground & 7));
        }
    }
    if (reset || background != pen.background) {
        switch (mode_.colours) {
        case CellColours::TrueColour:
            sequence.add(48), sequence.add(2), sequence.add(background >> 16),
                sequence.add(background >> 8 & 255), sequence.add(background & 255);
            break;
        case CellColours::Indexed256:
            sequence.add(48), sequence.add(5), sequence.add(background);
            break;
        default:
            sequence.add(40 + (background & 7));
        }
    }
    pen.foreground = foreground;
    pen.background = background;
    pen.bold = bright ? 1 : 0;
    return sequence.empty() ? 0 : sequence.finish('m');
}

// The cursor to a cell of the screen: CUP, or moves up, down, right or left from where it is,
// whichever is shorter. (No carriage return or line feed, which a telnet link may change.)
size_t CellWriter::moveBytes(std::string* out, Pen& pen, int row, int column) const {
    if (pen.row == row && pen.column == column) return 0;
    size_t relative = SIZE_MAX;
    if (pen.row >= 0 && pen.column >= 0)
        relative = relativeMove(nullptr, row - pen.row, 'A', 'B') +
                   relativeMove(nullptr, column - pen.column, 'D', 'C');
    Sequence absolute(nullptr);
    if (row > 0 || column > 0) absolute.add(row + 1);
    if (column > 0) absolute.add(column + 1);
    size_t bytes = absolute.finish('H');
    if (relative < bytes) {
        bytes = relativeMove(out, row - pen.row, 'A', 'B') +
                relativeMove(out, column - pen.column, 'D', 'C');
    } else if (out != nullptr) {
        Sequence sequence(out);
        if (row > 0 || column > 0) sequence.add(row + 1);
        if (column > 0) sequence.add(column + 1);
        sequence.finish('H');
    }
    pen.row = row;
    pen.column = column;
    return bytes;
}

// Draws cell `index` where the cursor is, in the cheaper of its strokes, counting what the
// next cell to be drawn then needs for its colours as well.
size_t CellWriter::cellBytes(std::string* out, Pen& pen, int index, const CellLook* next) const {
    Stroke choices[2], following[2];
    const int count = strokes(looks_[static_cast<size_t>(index)], choices);
    const int nextCount = next != nullptr ? strokes(*next, following) : 0;
    int best = 0;
    size_t bestCost = SIZE_MAX;
    for (int k = 0; k < count; ++k) {
        Pen after = pen;
        size_t cost = penBytes(nullptr, after, choices[k].foreground, choices[k].background) +
                      std::strlen(choices[k].bytes);
        size_t nextCost = nextCount > 0 ? SIZE_MAX : 0;
        for (int n = 0; n < nextCount; ++n) {
            Pen then = after;
            nextCost = std::min(nextCost, penBytes(nullptr, then, following[n].foreground,
                                                   following[n].background));
        }
        if (cost + nextCost < bestCost) {
            best = k;
            bestCost = cost + nextCost;
        }
    }
    const Stroke& stroke = choices[best];
    size_t bytes = penBytes(out, pen, stroke.foreground, stroke.background);
    if (out != nullptr) *out += stroke.bytes;
    bytes += std::strlen(stroke.bytes);
    // After the picture's last column the cursor may have wrapped, stayed or moved on, as the
    // terminal's autowrap has it: it is not relied on.
    const int column = index % area_.columns;
    if (column == area_.columns - 1) {
        pen.row = pen.column = -1;
    } else {
        ++pen.column;
    }
    return bytes;
}

// Brings the cursor to cell `index`: by a move, or, for a few cells to the right on the same
// row, by writing them again when that costs less.
size_t CellWriter::reachBytes(std::string* out, Pen& pen, int index, const CellLook* next) const {
    const int row = area_.row + index / area_.columns;
    const int column = area_.column + index % area_.columns;
    const int gap = pen.row == row && pen.column >= 0 ? column - pen.column : 0;
    if (gap > 0 && gap <= MostRewritten) {
        Pen moved = pen;
        const size_t stepping =
            moveBytes(nullptr, moved, row, column) + cellBytes(nullptr, moved, index, next);
        Pen rewriting = pen;
        size_t rewritten = 0;
        const CellLook* target = &looks_[static_cast<size_t>(index)];
        for (int i = index - gap; i < index; ++i)
            rewritten += cellBytes(nullptr, rewriting, i,
                                   i + 1 < index ? &looks_[static_cast<size_t>(i + 1)] : target);
        rewritten += cellBytes(nullptr, rewriting, index, next);
        if (rewritten < stepping) {
            size_t bytes = 0;
            for (int i = index - gap; i < index; ++i)
                bytes += cellBytes(out, pen, i,
                                   i + 1 < index ? &looks_[static_cast<size_t>(i + 1)] : target);
            return bytes;
        }
    }
    return moveBytes(out, pen, row, column);
}

size_t CellWriter::drawBytes(std::string* out, Pen& pen, const std::vector<int>& order) const {
    size_t bytes = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const int index = order[k];
        const CellLook* next =
            k + 1 < order.size() ? &looks_[static_cast<size_t>(order[k + 1])] : nullptr;
        bytes += reachBytes(out, pen, index, next);
        bytes += cellBytes(out, pen, index, next);
    }
    return bytes;
}

// The changed cells in the order that costs least at each step: the cursor's move and the
// colours the cell needs. Cells needing the same colours come together, which saves more
// than the moves between them cost where a colour is a long sequence.
void CellWriter::orderByCost(Pen pen, const std::vector<int>& changed) {
    ordered_.clear();
    std::vector<int>& left = left_;
    left = changed;
    while (!left.empty()) {
        size_t best = 0, bestCost = SIZE_MAX;
        for (size_t k = 0; k < left.size(); ++k) {
            Pen trial = pen;
            const size_t cost = reachBytes(nullptr, trial, left[k], nullptr) +
                                cellBytes(nullptr, trial, left[k], nullptr);
            if (cost < bestCost) {
                best = k;
                bestCost = cost;
            }
        }
        reachBytes(nullptr, pen, left[best], nullptr);
        cellBytes(nullptr, pen, left[best], nullptr);
        ordered_.push_back(left[best]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

void CellWriter::write(const std::vector<CellLook>& looks, const std::vector<int>& changed,
                       std::string& out) {
    looks_ = looks.data();
    // In the order of the screen, or by cost where that is cheaper and there are few cells
    // enough to order.
    const std::vector<int>* order = &changed;
    if (changed.size() <= MostOrdered) {
        Pen scan = pen_, ordered = pen_;
        orderByCost(pen_, changed);
        if (drawBytes(nullptr, ordered, ordered_) < drawBytes(nullptr, scan, changed))
            order = &ordered_;
    }
    drawBytes(&out, pen_, *order);
    looks_ = nullptr;
}
