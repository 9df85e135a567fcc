// A slow and distant link on 127.0.0.1, for measuring what a caller receives: callers connect
// to a port (or the relay's own standard input and output is the caller), and every byte
// passes to the target and back as over a line of limited rate with a delay each way. The
// target is a TCP port, or a program started for each caller on a socket or a pseudo-terminal
// as its standard input and output.
//
// Each way, bytes go onto the line as it takes them, at the rate given (8 bits a byte), and
// arrive the delay later. Bytes that wait for the line are held up to a buffer's worth; the
// relay then reads no more, so that the sender is held up as by a real link.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char Usage[] =
    "Usage: link_relay [OPTION...] --connect HOST:PORT\n"
    "       link_relay [OPTION...] [--pty COLUMNSxROWS] -- PROGRAM [ARGUMENT...]\n"
    "Relays callers on 127.0.0.1 to a TCP port, or to a program started for each caller\n"
    "(its standard input and output a socket, or a pseudo-terminal of the size given), over a\n"
    "link of limited rate with a delay each way.\n"
    "  --listen PORT    the port to listen on, on 127.0.0.1; 0 (the default) takes a free one.\n"
    "                   \"listening 127.0.0.1:PORT\" is printed once callers can connect\n"
    "  --stdio          the relay's own standard input and output are the caller (raw, if a\n"
    "                   terminal); no port\n"
    "  --rate BITS      bits a second each way, 8 a byte (0, the default: no limit)\n"
    "  --up BITS        bits a second from the caller to the target (default: --rate)\n"
    "  --delay MS       milliseconds each way (default 0)\n"
    "  --buffer BYTES   bytes held each way while they wait for the line (default 4096)\n"
    "  --once           end after the first caller\n"
    "  --log FILE       a line for every delivery: seconds since the start, \">\" towards the\n"
    "                   caller or \"<\" towards the target, bytes; and how the program ended\n"
    "  --capture FILE   the bytes delivered to the caller\n";

constexpr int64_t Second = 1'000'000'000; // ns
constexpr int ExitUsage = 2, ExitFailure = 1;

int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Options {
    int port = 0;
    bool stdio = false;
    int64_t rate = 0, up = -1; // bits a second, 0 for no limit
    int64_t delay = 0;         // ns
    size_t buffer = 4096;
    bool once = false;
    std::string host; // the target's, for --connect
    std::string service;
    int columns = 0, rows = 0; // --pty
    std::vector<char*> program;
    FILE* log = nullptr;
    FILE* capture = nullptr;
};
Options Settings;
int64_t Start;

[[noreturn]] void fail(const std::string& what, int code = ExitFailure) {
    std::fprintf(stderr, "link_relay: %s\n", what.c_str());
    std::exit(code);
}

// One way of the link: bytes read from `from` wait for the line, cross it, and are written
// to `to` when they arrive.
struct Way {
    char mark = '>';        // '>' towards the caller, '<' towards the target
    int from = -1, to = -1; // descriptors; `to` is -1 once it is gone
    int64_t rate = 0;       // bits a second, 0 for no limit
    int64_t lineFree = 0;   // when the line has sent everything read so far
    struct Slice {
        int64_t due; // when its last byte arrives
        std::string bytes;
    };
    std::deque<Slice> slices;
    size_t written = 0;   // of the first slice
    bool blocked = false; // `to` takes no more for now
    bool ended = false;   // nothing more comes from `from`

    // Bytes read that the line has not yet sent.
    size_t waiting(int64_t time) const {
        if (rate == 0 || lineFree <= time) return 0;
        return static_cast<size_t>((lineFree - time) * rate / (8 * Second)) + 1;
    }
    bool reading(int64_t time) const { return !ended && waiting(time) < Settings.buffer; }
    bool drained() const { return ended && slices.empty(); }

    // Takes what `from` has, as far as the buffer holds it.
    void read(int64_t time) {
        char bytes[16384];
        const size_t room = std::min(sizeof bytes, Settings.buffer - waiting(time));
        ssize_t count = ::read(from, bytes, room);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) { // the end, or a pseudo-terminal whose program has gone (EIO)
            ended = true;
            return;
        }
        if (rate == 0) {
            slices.push_back(
                {time + Settings.delay, std::string(bytes, static_cast<size_t>(count))});
            return;
        }
        // In slices of about a millisecond on the line, each arriving `delay` after its last
        // byte was sent.
        const auto slice = std::clamp<size_t>(static_cast<size_t>(rate / 8000), 1, 1024);
        int64_t sent = std::max(lineFree, time);
        for (size_t at = 0; at < static_cast<size_t>(count);) {
            const size_t length = std::min(slice, static_cast<size_t>(count) - at);
            sent += static_cast<int64_t>(length) * 8 * Second / rate;
            slices.push_back({sent + Settings.delay, std::string(bytes + at, length)});
            at += length;
        }
        lineFree = sent;
    }

    // Writes what has arrived, as far as `to` takes it; false when `to` has gone. Once it has,
    // what arrives is dropped.
    bool deliver(int64_t time) {
        blocked = false;
        while (!slices.empty() && slices.front().due <= time) {
            const std::string& bytes = slices.front().bytes;
            const size_t left = bytes.size() - written;
            ssize_t count =
                to < 0 ? static_cast<ssize_t>(left) : ::write(to, bytes.data() + written, left);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) {
                blocked = true;
                return true;
            }
            if (count < 0) return false;
            if (Settings.log != nullptr && to >= 0)
                std::fprintf(Settings.log, "%.6f %c %zd\n",
                             static_cast<double>(time - Start) / Second, mark, count);
            if (mark == '>' && Settings.capture != nullptr && to >= 0)
                std::fwrite(bytes.data() + written, 1, static_cast<size_t>(count),
                            Settings.capture);
            written += static_cast<size_t>(count);
            if (written == bytes.size()) {
                slices.pop_front();
                written = 0;
            }
        }
        return true;
    }

    // When something is next to happen without a descriptor being ready: a slice arriving,
    // or room in the buffer as the line sends.
    int64_t nextEvent(int64_t time) const {
        int64_t next = INT64_MAX;
        if (!slices.empty() && !blocked) next = slices.front().due;
        if (!ended && !reading(time))
            next = std::min(next, lineFree - static_cast<int64_t>(Settings.buffer - 1) * 8 *
                                                 Second / rate);
        return next;
    }
};

void nonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Small socket buffers, so that a sender feels the link rather than the loopback's buffers.
void smallBuffers(int fd) {
    const int small = 4096, yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes); // a Unix socket refuses it
}

// The target for one caller: a connected socket, or a program's socket or pseudo-terminal.
struct Target {
    int fd = -1;
    pid_t program = -1;
    bool terminal = false;
};

Target openTarget() {
    Target target;
    if (!Settings.host.empty()) {
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(Settings.host.c_str(), Settings.service.c_str(), &hints, &found) != 0 ||
            found == nullptr)
            fail("cannot find " + Settings.host + ":" + Settings.service);
        target.fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (target.fd >= 0) smallBuffers(target.fd);
        if (target.fd < 0 || connect(target.fd, found->ai_addr, found->ai_addrlen) != 0)
            fail("cannot connect to " + Settings.host + ":" + Settings.service + ": " +
                 std::strerror(errno));
        freeaddrinfo(found);
        return target;
    }
    int theirs = -1;
    if (Settings.columns > 0) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(Settings.columns);
        size.ws_row = static_cast<unsigned short>(Settings.rows);
        if (openpty(&target.fd, &theirs, nullptr, nullptr, &size) != 0)
            fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        target.terminal = true;
    } else {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            fail(std::string("cannot make a socket pair: ") + std::strerror(errno));
        target.fd = pair[0];
        theirs = pair[1];
        smallBuffers(target.fd);
        smallBuffers(theirs);
    }
    target.program = fork();
    if (target.program == 0) {
        if (target.terminal) {
            setsid();
            ioctl(theirs, TIOCSCTTY, 0);
        }
        dup2(theirs, STDIN_FILENO);
        dup2(theirs, STDOUT_FILENO);
        if (target.terminal) dup2(theirs, STDERR_FILENO);
        close(theirs);
        close(target.fd);
        signal(SIGPIPE, SIG_DFL);
        execvp(Settings.program[0], Settings.program.data());
        std::fprintf(stderr, "link_relay: cannot run %s: %s\n", Settings.program[0],
                     std::strerror(errno));
        _exit(127);
    }
    close(theirs);
    if (target.program < 0) fail(std::string("cannot start the program: ") + std::strerror(errno));
    return target;
}

// Waits a while for the program to end, then asks it to, then makes it.
void endProgram(pid_t program) {
    int status = 0;
    pid_t ended = 0;
    for (int signal : {0, SIGTERM, SIGKILL}) {
        if (signal != 0) kill(program, signal);
        for (int tenth = 0; tenth < 30 && ended == 0; ++tenth) {
            ended = waitpid(program, &status, WNOHANG);
            if (ended == 0) usleep(100'000);
        }
        if (ended != 0) break;
    }
    if (Settings.log == nullptr || ended <= 0) return;
    if (WIFEXITED(status))
        std::fprintf(Settings.log, "%.6f exit %d\n", static_cast<double>(now() - Start) / Second,
                     WEXITSTATUS(status));
    else
        std::fprintf(Settings.log, "%.6f signal %d\n", static_cast<double>(now() - Start) / Second,
                     WTERMSIG(status));
}

// Relays one caller until the target has ended and its bytes have arrived, or the caller has
// gone and the target has had what it sent.
void relay(int callerIn, int callerOut) {
    Target target = openTarget();
    for (int fd : {callerIn, callerOut, target.fd})
        nonBlocking(fd);
    Way down, up;
    down.mark = '>';
    down.from = target.fd;
    down.to = callerOut;
    down.rate = Settings.rate;
    up.mark = '<';
    up.from = callerIn;
    up.to = target.fd;
    up.rate = Settings.up >= 0 ? Settings.up : Settings.rate;
    int64_t callerGone = 0; // when the caller's last bytes reached the target
    for (;;) {
        const int64_t time = now();
        if (!down.deliver(time)) down.to = -1; // the caller hung up: what it is sent is lost
        if (!up.deliver(time)) break;
        if (down.drained()) break;
        if (up.drained() && callerGone == 0) {
            // The caller has gone: a program on a terminal gets its hang-up, a socket its end.
            callerGone = time;
            if (target.terminal) break;
            shutdown(target.fd, SHUT_WR);
        }
        if (callerGone != 0 && time - callerGone > 5 * Second) break;

        // The sources with room in their buffer, the destinations that took only part.
        pollfd polls[4];
        Way* readers[4];
        nfds_t count = 0;
        for (Way* way : {&down, &up}) {
            if (way->reading(time)) {
                readers[count] = way;
                polls[count++] = {way->from, POLLIN, 0};
            }
            if (way->blocked && way->to >= 0) {
                readers[count] = nullptr;
                polls[count++] = {way->to, POLLOUT, 0};
            }
        }
        const int64_t next = std::min(down.nextEvent(time), up.nextEvent(time));
        const int64_t wait = std::clamp<int64_t>(next - time, 0, Second);
        const timespec timeout{wait / Second, wait % Second};
        if (ppoll(polls, count, &timeout, nullptr) < 0 && errno != EINTR)
            fail(std::string("poll: ") + std::strerror(errno));
        for (nfds_t i = 0; i < count; ++i)
            if (readers[i] != nullptr && (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                readers[i]->read(now());
    }
    if (Settings.log != nullptr) std::fflush(Settings.log);
    if (Settings.capture != nullptr) std::fflush(Settings.capture);
    close(target.fd);
    if (target.program > 0) endProgram(target.program);
}

int64_t number(const char* text, const char* option) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0)
        fail(std::string(option) + " takes a number of 0 or more, not \"" + text + "\"", ExitUsage);
    return value;
}

FILE* openFile(const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    return file;
}

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            Settings.program.assign(argv + i + 1, argv + argc);
            break;
        }
        if (option == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        }
        if (option == "--stdio" || option == "--once") {
            (option == "--stdio" ? Settings.stdio : Settings.once) = true;
            continue;
        }
        if (i + 1 >= argc) fail(option + " needs a value (see --help)", ExitUsage);
        const char* value = argv[++i];
        if (option == "--listen") {
            Settings.port = static_cast<int>(number(value, "--listen"));
            if (Settings.port > 65535) fail("--listen takes a port up to 65535", ExitUsage);
        } else if (option == "--rate") {
            Settings.rate = number(value, "--rate");
        } else if (option == "--up") {
            Settings.up = number(value, "--up");
        } else if (option == "--delay") {
            Settings.delay = number(value, "--delay") * 1'000'000;
        } else if (option == "--buffer") {
            Settings.buffer = static_cast<size_t>(std::max<int64_t>(1, number(value, "--buffer")));
        } else if (option == "--connect") {
            const std::string target = value;
            const size_t colon = target.rfind(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
                fail("--connect takes HOST:PORT", ExitUsage);
            Settings.host = target.substr(0, colon);
            Settings.service = target.substr(colon + 1);
        } else if (option == "--pty") {
            char end;
            if (std::sscanf(value, "%dx%d%c", &Settings.columns, &Settings.rows, &end) != 2 ||
                Settings.columns <= 0 || Settings.rows <= 0)
                fail("--pty takes COLUMNSxROWS, such as 80x25", ExitUsage);
        } else if (option == "--log") {
            Settings.log = openFile(value);
        } else if (option == "--capture") {
            Settings.capture = openFile(value);
        } else {
            fail("unknown option " + option + " (see --help)", ExitUsage);
        }
    }
    if (Settings.host.empty() == Settings.program.empty())
        fail("give one target: --connect HOST:PORT, or -- PROGRAM (see --help)", ExitUsage);
    if (Settings.columns > 0 && Settings.program.empty()) fail("--pty is for a program", ExitUsage);
    Settings.program.push_back(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    Start = now();

    if (Settings.stdio) {
        termios saved{}, raw{};
        const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            raw = saved;
            cfmakeraw(&raw);
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        }
        // Non-blocking while relaying; the flags are shared with whoever else has them.
        const int inFlags = fcntl(STDIN_FILENO, F_GETFL), outFlags = fcntl(STDOUT_FILENO, F_GETFL);
        relay(STDIN_FILENO, STDOUT_FILENO);
        fcntl(STDIN_FILENO, F_SETFL, inFlags);
        fcntl(STDOUT_FILENO, F_SETFL, outFlags);
        if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return 0;
    }

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(Settings.port));
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("cannot listen on 127.0.0.1:" + std::to_string(Settings.port) + ": " +
             std::strerror(errno));
    std::printf("listening 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        pollfd poll{listener, POLLIN, 0};
        if (::poll(&poll, 1, 1000) <= 0) continue;
        const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0) continue;
        smallBuffers(caller);
        if (Settings.once) {
            close(listener);
            relay(caller, caller);
            close(caller);
            return 0;
        }
        // Each caller is relayed by a process of its own.
        const pid_t relaying = fork();
        if (relaying == 0) {
            close(listener);
            relay(caller, caller);
            _exit(0);
        }
        close(caller);
    }
}
