// The terminal front end as a board's door: the DOOR32.SYS drop file, telnet's commands taken
// out of what the caller sends, the caller's socket read and written with 0xFF doubled, and
// the screen's size told by a caller whose socket has none.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "control/terminal/detect.h"
#include "control/terminal/door32.h"
#include "control/terminal/telnet.h"
#include "control/terminal/tty.h"

namespace {

// --- DOOR32.SYS ---------------------------------------------------------------------------

std::string dropFile(const std::string& comm, const std::string& handle,
                     const std::string& emulation, const char* end = "\r\n") {
    const std::string lines[] = {comm,  handle, "38400", "VorN QuELtA BBS", "7", "Ada Lovelace",
                                 "ada", "30",   "55",    emulation,         "1"};
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

TEST(Door32, ReadsTheCommTypeHandleAndEmulation) {
    struct Case {
        const char* name;
        std::string text;
        DoorComm comm;
        uint64_t handle;
        DoorEmulation emulation;
    };
    const Case cases[] = {
        {"telnet, CR LF", dropFile("2", "7", "1"), DoorComm::Telnet, 7, DoorEmulation::Ansi},
        {"local, LF", dropFile("0", "0", "1", "\n"), DoorComm::Local, 0, DoorEmulation::Ansi},
        {"ASCII", dropFile("2", "5", "0"), DoorComm::Telnet, 5, DoorEmulation::Ascii},
        {"Avatar takes ANSI", dropFile("2", "5", "2"), DoorComm::Telnet, 5, DoorEmulation::Ansi},
        {"RIP takes ANSI", dropFile("2", "5", "3"), DoorComm::Telnet, 5, DoorEmulation::Ansi},
        {"Max Graphics", dropFile("2", "5", "4"), DoorComm::Telnet, 5, DoorEmulation::Ansi},
        {"spaces around the numbers", dropFile(" 2\t", " 012 ", " 1 "), DoorComm::Telnet, 12,
         DoorEmulation::Ansi},
        {"a byte-order mark, no last line end", "\xEF\xBB\xBF" + dropFile("2", "9", "1", "\n"),
         DoorComm::Telnet, 9, DoorEmulation::Ansi},
        {"ten lines", "2\n3\n0\nBBS\n1\nA\nB\n1\n1\n1", DoorComm::Telnet, 3, DoorEmulation::Ansi},
        {"more lines than eleven", dropFile("2", "4", "1") + "extra\r\n", DoorComm::Telnet, 4,
         DoorEmulation::Ansi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Door32 door;
        EXPECT_EQ(parseDoor32(c.text, door), "");
        EXPECT_EQ(door.comm, c.comm);
        EXPECT_EQ(door.handle, c.handle);
        EXPECT_EQ(door.emulation, c.emulation);
    }
}

// A broken or hostile drop file gets one line naming what is wrong, its values made harmless.
TEST(Door32, RefusesWhatIsNoDoor32File) {
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"", "has 0 lines"},
        {"2\r\n7\r\n", "has 2 lines"},
        {dropFile("3", "7", "1"), "line 1, the comm type, is '3'"},
        {dropFile("-2", "7", "1"), "line 1, the comm type, is '-2'"},
        {dropFile("", "7", "1"), "line 1, the comm type, is ''"},
        {dropFile("1", "7", "1"), "comm type 1 is a serial line"},
        {dropFile("2", "socket", "1"), "line 2, the comm or socket handle, is 'socket'"},
        {dropFile("2", "99999999999999999999", "1"), "line 2"},
        {dropFile("2", "7 8", "1"), "line 2"},
        {dropFile("2", "7", "5"), "line 10, the emulation, is '5'"},
        {dropFile("2", "7", "ANSI"), "line 10, the emulation, is 'ANSI'"},
        {dropFile("2", "7", "\033[2J1"), "line 10, the emulation, is '?[2J1'"},
        {dropFile("2", "7", "1") + std::string(1, '\0'), "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Door32 door;
        const std::string problem = parseDoor32(c.text, door);
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(problem.find_first_of("\r\n\033"), std::string::npos) << problem;
    }
}

TEST(Door32, ReadsOnlyARegularFileOfAFewKilobytes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("door32-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* says; // "" for a good file
    };
    const Case cases[] = {
        {write("door32.sys", dropFile("2", "7", "1")), ""},
        {(folder / "missing").string(), "cannot read the drop file"},
        {folder.string(), "is not a regular file"},
        {fifo, "is not a regular file"}, // never opened: it would wait for a writer
        {write("huge", std::string(MostDoor32Bytes + 1, '2')), "longer than 4096 bytes"},
        {write("broken", "2\n"), "has 1 line;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Door32 door;
        const std::string problem = readDoor32(c.path, door);
        if (*c.says == '\0') {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(door.handle, 7u);
        } else {
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
    std::filesystem::remove_all(folder);
}

// --- Telnet -------------------------------------------------------------------------------

TEST(TelnetInput, TakesTheCommandsOutAndNotesTheWindowSize) {
    using namespace std::string_literals; // NUL bytes inside
    struct Case {
        const char* name;
        std::string bytes, data;
        int columns, rows; // 0: no window size reported
    };
    const Case cases[] = {
        {"data alone", "\033[0n", "\033[0n", 0, 0},
        {"IAC IAC is 0xFF",
         "a\xff\xff"
         "b",
         "a\xff"
         "b",
         0, 0},
        {"commands of their own", "\033\xff\xf1\xff\xf6[0n", "\033[0n", 0, 0},
        {"negotiation", "x\xff\xfb\x01\xff\xfd\x03\xff\xfc\x18\xff\xfe\x1fy", "xy", 0, 0},
        {"a window size",
         "a\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
         "b"s,
         "ab", 80, 25},
        {"a window size with 0xFF doubled in it", "\xff\xfa\x1f\x01\xff\xff\x00\x30\xff\xf0"s, "",
         511, 48},
        {"another subnegotiation", "\xff\xfa\x18\x00xterm\xff\xf0!"s, "!", 0, 0},
        {"a window size of the wrong length", "\xff\xfa\x1f\x00\x50\x00\xff\xf0"s, "", 0, 0},
        {"a subnegotiation without end gives way to data after 512 bytes",
         "\xff\xfa\x18" + std::string(511, 'x') + "data", "data", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and one byte at a time: a command cut anywhere is continued.
        for (size_t piece : {c.bytes.size() + 1, size_t{1}}) {
            TelnetInput telnet;
            std::string data;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                std::string chunk = c.bytes.substr(at, piece);
                const size_t kept =
                    telnet.filter(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size());
                data += chunk.substr(0, kept);
            }
            EXPECT_EQ(data, c.data);
            EXPECT_FALSE(telnet.inCommand());
            EXPECT_EQ(telnet.columns(), c.columns);
            EXPECT_EQ(telnet.rows(), c.rows);
            EXPECT_EQ(telnet.takeResized(), c.columns > 0);
            EXPECT_FALSE(telnet.takeResized());
        }
    }
}

// --- The caller's socket ------------------------------------------------------------------

// Counts the SIGHUPs that a hang-up raises, while it lives.
class HangUps {
  public:
    HangUps() {
        Count = 0;
        struct sigaction action = {};
        action.sa_handler = [](int) { Count = Count + 1; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, &saved_);
    }
    ~HangUps() { sigaction(SIGHUP, &saved_, nullptr); }
    int count() const { return Count; }

  private:
    static inline volatile std::sig_atomic_t Count;
    struct sigaction saved_ = {};
};

TEST(DoorSocket, OnlyAConnectedStreamSocketIsTaken) {
    int pair[2], datagrams[2], pipeEnds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int file = open("/dev/null", O_WRONLY);
    const int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
    struct Case {
        intptr_t fd;
        const char* says; // "" when taken
    };
    const Case cases[] = {
        {pair[0], ""},
        {pipeEnds[1], "is a pipe"},
        {file, "is a character device"},
        {datagrams[0], "no stream of bytes"},
        {unconnected, "connected to no caller"},
        {1'000'000, "is not open"},
        {-1, "is no descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fd);
        const std::string problem = checkTtySocket(c.fd);
        if (*c.says == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
    for (int fd : {pair[0], pair[1], datagrams[0], datagrams[1], pipeEnds[0], pipeEnds[1], file,
                   unconnected})
        close(fd);
}

TEST(DoorSocket, DoublesEveryFFWrittenAndLeavesTheFlagsAlone) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Small buffers, so that writes are cut anywhere, between the two bytes of a pair too.
    const int small = 1024;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const int flags = fcntl(pair[0], F_GETFL);
    std::string sent(200'000, '\0');
    std::mt19937 random(21);
    for (char& byte : sent)
        byte = static_cast<char>(random() % 4 == 0 ? 0xFF : random() % 256);

    std::string received;
    std::thread reader([&] {
        char bytes[700];
        for (ssize_t count; (count = read(pair[1], bytes, sizeof bytes)) > 0;)
            received.append(bytes, static_cast<size_t>(count));
    });
    const TtyHandle door = openTtySocket(pair[0]);
    for (size_t at = 0; at < sent.size();) {
        ptrdiff_t count = ttyWrite(door, sent.data() + at, sent.size() - at);
        ASSERT_GE(count, 0);
        at += static_cast<size_t>(count);
        if (count == 0) ttyWait(door, false, true, 1'000'000'000);
    }
    // Whatever was owed of the last pair goes first with the next write.
    while (ttyWrite(door, "E", 1) == 0)
        ttyWait(door, false, true, 1'000'000'000);
    EXPECT_EQ(fcntl(pair[0], F_GETFL), flags); // the board's flags, never O_NONBLOCK
    shutdown(pair[0], SHUT_WR);
    reader.join();
    closeTty(door);
    close(pair[0]);
    close(pair[1]);

    std::string doubled;
    for (char byte : sent)
        doubled += byte == '\xff' ? std::string("\xff\xff") : std::string(1, byte);
    doubled += 'E';
    EXPECT_EQ(received.size(), doubled.size());
    EXPECT_TRUE(received == doubled);
}

TEST(DoorSocket, ReadsDataWithoutTelnetAndAHangUpIsSighup) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        HangUps hangUps;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const TtyHandle door = openTtySocket(pair[0]);
        TtySize size;
        EXPECT_FALSE(ttyScreenSize(door, size)); // a socket has none of its own
        const char bytes[] = "\xff\xfb\x01\033[0n\xff\xfa\x1f\x00\x64\x00\x28\xff\xf0\xff\xff";
        ASSERT_EQ(write(pair[1], bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
        char data[64];
        EXPECT_TRUE(ttyWait(door, true, false, 1'000'000'000).input);
        ptrdiff_t count = ttyRead(door, data, sizeof data);
        EXPECT_EQ(std::string(data, static_cast<size_t>(std::max<ptrdiff_t>(count, 0))),
                  "\033[0n\xff");
        EXPECT_TRUE(ttyResized());
        EXPECT_FALSE(ttyResized());
        ASSERT_TRUE(ttyScreenSize(door, size));
        EXPECT_EQ(size.columns, 100);
        EXPECT_EQ(size.rows, 40);
        EXPECT_EQ(ttyRead(door, data, sizeof data), 0); // nothing more now

        if (reset) { // the caller's end goes away with data unread: a reset
            ASSERT_EQ(write(pair[0], "x", 1), 1);
        }
        close(pair[1]);
        EXPECT_EQ(ttyRead(door, data, sizeof data), -1);
        EXPECT_EQ(ttyWrite(door, "y", 1), -1);
        EXPECT_EQ(hangUps.count(), 1); // once, however often it is seen
        closeTty(door);
        close(pair[0]);
    }
}

// A caller's screen size, which a socket does not know: the first questions move the cursor
// to the far corner and ask where it is. Telnet commands among the answers are read past, and
// nothing of the answers is left over as typed.
TEST(DoorSocket, TheCallerTellsItsSizeByTheCursorsPosition) {
    struct Case {
        const char* name;
        std::string answers;
        int columns, rows; // 0: not learnt
    };
    const Case cases[] = {
        {"an ANSI-BBS terminal: the cursor only", "\033[25;80R", 80, 25},
        {"through telnet", "\xff\xf1\033[?62;22c\xff\xfb\x01\033[0n\033[30;100R", 100, 30},
        {"a corner out of range", "\033[?62;22c\033[0n\033[99999;99999R", 0, 0},
    };
    const std::string corner = "\033[999;999H\033[6n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const TtyHandle door = openTtySocket(pair[0]);
        // The caller answers once the first questions are in.
        std::string asked;
        std::thread caller([&] {
            char bytes[256];
            while (asked.find(corner) == std::string::npos) {
                ssize_t count = read(pair[1], bytes, sizeof bytes);
                if (count <= 0) return;
                asked.append(bytes, static_cast<size_t>(count));
            }
            (void)!write(pair[1], c.answers.data(), c.answers.size());
        });
        TerminalInput input;
        const TerminalFacts facts =
            askTerminal(door, input, SixelQuestions::IfListed, {2'000'000'000, 1'000'000'000});
        caller.join();
        EXPECT_NE(asked.find(corner), std::string::npos);
        EXPECT_FALSE(facts.lost);
        EXPECT_EQ(facts.columns, c.columns);
        EXPECT_EQ(facts.rows, c.rows);
        EXPECT_TRUE(input.takeReplies().empty());
        EXPECT_EQ(input.takeEscapes(INT64_MAX), 0);
        closeTty(door);
        close(pair[0]);
        close(pair[1]);
    }
}

} // namespace
