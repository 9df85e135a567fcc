// A caller at the far end of a link (bench/link_relay.cpp): it connects, answers the
// program's questions as a terminal would, and measures what it receives. The program sends
// a status question (CSI 5 n) after every picture: one that follows something drawn (a sixel
// string, characters, colours) marks a picture, while one among the first questions does
// not. The first is the time to the first picture, and once the water has settled their rate
// is the frames a second and the bytes between them the bytes a frame. Then it types Escape
// and measures the time until the connection ends.
//
// The terminals: ansi, a board's caller's terminal without sixel graphics that answers as a
// VT220 does; xterm, as stock xterm answers (no sixel graphics, its palette's colours told);
// sixel, as xterm -ti vt340 with cells of 10 x 20 pixels and 256 colour registers.
//
// Usage: link_caller [--terminal ansi|xterm|sixel] [--size COLUMNSxROWS] [--settle S]
//        [--measure S] HOST:PORT
// It prints one fact a line: first-picture, settled-seconds, settled-pictures, settled-bytes,
// escape-to-end (seconds), bytes (all received), picture (what the settled frames were drawn
// as: sixel, or cells, their glyphs and colours); "ended-early" when the connection ended
// before Escape, and "text" with the first line printed outside any sequence (a program's
// message on a terminal).
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: link_caller [--terminal ansi|xterm|sixel] "
                         "[--size COLUMNSxROWS] [--settle S] [--measure S] HOST:PORT\n");
    std::exit(2);
}

int columns = 80, rows = 25;
enum class Terminal { Ansi, Xterm, Sixel } terminal = Terminal::Ansi;
int cursorRow = 1, cursorColumn = 1; // where the last cursor move (CUP) left the cursor

// The answer to a control sequence (ESC [ ... final), as the terminal gives it. Only a
// cursor move (CUP) moves the cursor here: the program asks its position after one.
std::string answer(const std::string& sequence) {
    if (sequence.back() == 'H') {
        int row = 1, column = 1;
        std::sscanf(sequence.c_str(), "\033[%d;%d", &row, &column);
        cursorRow = std::clamp(row, 1, rows);
        cursorColumn = std::clamp(column, 1, columns);
        return "";
    }
    if (sequence == "\033[5n") return "\033[0n";
    if (sequence == "\033[6n")
        return "\033[" + std::to_string(cursorRow) + ";" + std::to_string(cursorColumn) + "R";
    if (sequence == "\033[18t")
        return "\033[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
    if (terminal == Terminal::Ansi) // a VT220 class without sixel graphics
        return sequence == "\033[c" ? "\033[?62;22c" : "";
    if (terminal == Terminal::Xterm)
        return sequence == "\033[c" ? "\033[?64;1;2;6;9;15;16;17;18;21;22;28c" : "";
    // A sixel terminal with cells of 10 x 20 pixels and 256 colour registers.
    if (sequence == "\033[c") return "\033[?63;1;2;4;6;9;15;16;22;28c";
    if (sequence == "\033[16t") return "\033[6;20;10t";
    if (sequence == "\033[14t")
        return "\033[4;" + std::to_string(rows * 20) + ";" + std::to_string(columns * 10) + "t";
    if (sequence == "\033[?1;1;0S") return "\033[?1;0;256S";
    if (sequence == "\033[?2;1;0S")
        return "\033[?2;0;" + std::to_string(columns * 10) + ";" + std::to_string(rows * 20) + "S";
    return "";
}

int connectTo(const std::string& target) {
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) usage();
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(target.substr(0, colon).c_str(), target.substr(colon + 1).c_str(), &hints,
                    &found) != 0)
        return -1;
    int fd = socket(found->ai_family, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    double settle = 4, measure = 6;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        const std::string option = argv[arg], value = argv[arg + 1];
        if (option == "--terminal" && value == "ansi")
            terminal = Terminal::Ansi;
        else if (option == "--terminal" && value == "xterm")
            terminal = Terminal::Xterm;
        else if (option == "--terminal" && value == "sixel")
            terminal = Terminal::Sixel;
        else if (option == "--size" && std::sscanf(value.c_str(), "%dx%d", &columns, &rows) == 2)
            continue;
        else if (option == "--settle")
            settle = std::atof(value.c_str());
        else if (option == "--measure")
            measure = std::atof(value.c_str());
        else
            usage();
    }
    if (arg + 1 != argc) usage();
    signal(SIGPIPE, SIG_IGN);
    const int fd = connectTo(argv[arg]);
    if (fd < 0) {
        std::fprintf(stderr, "link_caller: cannot connect to %s\n", argv[arg]);
        return 1;
    }
    const Clock::time_point start = Clock::now();

    // What is read: control sequences are answered; strings (a sixel picture, an OSC) are
    // passed over whole, but for colour 1 of the palette, which xterm tells, and takes when it
    // is set.
    enum class State { Ground, Escape, Control, String, StringEscape } state = State::Ground;
    std::string sequence, string;
    static const std::string OwnColour1 = "rgb:cdcd/0000/0000"; // xterm's red
    std::string colour1 = OwnColour1;
    double firstPicture = -1, escapeAt = -1, endAt = -1;
    long pictures = 0, settledPictures = 0;
    unsigned long long bytes = 0, settledBytes = 0;
    std::string text;
    bool drawn = false; // something drawn since the last status question
    // What the settled frames were drawn as: sixel graphics, or cells in UTF-8 or code page
    // 437, in colours set by OSC 4 (at any time), 24-bit, 256 or the standard 16.
    bool sixels = false, utf8 = false, cp437 = false, palette = false, direct = false,
         indexed = false;
    while (since(start) < 90) {
        const double now = since(start);
        const bool settled = firstPicture >= 0 && now >= firstPicture + settle &&
                             now < firstPicture + settle + measure;
        if (firstPicture >= 0 && escapeAt < 0 && now >= firstPicture + settle + measure) {
            escapeAt = now;
            (void)!write(fd, "\033", 1);
        }
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 5) <= 0) continue;
        char buffer[16384];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            endAt = since(start);
            break;
        }
        bytes += static_cast<unsigned long long>(count);
        if (settled) settledBytes += static_cast<unsigned long long>(count);
        std::string replies;
        for (ssize_t i = 0; i < count; ++i) {
            const char byte = buffer[i];
            switch (state) {
            case State::Ground:
                if (byte == '\033') state = State::Escape;
                if (static_cast<unsigned char>(byte) >= ' ') drawn = true;
                if (byte >= ' ' && text.size() < 200 && text.find('\n') == std::string::npos)
                    text += byte;
                if (byte == '\n' && !text.empty()) text += byte;
                utf8 = utf8 || (settled && byte == '\xE2');
                cp437 = cp437 || (settled && (byte == '\xDF' || byte == '\xDC'));
                break;
            case State::Escape:
                if (byte == '[') {
                    sequence = "\033[";
                    state = State::Control;
                } else {
                    state = byte == 'P' || byte == ']' ? State::String : State::Ground;
                    drawn = drawn || byte == 'P';
                    sixels = sixels || (settled && byte == 'P');
                    string.clear();
                }
                break;
            case State::Control:
                sequence += byte;
                if (byte >= '@' && byte <= '~') {
                    state = State::Ground;
                    replies += answer(sequence);
                    if (byte == 'm') drawn = true; // colours, for the characters that follow
                    if (settled && byte == 'm') {
                        direct = direct || sequence.find("8;2;") != std::string::npos;
                        indexed = indexed || sequence.find("8;5;") != std::string::npos;
                    }
                    if (sequence == "\033[5n" && drawn && escapeAt < 0) {
                        drawn = false;
                        if (firstPicture < 0) firstPicture = since(start);
                        ++pictures;
                        if (settled) ++settledPictures;
                    }
                }
                break;
            case State::String:
                if (byte == '\033') state = State::StringEscape;
                if (byte == '\a') state = State::Ground;
                if (byte != '\033' && byte != '\a' && string.size() < 32) string += byte;
                break;
            case State::StringEscape:
                state = byte == '\\' ? State::Ground : State::String;
                if (state != State::Ground || terminal == Terminal::Ansi) break;
                // Colour 1 told as it is now, set, or put back; colour 0 set is the picture's.
                if (string == "4;1;?")
                    replies += "\033]4;1;" + colour1 + "\033\\";
                else if (string.rfind("4;1;", 0) == 0)
                    colour1 = string.substr(4);
                else if (string == "104;1" || string == "104")
                    colour1 = OwnColour1;
                palette = palette || string.rfind("4;0;", 0) == 0;
                break;
            }
        }
        if (!replies.empty()) (void)!write(fd, replies.data(), replies.size());
    }
    close(fd);
    if (firstPicture >= 0) std::printf("first-picture %.3f\n", firstPicture);
    std::printf("pictures %ld\n", pictures);
    std::printf("settled-seconds %.3f\n", measure);
    std::printf("settled-pictures %ld\n", settledPictures);
    std::printf("settled-bytes %llu\n", settledBytes);
    std::printf("bytes %llu\n", bytes);
    if (escapeAt >= 0 && endAt >= 0) std::printf("escape-to-end %.3f\n", endAt - escapeAt);
    if (escapeAt < 0) std::printf("ended-early yes\n");
    if (sixels)
        std::printf("picture sixel\n");
    else if (utf8 || cp437)
        std::printf("picture cells %s %s\n", utf8 ? "UTF-8" : "CP437",
                    palette   ? "palette"
                    : direct  ? "24-bit"
                    : indexed ? "256"
                              : "16");
    if (!text.empty()) std::printf("text %s\n", text.substr(0, text.find('\n')).c_str());
    return 0;
}
