#include "control/terminal/telnet.h"

namespace {

// The bytes after IAC that matter here (RFC 854, 1073).
constexpr uint8_t Se = 240, Sb = 250, Will = 251, Dont = 254, Naws = 31;

} // namespace

// A subnegotiation has ended: a window size is taken, anything else dropped.
void TelnetInput::subnegotiated() {
    // IAC SB NAWS width-high width-low height-high height-low IAC SE
    if (subLength_ == 5 && sub_[0] == Naws) {
        columns_ = sub_[1] << 8 | sub_[2];
        rows_ = sub_[3] << 8 | sub_[4];
        resized_ = true;
    }
}

size_t TelnetInput::filter(uint8_t* bytes, size_t count) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (state_) {
        case State::Data:
            if (byte == TelnetIac)
                state_ = State::Command;
            else
                bytes[kept++] = byte;
            break;
        case State::Command:
            if (byte == TelnetIac) {
                bytes[kept++] = byte; // IAC IAC: a data byte 0xFF
                state_ = State::Data;
            } else if (byte >= Will && byte <= Dont) {
                state_ = State::Option;
            } else if (byte == Sb) {
                subLength_ = 0;
                state_ = State::Sub;
            } else {
                state_ = State::Data; // a command of its own: NOP, AYT, GA, ...
            }
            break;
        case State::Option:
            state_ = State::Data; // the option negotiated: the board's business
            break;
        case State::Sub:
            if (byte == TelnetIac) {
                state_ = State::SubIac;
                break;
            }
            if (subLength_ == MostSubBytes) {
                // Without its end in sight it is no subnegotiation: what follows is data again.
                bytes[kept++] = byte;
                state_ = State::Data;
                break;
            }
            if (subLength_ < KeptBytes) sub_[subLength_] = byte;
            ++subLength_;
            break;
        case State::SubIac:
            if (byte == TelnetIac) { // IAC IAC: 0xFF in the subnegotiation's data
                if (subLength_ < KeptBytes) sub_[subLength_] = byte;
                ++subLength_;
                state_ = State::Sub;
            } else {
                // IAC SE ends it; any other command there ends it as well (RFC 854 leaves
                // that open), and is taken out with it.
                if (byte == Se) subnegotiated();
                state_ = State::Data;
            }
            break;
        }
    }
    return kept;
}
