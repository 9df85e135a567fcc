#include "control/terminal/layout.h"

#include <algorithm>
#include <string_view>

namespace {

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// TERMs of terminals made for bulletin boards, which show code page 437.
bool ansiBbsTerm(std::string_view term) {
    static const std::string_view names[] = {"ansi",    "ansi-bbs", "ansi-pc", "pcansi", "syncterm",
                                             "scoansi", "ansi.sys", "ansisys", "cons25"};
    for (std::string_view name : names)
        if (term == name || (startsWith(term, name) && term[name.size()] == '-')) return true;
    return false;
}

// TERMs of terminals with the 16 standard colours and no more: those named so (xterm-color,
// xterm-16color, ...), and consoles and VTs.
bool sixteenColourTerm(std::string_view term) {
    static const std::string_view names[] = {"linux", "vt100", "vt102", "vt220",
                                             "vt320", "vt420", "vt52",  "cygwin"};
    for (std::string_view name : names)
        if (term == name || (startsWith(term, name) && term[name.size()] == '-')) return true;
    const size_t dash = term.rfind('-');
    return dash != std::string_view::npos &&
           (term.substr(dash) == "-color" || term.substr(dash) == "-16color" ||
            term.substr(dash) == "-8color");
}

} // namespace

bool mayDrawUnicode(const TerminalHints& hints) {
    return !ansiBbsTerm(hints.term) && hints.emulation == TerminalEmulation::NotTold &&
           !hints.term.empty() && hints.term != "dumb";
}

CellMode chooseCellMode(const TerminalFacts& facts, const TerminalHints& hints) {
    const std::string_view term = hints.term;
    // Every terminal of today answers Device Attributes; one that does not, with nothing in
    // TERM either, is an ANSI-BBS terminal, or older.
    const bool cp437 = facts.syncterm || ansiBbsTerm(term) ||
                       hints.emulation != TerminalEmulation::NotTold ||
                       (!facts.answered && (term.empty() || term == "dumb"));
    if (cp437)
        return {CellGlyphs::Cp437,
                facts.syncterm ? CellColours::Palette16 : CellColours::Standard16};

    // The intro's picture has colours from the DAC's first eight entries only: set as
    // colours 0 to 7 they show it exactly, in fewer bytes than any other way.
    if (facts.palette) return {CellGlyphs::Unicode, CellColours::Palette16};
    const std::string_view colorTerm = hints.colorTerm;
    CellColours colours = CellColours::TrueColour;
    if (colorTerm == "truecolor" || colorTerm == "24bit" || contains(term, "direct"))
        colours = CellColours::TrueColour;
    else if (contains(term, "256") || startsWith(term, "screen") || startsWith(term, "tmux"))
        colours = CellColours::Indexed256;
    else if (sixteenColourTerm(term) || facts.deviceClass == 1)
        colours = CellColours::Standard16;
    return {CellGlyphs::Unicode, colours};
}

TerminalLayout layOutSixels(const TerminalFacts& facts, bool aspect, int largest, int smallest,
                            bool forced) {
    TerminalLayout layout;
    if (!facts.sixel && !forced) {
        layout.problem = facts.answered ? "the terminal cannot show sixel graphics"
                                        : "the terminal did not answer";
        return layout;
    }
    if (facts.colourRegisters > 0 && facts.colourRegisters < RegistersNeeded) {
        layout.problem = "the terminal has " + std::to_string(facts.colourRegisters) +
                         " colour registers; the intro needs " + std::to_string(RegistersNeeded);
        return layout;
    }
    if (facts.cellWidth <= 0 || facts.cellHeight <= 0) {
        layout.problem = "the terminal did not tell the size of its character cells in pixels";
        return layout;
    }
    if (facts.columns <= 0 || facts.rows <= 0) {
        layout.problem = "the terminal did not tell the size of its screen";
        return layout;
    }
    const int cellWidth = facts.cellWidth, cellHeight = facts.cellHeight;
    auto fits = [&](int s, int& cellsWide, int& cellsTall) {
        PictureShape shape{s, aspect};
        cellsWide = (shape.width() + cellWidth - 1) / cellWidth;
        cellsTall = (shape.height() + cellHeight - 1) / cellHeight;
        return cellsWide <= facts.columns && cellsTall <= facts.rows - 1 &&
               (facts.graphicsWidth <= 0 || shape.width() <= facts.graphicsWidth) &&
               (facts.graphicsHeight <= 0 || cellsTall * cellHeight <= facts.graphicsHeight);
    };
    int cellsWide = 0, cellsTall = 0;
    int chosen = 0;
    for (int s = largest; s >= smallest && chosen == 0; --s)
        if (fits(s, cellsWide, cellsTall)) chosen = s;
    if (chosen == 0) {
        PictureShape shape{smallest, aspect};
        layout.problem = "the terminal's " + std::to_string(facts.columns) + " x " +
                         std::to_string(facts.rows) + " cells of " + std::to_string(cellWidth) +
                         " x " + std::to_string(cellHeight) + " pixels cannot hold the " +
                         std::to_string(shape.width()) + " x " + std::to_string(shape.height()) +
                         " picture (--scale " + std::to_string(shape.scale) +
                         ") with a line to spare";
        return layout;
    }
    layout.scale = chosen;
    layout.place.cellHeight = cellHeight;
    layout.place.column = (facts.columns - cellsWide) / 2;
    layout.place.row = std::min((facts.rows - cellsTall) / 2, facts.rows - 1 - cellsTall);
    return layout;
}

TerminalLayout layOutCells(const TerminalFacts& facts, CellMode mode) {
    TerminalLayout layout;
    layout.cells = true;
    layout.mode = mode;
    int columns = facts.columns, rows = facts.rows;
    if (columns <= 0 || rows <= 0) {
        columns = 80;
        rows = 24;
    }
    if (mode.glyphs == CellGlyphs::Cp437 && rows > 1) --rows;
    layout.area = fitCellPicture(columns, rows);
    return layout;
}

// Measured on the intro's settled frames: a sixel band of the water's surface takes about
// 3.3 KB at scale 1, 5.1 KB at scale 2 and 6.9 KB at scale 3 (a little more or less with the
// cell height the band is rounded to), its colour definitions included; character cells at
// 80 x 25 take 90 to 180 bytes, by mode.
int64_t settledSixelBytes(int scale) {
    return 1'500 + 1'800 * int64_t{scale};
}

int64_t settledFrameBytes(const TerminalLayout& layout) {
    if (!layout.cells) return settledSixelBytes(layout.scale);
    const int64_t cells = int64_t{layout.area.columns} * layout.area.rows;
    return std::max<int64_t>(cells * 180 / (80 * 25), 1);
}
