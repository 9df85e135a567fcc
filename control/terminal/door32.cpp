#include "control/terminal/door32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "control/host/one_line.h"

namespace {

// The lines read: 1, 2 and 10. A file with fewer than 10 lines is no DOOR32.SYS.
constexpr size_t LinesNeeded = 10;
constexpr uint64_t MostHandle = 0xFFFF'FFFF; // a descriptor, or a 32-bit system's handle

// The text split into lines at LF, each without a CR at its end (boards write CR LF).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A whole number of decimal digits, spaces or tabs around it allowed, at most `most`.
bool number(const std::string& line, uint64_t most, uint64_t& value) {
    size_t at = line.find_first_not_of(" \t");
    size_t end = line.find_last_not_of(" \t");
    if (at == std::string::npos) return false;
    value = 0;
    for (; at <= end; ++at) {
        const char c = line[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > most) return false;
    }
    return true;
}

} // namespace

std::string parseDoor32(const std::string& text, Door32& door) {
    if (text.find('\0') != std::string::npos) return "it holds a NUL byte: it is no text file";
    // A byte-order mark that some editors put in front.
    const std::string body = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    const std::vector<std::string> lines = linesOf(body);
    if (lines.size() < LinesNeeded)
        return "it has " + std::to_string(lines.size()) + " line" + (lines.size() == 1 ? "" : "s") +
               "; a DOOR32.SYS drop file has 11";

    uint64_t comm = 0, handle = 0, emulation = 0;
    if (!number(lines[0], 2, comm))
        return "line 1, the comm type, is " + quotedLine(lines[0]) +
               ", not 0 (local), 1 (serial) or 2 (telnet)";
    if (!number(lines[1], MostHandle, handle))
        return "line 2, the comm or socket handle, is " + quotedLine(lines[1]) +
               ", not a whole number up to " + std::to_string(MostHandle);
    if (!number(lines[9], 4, emulation))
        return "line 10, the emulation, is " + quotedLine(lines[9]) +
               ", not 0 (ASCII), 1 (ANSI), 2 (Avatar), 3 (RIP) or 4 (Max Graphics)";
    if (comm == 1)
        return "comm type 1 is a serial line, which the intro does not drive: run it on the "
               "line's terminal with --terminal";
    door.comm = static_cast<DoorComm>(comm);
    door.handle = handle;
    // Avatar, RIP and Max Graphics terminals all take ANSI's sequences too.
    door.emulation = emulation == 0 ? DoorEmulation::Ascii : DoorEmulation::Ansi;
    return {};
}

std::string readDoor32(const std::string& path, Door32& door) {
    const std::string name = "the drop file " + quotedLine(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return "cannot read " + name + ": " + error.message();
    // A FIFO or a device would be read from, and could keep the program waiting.
    if (!std::filesystem::is_regular_file(status)) return name + " is not a regular file";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "cannot read " + name + ": " + std::strerror(errno);
    std::string text(MostDoor32Bytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) return "cannot read " + name + ": " + std::strerror(readError);
    if (text.size() > MostDoor32Bytes)
        return name + " is longer than " + std::to_string(MostDoor32Bytes) +
               " bytes: it is no DOOR32.SYS";
    std::string problem = parseDoor32(text, door);
    return problem.empty() ? problem : name + ": " + problem;
}
