// Telnet on a board's connection (RFC 854): the board has agreed its options with the
// caller's client, and the door only passes its data through. What the client sends may hold
// the protocol's commands, each starting with IAC (0xFF): a command of its own (NOP, AYT,
// ...), an option's negotiation (IAC WILL/WONT/DO/DONT option) or a subnegotiation (IAC SB
// option ... IAC SE). They are taken out, and the door answers none, so that the options stay
// as the board agreed them; a window size the client reports (NAWS, RFC 1073) is noted. In
// data, 0xFF is sent as IAC IAC, both ways.
//
// Portable, and without allocation, so that it can be used in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t TelnetIac = 0xFF;

class TelnetInput {
  public:
    // Takes the commands out of `bytes`, in place: returns how many bytes of data are left at
    // its front. A command cut off at the end is continued by the next call.
    size_t filter(uint8_t* bytes, size_t count);

    // Whether the last bytes filtered ended within a command.
    bool inCommand() const { return state_ != State::Data; }

    // The window size last reported (NAWS), 0 where the client said it does not know.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Whether a window size has been reported since the last call.
    bool takeResized() {
        const bool resized = resized_;
        resized_ = false;
        return resized;
    }

  private:
    enum class State : uint8_t { Data, Command, Option, Sub, SubIac };
    void subnegotiated();

    State state_ = State::Data;
    // The subnegotiation being read: its option and the first bytes of its data.
    static constexpr size_t KeptBytes = 8;
    static constexpr size_t MostSubBytes = 512; // longer ones are dropped as garbage
    uint8_t sub_[KeptBytes] = {};
    size_t subLength_ = 0;
    int columns_ = 0, rows_ = 0;
    bool resized_ = false;
};
