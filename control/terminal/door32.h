// DOOR32.SYS, the drop file that board software writes for a door: eleven lines of text, of
// which the intro reads three.
//
//   line 1   the comm type: 0 local (the board's own console), 1 serial, 2 telnet
//   line 2   the comm or socket handle: on POSIX systems a descriptor the door inherits
//   line 3   the baud rate                      } not used
//   line 4-9 the board's name, the user's ...   }
//   line 10  the emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics (the last three
//            terminals all take ANSI as well)
//   line 11  the node number                    } not used
//
// Portable: text in, facts out. Everything read is checked, and a file that is not what it
// should be gets one line saying why.
#pragma once

#include <cstdint>
#include <string>

enum class DoorComm : uint8_t { Local = 0, Serial = 1, Telnet = 2 };

// What the caller's terminal takes, as far as the board knows: Ascii for plain text and
// nothing else, Ansi for ANSI's control sequences (cursor moves, the 16 colours, IBM's
// characters); None until a drop file is read.
enum class DoorEmulation : uint8_t { None, Ascii, Ansi };

struct Door32 {
    DoorComm comm = DoorComm::Local;
    uint64_t handle = 0; // line 2, whatever the comm type (a local door's is usually 0)
    DoorEmulation emulation = DoorEmulation::None;
};

// The largest drop file read: a real one is a few hundred bytes.
inline constexpr size_t MostDoor32Bytes = 4096;

// Reads the drop file's text into `door`. Returns an empty string, or one line (its values
// with control characters shown as "?") saying what is wrong.
std::string parseDoor32(const std::string& text, Door32& door);

// Reads the drop file at `path`, a regular file of at most MostDoor32Bytes, and parses it.
// Returns an empty string, or one line that names the file and says what is wrong.
std::string readDoor32(const std::string& path, Door32& door);
