#include "tests/terminal_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

std::vector<int> numbers(const std::string& text) {
    std::vector<int> values;
    std::string number;
    for (char c : text + ';') {
        if (c == ';') {
            values.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
            number.clear();
        } else {
            number += c;
        }
    }
    return values;
}

} // namespace

TerminalScreen::TerminalScreen(int columns, int rows, int cellWidth, int cellHeight)
    : columns_(columns), rows_(rows), cellWidth_(cellWidth), cellHeight_(cellHeight),
      width_(columns * cellWidth), height_(rows * cellHeight),
      pixels_(static_cast<size_t>(width_) * height_, -1),
      cells_(static_cast<size_t>(columns) * rows) {
    for (int n = 0; n < 256; ++n)
        resetPalette(n);
}

uint32_t TerminalScreen::colourAsked(size_t index) const {
    for (const auto& [asked, colour] : coloursAsked_)
        if (asked == index) return colour;
    return 0;
}

bool TerminalScreen::paletteAsItWas() const {
    TerminalScreen fresh(1, 1, 1, 1);
    return std::equal(std::begin(palette_), std::end(palette_), std::begin(fresh.palette_));
}

// The standard colours as the VGA shows them, then xterm's 6 x 6 x 6 cube and 24 greys.
void TerminalScreen::resetPalette(int n) {
    static const uint32_t Standard[16] = {
        0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
        0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
    static const uint32_t Cube[6] = {0, 95, 135, 175, 215, 255};
    if (n < 16) {
        palette_[n] = Standard[n];
    } else if (n < 232) {
        palette_[n] = Cube[(n - 16) / 36] << 16 | Cube[(n - 16) / 6 % 6] << 8 | Cube[(n - 16) % 6];
    } else {
        palette_[n] = static_cast<uint32_t>(8 + 10 * (n - 232)) * 0x010101;
    }
}

uint32_t TerminalScreen::resolve(Colour colour, bool foreground, bool bold) const {
    switch (colour.kind) {
    case Colour::Default:
        return palette_[foreground ? (bold ? 15 : 7) : 0];
    case Colour::Indexed:
        return palette_[foreground && bold && colour.value < 8 ? colour.value + 8 : colour.value];
    case Colour::Rgb:
        break;
    }
    return colour.value;
}

uint32_t TerminalScreen::foreground(int column, int row) const {
    const Cell& at = cell(column, row);
    return resolve(at.foreground, true, at.bold);
}

uint32_t TerminalScreen::background(int column, int row) const {
    return resolve(cell(column, row).background, false, false);
}

void TerminalScreen::clearWritten() {
    for (Cell& at : cells_)
        at.written = false;
}

void TerminalScreen::lineFeed() {
    if (cursorRow_ < rows_ - 1) {
        ++cursorRow_;
        return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<size_t>(columns_) * rows_);
    ++scrolls;
}

void TerminalScreen::print(uint32_t character) {
    if (wrapPending_ && autowrap) {
        cursorColumn_ = 0;
        lineFeed();
    }
    wrapPending_ = false;
    Cell& at = cells_[static_cast<size_t>(cursorRow_) * columns_ + cursorColumn_];
    at = {character, foreground_, background_, bold_, true};
    ++printed;
    if (cursorColumn_ < columns_ - 1)
        ++cursorColumn_;
    else
        wrapPending_ = autowrap; // the cursor stays until the next character
}

// Bytes outside any sequence: characters and the few control bytes a terminal acts on.
void TerminalScreen::ground(unsigned char byte) {
    if (utf8 && continuations_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            codePoint_ = codePoint_ << 6 | (byte & 0x3F);
            if (--continuations_ == 0) print(codePoint_);
            return;
        }
        fault("a UTF-8 character cut short");
        continuations_ = 0;
    }
    switch (byte) {
    case '\r':
        cursorColumn_ = 0;
        wrapPending_ = false;
        return;
    case '\n':
        lineFeed();
        wrapPending_ = false;
        return;
    case '\b':
        if (cursorColumn_ > 0) --cursorColumn_;
        wrapPending_ = false;
        return;
    case '\0':
    case '\a':
    case '\t':
    case '\f':
        return;
    }
    if (!utf8) {
        print(byte);
    } else if (byte >= 0xF0 && byte < 0xF8) {
        codePoint_ = byte & 0x07;
        continuations_ = 3;
    } else if (byte >= 0xE0) {
        codePoint_ = byte & 0x0F;
        continuations_ = 2;
    } else if (byte >= 0xC0) {
        codePoint_ = byte & 0x1F;
        continuations_ = 1;
    } else if (byte >= 0x80) {
        fault("a byte that begins no UTF-8 character");
    } else if (byte >= ' ') {
        print(byte);
    }
}

void TerminalScreen::colour(int reg, uint8_t rgb[3]) const {
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<uint8_t>((percent_[reg][i] * 255 + 50) / 100);
}

void TerminalScreen::fault(const std::string& what) {
    ++faults;
    if (faultLog.size() < 2000) faultLog += what + "\n";
}

void TerminalScreen::feed(const std::string& bytes) {
    for (char byte : bytes) {
        switch (state_) {
        case State::Ground:
            if (byte == '\033') {
                if (continuations_ > 0) fault("a UTF-8 character cut short");
                continuations_ = 0;
                state_ = State::Escape;
                break;
            }
            if (static_cast<unsigned char>(byte) >= ' ' || byte == '\r' || byte == '\n')
                text += byte;
            ground(static_cast<unsigned char>(byte));
            break;
        case State::OperatingSystem:
            if (byte == '\a') {
                operatingSystemCommand(sequence_);
                state_ = State::Ground;
            } else if (byte == '\033') {
                state_ = State::OperatingSystemEscape;
            } else {
                sequence_ += byte;
            }
            break;
        case State::OperatingSystemEscape:
            if (byte == '\\')
                operatingSystemCommand(sequence_);
            else
                fault("operating system command not ended by ESC \\");
            state_ = State::Ground;
            break;
        case State::Escape:
            if (byte == '[') {
                sequence_ = "\033[";
                state_ = State::Control;
            } else if (byte == ']') {
                sequence_.clear();
                state_ = State::OperatingSystem;
            } else if (byte == 'P') {
                sequence_.clear();
                state_ = State::DeviceControl;
            } else if (byte == '\\') {
                state_ = State::Ground; // a string terminator outside a string: ignored
            } else {
                fault(std::string("escape sequence ESC ") + byte);
                state_ = State::Ground;
            }
            break;
        case State::Control:
            sequence_ += byte;
            if (byte >= '@' && byte <= '~') {
                state_ = State::Ground;
                control(sequence_);
            }
            break;
        case State::DeviceControl:
            if (byte == 'q') {
                Sixel sixel;
                sixel.column = cursorColumn_;
                sixel.row = cursorRow_;
                sixel.parameters = sequence_;
                sixels.push_back(sixel);
                command_.clear();
                register_ = -1;
                std::fill(std::begin(defined_), std::end(defined_), false);
                x_ = band_ = 0;
                repeat_ = 1;
                inString = true;
                state_ = State::Sixel;
            } else if (byte == '\033') {
                fault("device control string without q");
                state_ = State::Escape;
            } else {
                sequence_ += byte;
            }
            break;
        case State::Sixel:
            if (byte == '\033') {
                sixelByte(0); // ends any command
                state_ = State::StringEscape;
            } else {
                sixelByte(byte);
            }
            break;
        case State::StringEscape:
            inString = false;
            if (byte == '\\') {
                state_ = State::Ground;
            } else {
                fault("sixel string not ended by ESC \\");
                state_ = State::Ground;
            }
            break;
        }
    }
}

void TerminalScreen::control(const std::string& sequence) {
    const char final = sequence.back();
    std::string body = sequence.substr(2, sequence.size() - 3);
    char marker = !body.empty() && body[0] >= '<' && body[0] <= '?' ? body[0] : 0;
    if (marker != 0) body.erase(0, 1);
    std::vector<int> values = numbers(body);
    if (final == 'H' && marker == 0) {
        int row = values.size() > 0 && values[0] > 0 ? values[0] : 1;
        int column = values.size() > 1 && values[1] > 0 ? values[1] : 1;
        // 999 ; 999 is the far corner on any screen, as asked for to learn its size.
        const bool corner = row == 999 && column == 999;
        if ((row > rows_ || column > columns_) && !corner)
            fault("cursor moved off the screen: " + sequence);
        cursorRow_ = std::min(row, rows_) - 1;
        cursorColumn_ = std::min(column, columns_) - 1;
        wrapPending_ = false;
        return;
    }
    if (final >= 'A' && final <= 'D' && marker == 0) {
        const int count = values[0] > 0 ? values[0] : 1;
        int row = cursorRow_, column = cursorColumn_;
        if (final == 'A') row -= count;
        if (final == 'B') row += count;
        if (final == 'C') column += count;
        if (final == 'D') column -= count;
        if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
            fault("cursor moved off the screen: " + sequence);
        cursorRow_ = std::clamp(row, 0, rows_ - 1);
        cursorColumn_ = std::clamp(column, 0, columns_ - 1);
        wrapPending_ = false;
        return;
    }
    if (final == 'm' && marker == 0) {
        if (sequence.find(':') != std::string::npos) fault("SGR with sub-parameters: " + sequence);
        graphicRendition(values, sequence);
        return;
    }
    if (final == 'J' && marker == 0 && values[0] == 2) {
        pixels_.assign(pixels_.size(), -1);
        cells_.assign(cells_.size(), Cell{});
        return;
    }
    if ((final == 'h' || final == 'l') && marker == '?') {
        for (int mode : values) {
            if (mode == 7) {
                autowrap = final == 'h';
            } else if (mode == 1049 && alternateScreen) {
                // Entering clears it; leaving keeps the last picture here, for the checks.
                alternate = final == 'h';
                if (alternate) pixels_.assign(pixels_.size(), -1);
            } else if (mode == 25) {
                cursorShown = final == 'h';
            } else if (mode == 80) {
                fault("DECSDM sent: " + sequence);
            }
        }
    }
    sequences.push_back(sequence);
}

void TerminalScreen::graphicRendition(const std::vector<int>& values, const std::string& sequence) {
    for (size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if (value == 0) {
            foreground_ = background_ = Colour{};
            bold_ = false;
        } else if (value == 1 || value == 22) {
            bold_ = value == 1;
        } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
            foreground_ = {Colour::Indexed, static_cast<uint32_t>(value % 10 + (value >= 90) * 8)};
        } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
            background_ = {Colour::Indexed, static_cast<uint32_t>(value % 10 + (value >= 100) * 8)};
        } else if (value == 39 || value == 49) {
            (value == 39 ? foreground_ : background_) = Colour{};
        } else if ((value == 38 || value == 48) && i + 2 < values.size() && values[i + 1] == 5 &&
                   values[i + 2] >= 0 && values[i + 2] < 256) {
            (value == 38 ? foreground_ : background_) = {Colour::Indexed,
                                                         static_cast<uint32_t>(values[i + 2])};
            i += 2;
        } else if ((value == 38 || value == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            uint32_t rgb = 0;
            for (size_t c = 0; c < 3; ++c) {
                if (values[i + 2 + c] < 0 || values[i + 2 + c] > 255) fault("SGR " + sequence);
                rgb = rgb << 8 | (static_cast<uint32_t>(values[i + 2 + c]) & 255);
            }
            (value == 38 ? foreground_ : background_) = {Colour::Rgb, rgb};
            ++directColours;
            i += 4;
        } else {
            fault("SGR " + std::to_string(value) + " in " + sequence.substr(1));
            return;
        }
    }
}

// OSC 4 (colours as rgb:RR/GG/BB) and OSC 104 (the colours given, or all, put back).
void TerminalScreen::operatingSystemCommand(const std::string& command) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : command + ';') {
        if (c == ';') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields[0] == "4" && fields.size() == 3 && fields[2] == "?") {
        // A question: what colour n is, which the terminal may answer.
        coloursAsked_.emplace_back(sequences.size(), palette_[std::atoi(fields[1].c_str()) & 255]);
        sequences.push_back("\033]" + command + "\033\\");
    } else if (fields[0] == "4" && fields.size() % 2 == 1) {
        for (size_t i = 1; i + 1 < fields.size(); i += 2) {
            // rgb:RR/GG/BB, or rgb:RRRR/GGGG/BBBB as terminals tell colours.
            const int n = std::atoi(fields[i].c_str());
            const std::string& value = fields[i + 1];
            const bool wide = value.size() == 18;
            unsigned red, green, blue;
            char end;
            if (n < 0 || n > 255 || (value.size() != 12 && !wide) ||
                std::sscanf(value.c_str(), wide ? "rgb:%4x/%4x/%4x%c" : "rgb:%2x/%2x/%2x%c", &red,
                            &green, &blue, &end) != 3) {
                fault("OSC 4 colour " + fields[i] + ";" + value);
                continue;
            }
            if (wide) red >>= 8, green >>= 8, blue >>= 8;
            if (takesColours) palette_[n] = red << 16 | green << 8 | blue;
            ++coloursSet;
        }
    } else if (fields[0] == "104") {
        if (fields.size() == 1)
            for (int n = 0; n < 256; ++n)
                resetPalette(n);
        for (size_t i = 1; i < fields.size(); ++i)
            resetPalette(std::atoi(fields[i].c_str()) & 255);
    } else {
        fault("operating system command " + command);
    }
}

void TerminalScreen::paint(int x, int y) {
    Sixel& sixel = sixels.back();
    if (x >= sixel.width || y >= sixel.height) sixel.paintedOutside = true;
    int px = cursorColumn_ * cellWidth_ + x, py = cursorRow_ * cellHeight_ + y;
    if (px >= width_ || py >= height_) {
        fault("painted off the screen");
        return;
    }
    pixels_[static_cast<size_t>(py) * width_ + px] = register_;
}

void TerminalScreen::sixelByte(char byte) {
    if (!command_.empty() && ((byte >= '0' && byte <= '9') || byte == ';')) {
        command_ += byte;
        return;
    }
    if (!command_.empty()) {
        std::vector<int> values = numbers(command_.substr(1));
        Sixel& sixel = sixels.back();
        if (command_[0] == '#') {
            if (values[0] < 0 || values[0] > 255) fault("colour register out of range");
            register_ = values[0] & 255;
            if (values.size() == 5 && values[1] == 2) {
                for (int i = 0; i < 3; ++i)
                    percent_[register_][i] = values[2 + static_cast<size_t>(i)];
                defined_[register_] = true;
                ++sixel.definitions;
            } else if (values.size() != 1) {
                fault("colour introducer " + command_);
            } else if (registersPerImage && !defined_[register_]) {
                fault("colour register " + std::to_string(register_) +
                      " used before it was defined in this sixel string");
            }
        } else if (command_[0] == '!') {
            repeat_ = values[0];
        } else if (command_[0] == '"') {
            if (values.size() != 4 || values[0] != 1 || values[1] != 1 || x_ != 0 || band_ != 0)
                fault("raster attributes " + command_);
            if (values.size() == 4) {
                sixel.width = values[2];
                sixel.height = values[3];
            }
        }
        command_.clear();
    }
    if (byte == 0) return;
    if (byte == '#' || byte == '!' || byte == '"') {
        command_ = byte;
    } else if (byte == '$') {
        x_ = 0;
    } else if (byte == '-') {
        x_ = 0;
        band_ += 6;
    } else if (byte >= '?' && byte <= '~') {
        if (register_ < 0) fault("sixel painted before a colour was chosen");
        int bits = byte - '?';
        for (int n = 0; n < repeat_; ++n, ++x_)
            for (int bit = 0; bit < 6; ++bit)
                if (bits & 1 << bit) paint(x_, band_ + bit);
        repeat_ = 1;
    } else {
        std::ostringstream what;
        what << "byte " << static_cast<int>(static_cast<unsigned char>(byte))
             << " in a sixel string";
        fault(what.str());
    }
}

TerminalScreen::Look TerminalScreen::look(int column, int row) const {
    const uint32_t character = this->character(column, row);
    const uint32_t front = foreground(column, row), back = background(column, row);
    const bool upperHalf = utf8 ? character == 0x2580 : character == 0xDF;
    const bool lowerHalf = utf8 ? character == 0x2584 : character == 0xDC;
    const bool full = utf8 ? character == 0x2588 : character == 0xDB;
    if (upperHalf) return {0, front, back};
    if (lowerHalf) return {0, back, front};
    if (full) return {0, front, front};
    if (character == ' ' || character == 0) return {0, back, back};
    return {character, back, front};
}

std::string TerminalScreen::rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        const uint32_t c = character(column, row);
        if (c == 0) {
            text += ' ';
        } else if (c < 0x80 || !utf8) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int TerminalScreen::paintedPixels() const {
    return static_cast<int>(
        std::count_if(pixels_.begin(), pixels_.end(), [](int pixel) { return pixel >= 0; }));
}
