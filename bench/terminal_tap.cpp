// Sits between a terminal and the program for bench/terminal_bench.sh: runs the program in a
// pseudo-terminal of the same size, passes every byte both ways, and measures. From the
// first picture on it waits SETTLE seconds (the water settles in 2.5), then for MEASURE
// seconds counts the pictures drawn (sixel strings begun), the bytes written and the
// processor time of the program and of the terminal (the tap's parent); then it notes when
// an Escape typed alone reaches the program and when the program has ended.
//
// Usage: terminal_tap REPORT SETTLE MEASURE -- PROGRAM ARGUMENTS...
// REPORT gets "measured" lines once the measurement is done, "escape" lines at the end.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Processor time of a process, user and system, in seconds.
double processorTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    // Fields after the name: state is 3rd, utime 14th and stime 15th of the whole line.
    char state;
    long long skip, user = 0, system = 0;
    std::sscanf(stat.c_str() + end + 2,
                "%c %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld", &state, &skip,
                &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: terminal_tap REPORT SETTLE MEASURE -- PROGRAM ARGUMENTS...\n");
        return 2;
    }
    const char* reportPath = argv[1];
    const double settle = std::atof(argv[2]), measure = std::atof(argv[3]);
    const pid_t terminal = getppid();

    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        execv(argv[5], argv + 5);
        std::perror(argv[5]);
        _exit(127);
    }

    Clock::time_point firstPicture{}, measureFrom{}, escapeAt{}, endAt{};
    bool picturesBegun = false, measuring = false, measured = false;
    long long pictures = 0, bytes = 0, measuredPictures = 0, measuredBytes = 0;
    double cpuFrom = 0, cpuTo = 0, wall = 0;
    bool afterEscape = false; // the last byte from the program was ESC
    int status = 0;

    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
        poll(fds, 2, 10);
        const Clock::time_point now = Clock::now();
        char buffer[65536];
        if (fds[0].revents & POLLIN) {
            ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count > 0) {
                // The Escape key is pressed once the measurement is done, and comes alone;
                // the terminal's answers come as ESC [ ..., ESC ] ... ESC \ (its colours),
                // ESC P ... (its registers), and may come at any time.
                for (ssize_t i = 0; measured && i < count && escapeAt == Clock::time_point{}; ++i)
                    if (buffer[i] == '\033' &&
                        (i + 1 == count || !std::strchr("[]P\\", buffer[i + 1])))
                        escapeAt = now;
                writeAll(master, buffer, static_cast<size_t>(count));
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t count = read(master, buffer, sizeof buffer);
            if (count <= 0) {
                if (waitpid(child, &status, 0) == child) endAt = Clock::now();
                break;
            }
            for (ssize_t i = 0; i < count; ++i) {
                if (afterEscape && buffer[i] == 'P') {
                    ++pictures;
                    if (!picturesBegun) firstPicture = now;
                    picturesBegun = true;
                }
                afterEscape = buffer[i] == '\033';
            }
            bytes += count;
            writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(count));
        }
        if (picturesBegun && !measuring && !measured && seconds(firstPicture, now) >= settle) {
            measuring = true;
            measureFrom = now;
            measuredPictures = pictures;
            measuredBytes = bytes;
            cpuFrom = processorTime(child) + processorTime(terminal);
        }
        if (measuring && seconds(measureFrom, now) >= measure) {
            measuring = false;
            measured = true;
            wall = seconds(measureFrom, now);
            cpuTo = processorTime(child) + processorTime(terminal);
            measuredPictures = pictures - measuredPictures;
            measuredBytes = bytes - measuredBytes;
            std::ofstream report(reportPath);
            report << "measured seconds " << wall << "\n"
                   << "measured pictures " << measuredPictures << "\n"
                   << "measured bytes " << measuredBytes << "\n"
                   << "measured cpu " << cpuTo - cpuFrom << "\n";
        }
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::ofstream report(reportPath, std::ios::app);
    if (!measured) report << "measured none\n";
    if (escapeAt != Clock::time_point{} && endAt != Clock::time_point{})
        report << "escape seconds " << seconds(escapeAt, endAt) << "\n";
    report << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << "\n";
    return 0;
}
