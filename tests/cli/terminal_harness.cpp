// Runs the program in a pseudo-terminal with a scripted terminal at the other end, which
// answers its questions like one of the personas (with its TERM and COLORTERM in the
// program's environment), reads its pictures, sixel graphics or character cells, and does one
// thing to it: types Escape or other keys, sends a signal, or hangs up. Then it tells what it
// saw, one fact a line, for tests/cli/terminal.sh to check.
//
// Usage: terminal_harness [--raw FILE] [--delay MS] [--split MS] [--socket FD] [--unsized]
//        PERSONA ACTION -- PROGRAM ARGUMENTS...
//   ACTION: none              wait for the program to end
//           escape:N          type Escape once N pictures have been drawn
//           keys:N            type other keys (a cursor key, a function key, Alt+x, Ctrl+Z,
//                             and Alt with ], P, X, ^, _ and O) once N have been drawn, half a
//                             second later Escape
//           signal:NAME:N     send SIGNAME (INT, TERM, HUP, QUIT, USR1, ...) once N have
//                             been drawn
//           hangup:N          close the terminal once N have been drawn
//           reset:N           with --socket: reset the connection once N have been drawn
//           resize:N:CxR      make the screen C columns by R rows once N have been drawn,
//                             then type Escape once N more have been, or a second later
//           stall:N:MS        once N have been drawn, read nothing for MS milliseconds while
//                             still answering "ready" every 5 ms, unasked; half a second
//                             after reading again, type Escape
//     N may be "asked": when the first question arrives, before it is answered; or "Ts":
//     T seconds after the first picture was drawn. A picture is one that the program asked a
//     question after (the pace it keeps), or, for a terminal that answers none, one read.
//   --raw FILE   the frames the program records, to find the one on the screen
//   --delay MS   answer every question that much later, like a terminal far away
//   --split MS   send the ESC of every answer at once, and the rest that much later
//   --rate BYTES read at most that many bytes a second, like a terminal behind a slow link
//   --socket FD  run the program as a board's telnet door: no terminal, the caller's TCP
//                connection on descriptor FD (the board keeps a copy, to see what is left
//                unread and whether its flags changed), telnet commands among the answers,
//                a resize as a window size (NAWS), standard output and error told apart
//   --unsized    a pseudo-terminal whose size nobody set (0 x 0), as telnetd leaves it
//                without NAWS and script(1) makes it over pipes
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "assets/palette.h"
#include "control/picture/picture.h"
#include "control/terminal/cells.h"
#include "control/terminal/sixel.h"
#include "tests/terminal_personas.h"
#include "tests/terminal_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: terminal_harness [--raw FILE] [--delay MS] [--split MS] [--rate BYTES] "
                 "PERSONA ACTION -- "
                 "PROGRAM ARGUMENTS...\n");
    std::exit(2);
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < ' ') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<uint8_t> readRecording(const std::string& rawPath) {
    std::ifstream in(rawPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame of the recording that the picture on the screen shows, counted from 1; 0 when
// none does. The picture is where the painted pixels are; its scale is its width.
int frameOnScreen(const TerminalScreen& screen, const std::string& rawPath, bool aspect,
                  int cellHeight, std::string& where) {
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixel(x, y) < 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return 0;
    const int width = right - left + 1, height = bottom - top + 1;
    where = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) +
            "+" + std::to_string(top);
    if (width % ScreenWidth != 0) return 0;
    const PictureShape shape{width / ScreenWidth, aspect};
    if (height != (shape.height() + cellHeight - 1) / cellHeight * cellHeight) return 0;

    const std::vector<uint8_t> raw = readRecording(rawPath);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (size_t frames = raw.size() / FrameBytes; frames > 0; --frames) {
        const uint8_t* frame = raw.data() + (frames - 1) * FrameBytes;
        bool same = true;
        for (int y = 0; y < height && same; ++y) {
            if (y < shape.height())
                shape.row(frame, y, row.data());
            else
                std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width && same; ++x)
                same =
                    screen.pixel(left + x, top + y) == FirstRegister + row[static_cast<size_t>(x)];
        }
        if (same) return static_cast<int>(frames);
    }
    return 0;
}

// The frame of the recording that the character cells on the screen show, counted from 1, as
// the picture drawn whole in one of the modes of the screen's glyphs shows it; 0 when none
// does. The cells cover a screen of `columns` x `rows`, but for its last row in code page 437.
int cellFrameOnScreen(const TerminalScreen& screen, int columns, int rows,
                      const std::string& rawPath, std::string& where) {
    const CellGlyphs glyphs = screen.utf8 ? CellGlyphs::Unicode : CellGlyphs::Cp437;
    const CellArea area = fitCellPicture(columns, rows - (screen.utf8 ? 0 : 1));
    // The palette's colours set by OSC 4 show the DAC's exactly, as 24-bit colours do: the
    // screen tells which of the two was taken.
    const bool paletteSet = screen.coloursSet > 0 && screen.directColours == 0;
    static const std::pair<CellColours, const char*> modes[] = {{CellColours::Palette16, "palette"},
                                                                {CellColours::TrueColour, "24-bit"},
                                                                {CellColours::Indexed256, "256"},
                                                                {CellColours::Standard16, "16"}};
    const std::vector<uint8_t> raw = readRecording(rawPath);
    where = "cells " + std::to_string(area.columns) + "x" + std::to_string(area.rows) + "+" +
            std::to_string(area.column) + "+" + std::to_string(area.row);
    for (size_t frames = raw.size() / FrameBytes; frames > 0; --frames) {
        const uint8_t* frame = raw.data() + (frames - 1) * FrameBytes;
        for (const auto& [colours, name] : modes) {
            if (colours == (paletteSet ? CellColours::TrueColour : CellColours::Palette16))
                continue;
            TerminalScreen fresh(screen.columns(), screen.rows(), 8, 16);
            fresh.utf8 = screen.utf8;
            CellPicture picture;
            picture.place({glyphs, colours}, area);
            std::string out;
            picture.update(frame, PaletteTable, out);
            fresh.feed(out);
            bool same = true;
            for (int row = area.row; row < area.row + area.rows && same; ++row)
                for (int column = area.column; column < area.column + area.columns && same;
                     ++column)
                    same = fresh.look(column, row) == screen.look(column, row);
            if (same) {
                where += std::string(" ") + name;
                return static_cast<int>(frames);
            }
        }
    }
    return 0;
}

int signalNumber(const std::string& name) {
    static const std::pair<const char*, int> signals[] = {
        {"INT", SIGINT},       {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
        {"USR1", SIGUSR1},     {"USR2", SIGUSR2}, {"ALRM", SIGALRM}, {"PROF", SIGPROF},
        {"VTALRM", SIGVTALRM}, {"XCPU", SIGXCPU}, {"ABRT", SIGABRT}, {"SEGV", SIGSEGV}};
    for (const auto& [signalName, number] : signals)
        if (name == signalName) return number;
    return 0;
}

// The resident memory of a process, in KiB; 0 if it cannot be read.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A connected pair of TCP sockets on 127.0.0.1: the caller's end and the board's.
bool tcpPair(int& caller, int& board) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = listener >= 0 &&
              bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    caller = ok ? socket(AF_INET, SOCK_STREAM, 0) : -1;
    ok = ok && caller >= 0 &&
         connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    board = ok ? accept(listener, nullptr, nullptr) : -1;
    if (listener >= 0) close(listener);
    return ok && board >= 0;
}

// Telnet's data from what the program sent: IAC IAC is 0xFF; any other command counts in
// `commands` (a door sends none). `iac` carries an IAC cut off at the end to the next piece.
std::string telnetData(const std::string& bytes, bool& iac, int& commands) {
    std::string data;
    for (char byte : bytes) {
        if (iac) {
            iac = false;
            if (byte == '\xff')
                data += byte;
            else
                ++commands;
        } else if (byte == '\xff') {
            iac = true;
        } else {
            data += byte;
        }
    }
    return data;
}

std::string fileText(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char bytes[4096];
    for (size_t count; (count = std::fread(bytes, 1, sizeof bytes, file)) > 0;)
        text.append(bytes, count);
    return text;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string rawPath;
    int delayMs = 0, splitMs = 0, socketFd = -1;
    long rate = 0; // bytes a second read at most; 0: as fast as they come
    bool unsized = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-' && argv[arg][2] != '\0';
         arg += 2) {
        if (std::strcmp(argv[arg], "--unsized") == 0) {
            unsized = true;
            --arg;
            continue;
        }
        if (arg + 1 >= argc) usage();
        if (std::strcmp(argv[arg], "--raw") == 0)
            rawPath = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--delay") == 0)
            delayMs = std::atoi(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--split") == 0)
            splitMs = std::atoi(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--rate") == 0)
            rate = std::atol(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--socket") == 0)
            socketFd = std::atoi(argv[arg + 1]);
        else
            usage();
    }
    if (argc - arg < 4 || std::strcmp(argv[arg + 2], "--") != 0) usage();
    const TerminalPersona* persona = findPersona(argv[arg]);
    if (persona == nullptr) usage();
    std::string action = argv[arg + 1];
    std::string what = action.substr(0, action.find(':'));
    int signal = 0;
    std::string whenText;
    if (what == "signal") {
        size_t colon = action.find(':', 7);
        signal = signalNumber(action.substr(7, colon - 7));
        if (signal == 0 || colon == std::string::npos) usage();
        whenText = action.substr(colon + 1);
    } else if (what != "none") {
        whenText = action.substr(what.size() + 1);
        whenText = whenText.substr(0, whenText.find(':'));
    }
    const bool whenAsked = whenText == "asked";
    const bool whenTimed = !whenText.empty() && whenText.back() == 's';
    const int when = std::atoi(whenText.c_str());
    int newColumns = 0, newRows = 0, stallMs = 0;
    if (what == "resize" || what == "stall") {
        size_t colon = action.find(':', what.size() + 1);
        if (colon == std::string::npos) usage();
        const char* rest = action.c_str() + colon + 1;
        if (what == "resize" ? std::sscanf(rest, "%dx%d", &newColumns, &newRows) != 2
                             : std::sscanf(rest, "%d", &stallMs) != 1)
            usage();
    }
    char** program = argv + arg + 3;
    bool aspect = false;
    for (char** a = program; *a != nullptr; ++a)
        aspect = aspect || std::strcmp(*a, "--aspect") == 0;

    winsize size = personaWindowSize(*persona, persona->columns, persona->rows);
    if (unsized) size = {};
    // The terminal's end and the program's: a pseudo-terminal, or a door's connection.
    const bool door = socketFd >= 0;
    int master = -1, slave = -1;
    std::FILE* programOut = door ? std::tmpfile() : nullptr;
    std::FILE* programErr = door ? std::tmpfile() : nullptr;
    if (door ? !tcpPair(master, slave) : openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror(door ? "socket" : "openpty");
        return 1;
    }
    termios before{};
    tcgetattr(slave, &before);
    const int flagsBefore = fcntl(slave, F_GETFL);
    pid_t child = fork();
    if (child == 0 && door) {
        setsid(); // no terminal at all
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(fileno(programOut), STDOUT_FILENO);
        dup2(fileno(programErr), STDERR_FILENO);
        dup2(slave, socketFd);
        for (int fd : {null, master, slave, fileno(programOut), fileno(programErr)})
            if (fd > STDERR_FILENO && fd != socketFd) close(fd);
        execv(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        for (const auto& [name, value] :
             {std::pair{"TERM", persona->term}, std::pair{"COLORTERM", persona->colorTerm}}) {
            if (*value == '\0')
                unsetenv(name);
            else
                setenv(name, value, 1);
        }
        execv(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    TerminalScreen screen(std::max(persona->columns, newColumns), std::max(persona->rows, newRows),
                          persona->cellWidth, persona->cellHeight);
    screen.utf8 = persona->utf8;
    screen.alternateScreen = persona->alternateScreen;
    screen.registersPerImage = persona->registersPerImage;
    screen.takesColours = persona->takesPalette;
    TerminalScreen shown = screen; // as it was when the action was done
    const bool quiet = !persona->statusReports && !persona->cursorReports;
    const auto start = Clock::now();
    size_t answered = 0;
    struct Answer {
        Clock::time_point when;
        std::string bytes;
        bool ready; // the last bytes of an answer to a status report
    };
    std::deque<Answer> later; // answers not yet sent, in order
    int unanswered = 0, mostUnanswered = 0;
    // Pictures drawn: each ends with the question the program paces itself by.
    size_t pictures = 0, picturesAtAction = 0, picturesAtEscape = 0;
    uint64_t drawnAtQuestion = 0; // characters and sixel strings drawn at the last question
    auto drawn = [&] { return screen.printed + screen.sixels.size(); };
    auto betweenPictures = [&] { return !screen.inString && drawn() == drawnAtQuestion; };
    bool acted = false, captured = false, masterOpen = true, endedByKeys = false;
    bool resizedTo = false;
    double actedAt = 0, escapeAt = 0, exitAt = 0, stallEnd = 0, firstPictureAt = 0;
    long residentBefore = 0, stallGrowth = 0;
    int frameShown = 0;
    std::string where = "none";
    int status = 0;
    bool exited = false;
    double credit = 0, creditAt = 0; // bytes the slow link has carried and not yet read
    std::string output;
    size_t received = 0; // bytes the program sent
    bool iacCut = false; // telnet: the program's last piece ended with IAC
    int telnetCommands = 0;
    // To the program: on a door's connection every answer comes after telnet commands, as a
    // client may send them at any time (an option refused, a no-operation, a window size).
    auto send = [&](const std::string& bytes, bool answer) {
        std::string out = bytes;
        if (door && answer) out = "\xff\xf1\xff\xfc\x01" + out; // IAC NOP, IAC WONT ECHO
        (void)!write(master, out.data(), out.size());
    };

    // A question the program paces itself by, after something was drawn, ends a picture.
    size_t questionsSeen = 0;
    auto countPictures = [&] {
        for (; questionsSeen < screen.sequences.size(); ++questionsSeen) {
            const std::string& question = screen.sequences[questionsSeen];
            if ((question == "\033[5n" || question == "\033[6n") && drawn() > drawnAtQuestion) {
                ++pictures;
                mostUnanswered = std::max(mostUnanswered, unanswered);
            }
            if (question == "\033[5n" || question == "\033[6n") drawnAtQuestion = drawn();
        }
    };

    auto act = [&] {
        acted = true;
        actedAt = secondsSince(start);
        picturesAtAction = pictures;
        if (betweenPictures() && !quiet) {
            captured = true;
            shown = screen;
        }
        if (what == "escape") {
            escapeAt = actedAt;
            send("\033", false);
        } else if (what == "keys") {
            static const char keys[] = "\033[Ax\033OP\033x\x1a\033]\033P\033X\033^\033_\033O";
            send(keys, false);
            if (door) send("\xff\xff", false); // a key that sends 0xFF
        } else if (what == "signal") {
            kill(child, signal);
        } else if (what == "stall") {
            stallEnd = actedAt + stallMs / 1000.0;
            residentBefore = residentKiB(child);
        } else if (what == "hangup" || what == "reset") {
            if (what == "reset") { // a connection reset (RST) rather than its end
                const linger abort{1, 0};
                setsockopt(master, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            close(master);
            masterOpen = false;
        } else if (what == "resize" && door) {
            // The client's window size (NAWS): IAC SB 31 width height IAC SE.
            const char naws[] = {
                '\xff', '\xfa', 31, 0, static_cast<char>(newColumns), 0, static_cast<char>(newRows),
                '\xff', '\xf0'};
            send(std::string(naws, sizeof naws), false);
            resizedTo = true;
        } else if (what == "resize") {
            winsize resized = personaWindowSize(*persona, newColumns, newRows);
            ioctl(master, TIOCSWINSZ, &resized); // the program gets SIGWINCH
            resizedTo = true;
        }
    };

    while (secondsSince(start) < 60) {
        if (!exited && waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            exitAt = secondsSince(start);
        }
        const bool stalled = acted && secondsSince(start) < stallEnd;
        // After the end, what is still on its way is read, then the report follows.
        // Behind a slow link, only as many bytes as it has carried since the last read, and at
        // most 20 ms worth at once.
        size_t most = 4096;
        if (rate > 0) {
            const double now = secondsSince(start);
            credit = std::min(credit + (now - creditAt) * static_cast<double>(rate),
                              static_cast<double>(rate) / 50);
            creditAt = now;
            most = static_cast<size_t>(std::clamp(credit, 0.0, 4096.0));
        }
        pollfd in{master, POLLIN, 0};
        int ready =
            masterOpen && !stalled && most > 0 ? poll(&in, 1, exited ? 200 : 5) : (usleep(5000), 0);
        if (ready > 0) {
            char bytes[4096];
            ssize_t count = read(master, bytes, most);
            if (count > 0) credit -= static_cast<double>(count);
            if (count > 0) {
                received += static_cast<size_t>(count);
                std::string chunk(bytes, static_cast<size_t>(count));
                if (door) chunk = telnetData(chunk, iacCut, telnetCommands);
                const uint64_t drawnBefore = drawn();
                // Byte by byte, so that each picture is counted where it ends; after the
                // action, until a picture has ended: the screen then shows a whole frame, the
                // one the program sent last.
                for (char byte : chunk) {
                    screen.feed(std::string(1, byte));
                    if (byte != 'n' && byte != '\\') continue;
                    countPictures();
                    if (acted && !captured && !quiet && betweenPictures()) {
                        captured = true;
                        shown = screen;
                    }
                }
                if (quiet && drawn() > drawnBefore) {
                    // Nothing marks the end of a picture: each read that draws is one.
                    ++pictures;
                    if (acted && !captured) {
                        captured = true;
                        shown = screen;
                    }
                }
                if (pictures > 0 && firstPictureAt == 0) firstPictureAt = secondsSince(start);
            } else if (exited && later.empty()) {
                break;
            }
        } else if (exited && later.empty()) {
            break;
        }
        if (stalled && masterOpen) {
            // Reading nothing, yet answering as if every frame had been drawn.
            send("\033[0n", true);
            stallGrowth = std::max(stallGrowth, residentKiB(child) - residentBefore);
        }
        if (!acted && whenAsked && !screen.sequences.empty()) act();
        for (; answered < screen.sequences.size(); ++answered) {
            std::string answer = answerTo(*persona, screen, answered);
            if (answer.empty()) continue;
            const std::string& question = screen.sequences[answered];
            bool status5 = question == "\033[5n" || question == "\033[6n";
            if (status5) ++unanswered;
            Clock::time_point at = Clock::now() + std::chrono::milliseconds(delayMs);
            if (splitMs > 0) {
                later.push_back({at, answer.substr(0, 1), false});
                answer.erase(0, 1);
                at += std::chrono::milliseconds(splitMs);
            }
            later.push_back({at, answer, status5});
        }
        while (!later.empty() && later.front().when <= Clock::now()) {
            if (masterOpen) send(later.front().bytes, later.front().bytes[0] == '\033');
            if (later.front().ready) --unanswered;
            later.pop_front();
        }
        if (!acted && !whenAsked && what != "none" &&
            (whenTimed ? firstPictureAt > 0 && secondsSince(start) >= firstPictureAt + when
                       : static_cast<int>(pictures) >= when))
            act();
        if (what == "resize" && acted && escapeAt == 0 &&
            (static_cast<int>(pictures) >= 2 * std::max(when, 15) ||
             secondsSince(start) > actedAt + 1)) {
            escapeAt = secondsSince(start);
            captured = false; // the picture to look at is the one on the screen now
            send("\033", false);
        }
        if ((what == "keys" || what == "stall") && acted && escapeAt == 0 &&
            secondsSince(start) > std::max(actedAt, stallEnd) + 0.5) {
            endedByKeys = exited;
            escapeAt = secondsSince(start);
            picturesAtEscape = pictures;
            if (!exited) send("\033", false);
        }
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        std::printf("timeout yes\n");
    }
    termios after{};
    if (tcgetattr(slave, &after) != 0) after = {}; // hung up
    // What the terminal sent that the program left unread: the shell (or the board) would
    // read it as keys.
    std::string leftover;
    termios raw = after;
    cfmakeraw(&raw);
    // A door's connection has no modes, but flags the board shares.
    const bool restored = door ? fcntl(slave, F_GETFL) == flagsBefore : sameModes(before, after);
    if (door) {
        char bytes[4096];
        for (ssize_t count; (count = recv(slave, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;)
            leftover.append(bytes, static_cast<size_t>(count));
    } else if (masterOpen && tcsetattr(slave, TCSANOW, &raw) == 0) {
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
        char bytes[4096];
        for (ssize_t count; (count = read(slave, bytes, sizeof bytes)) > 0;)
            leftover.append(bytes, static_cast<size_t>(count));
    }

    if (WIFEXITED(status))
        std::printf("exit %d\n", WEXITSTATUS(status));
    else
        std::printf("killed by signal %d\n", WTERMSIG(status));
    std::printf("pictures %zu\n", pictures);
    std::printf("sixels %zu\n", screen.sixels.size());
    std::printf("most-unanswered %d\n", mostUnanswered);
    std::printf("modes %s\n", restored ? "restored" : "changed");
    std::printf("alternate %s\n", screen.alternate ? "on" : "off");
    std::printf("cursor %s\n", screen.cursorShown ? "shown" : "hidden");
    std::printf("string %s\n", screen.inString ? "open" : "closed");
    std::printf("faults %d\n", screen.faults);
    if (screen.faults > 0) std::fprintf(stderr, "%s", screen.faultLog.c_str());
    std::string modes;
    for (const std::string& sequence : screen.sequences)
        if (sequence.find("1070") != std::string::npos) modes += escaped(sequence) + " ";
    std::printf("private-colours %s\n", modes.empty() ? "untouched" : modes.c_str());
    std::printf("palette %s\n", screen.paletteAsItWas() ? "as-it-was" : "changed");
    std::printf("text %s\n", escaped(screen.text).c_str());
    std::printf("ended-by-keys %s\n", endedByKeys ? "yes" : "no");
    std::printf("leftover %s\n", leftover.empty() ? "none" : escaped(leftover).c_str());
    if (door) {
        std::printf("received %zu\n", received);
        std::printf("telnet-commands %d\n", telnetCommands);
        std::printf("stdout %s\n", escaped(fileText(programOut)).c_str());
        std::printf("stderr %s\n", escaped(fileText(programErr)).c_str());
    }
    if (acted) std::printf("pictures-before-action %zu\n", picturesAtAction);
    if (picturesAtEscape > 0)
        std::printf("pictures-after-action %zu\n", picturesAtEscape - picturesAtAction);
    if (what == "stall") std::printf("stall-growth %ld\n", stallGrowth);
    if (firstPictureAt > 0) std::printf("first-picture %.3f\n", firstPictureAt);
    // The screen as it is left: its rows with characters, and the pixels still painted (a
    // terminal without an alternate screen shows them after the end).
    std::string rows;
    for (int row = 0; row < screen.rows(); ++row)
        if (!screen.rowText(row).empty())
            rows += std::to_string(row + 1) + ":" + escaped(screen.rowText(row)) + "|";
    std::printf("screen-after %s\n", rows.c_str());
    std::printf("pixels-after %d\n", screen.paintedPixels());
    // The recording is complete now.
    if (!rawPath.empty() && captured) {
        frameShown = shown.paintedPixels() > 0
                         ? frameOnScreen(shown, rawPath, aspect, persona->cellHeight, where)
                         : cellFrameOnScreen(shown, resizedTo ? newColumns : persona->columns,
                                             resizedTo ? newRows : persona->rows, rawPath, where);
    }
    if (!rawPath.empty()) std::printf("picture %s frame %d\n", where.c_str(), frameShown);
    if (escapeAt > 0 && exitAt > 0) std::printf("escape-to-end %.3f\n", exitAt - escapeAt);
    return 0;
}
