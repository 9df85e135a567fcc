#include "tests/terminal_screen.h"

#include <cstdlib>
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
      pixels_(static_cast<size_t>(width_) * height_, -1) {}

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
                state_ = State::Escape;
            } else if (static_cast<unsigned char>(byte) >= ' ' || byte == '\r' || byte == '\n') {
                text += byte;
            }
            break;
        case State::Escape:
            if (byte == '[') {
                sequence_ = "\033[";
                state_ = State::Control;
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
        if (row > rows_ || column > columns_) fault("cursor moved off the screen: " + sequence);
        cursorRow_ = row - 1;
        cursorColumn_ = column - 1;
        return;
    }
    if (final == 'm' && marker == 0) return;
    if (final == 'J' && marker == 0 && values[0] == 2) {
        pixels_.assign(pixels_.size(), -1);
        return;
    }
    if ((final == 'h' || final == 'l') && marker == '?') {
        for (int mode : values) {
            if (mode == 1049) {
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
                ++sixel.definitions;
            } else if (values.size() != 1) {
                fault("colour introducer " + command_);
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
