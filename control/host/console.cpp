#include "control/host/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "control/exit_codes.h"
#include "control/host/process.h"

namespace {

std::FILE* Console = stdout; // the intro's console bytes; standard error when frames go out
StandardStream ConsoleStream = StandardStream::Output; // the same, for the system
bool ConsoleEndsLine = true; // whether the last byte written to it was a newline
int ConsoleError;            // errno of the first failed write to it, if any

// The progress bar on standard error, while frames go to files and it is a terminal.
bool ProgressWanted;
bool ProgressShown;
uint64_t ProgressTotal;     // the frames to record; 0 until Escape
int64_t ProgressDrawn = -1; // the percentage (or frame count) on the line now
constexpr uint64_t FramesPerSecond = 70;
constexpr int BarWidth = 30;

void consoleWrite(const char* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, Console) != count && ConsoleError == 0) ConsoleError = errno;
}

// Before a line on standard error: the console's bytes so far are out, and if they left a
// line open on the same screen, the message starts on a fresh one.
void startErrorLine() {
    clearProgress();
    if (std::fflush(stdout) != 0 && Console == stdout && ConsoleError == 0) ConsoleError = errno;
    if (!ConsoleEndsLine &&
        (Console == stderr || sameTerminal(StandardStream::Output, StandardStream::Error))) {
        std::fputc('\n', stderr);
        ConsoleEndsLine = true;
    }
}

} // namespace

void consoleToStandardError() {
    Console = stderr;
    ConsoleStream = StandardStream::Error;
}

void startProgress(uint64_t total) {
    ProgressTotal = total;
    ProgressWanted = isTerminal(StandardStream::Error) && (total == 0 || total > FramesPerSecond);
}

void showProgress(uint64_t shown) {
    if (!ProgressWanted) return;
    uint64_t total = ProgressTotal;
    char line[80];
    if (total != 0) {
        int64_t percent = static_cast<int64_t>(shown * 100 / total);
        if (percent == ProgressDrawn) return;
        ProgressDrawn = percent;
        char bar[BarWidth + 1];
        auto filled = static_cast<size_t>(shown * BarWidth / total);
        std::memset(bar, '#', filled);
        std::memset(bar + filled, '.', BarWidth - filled);
        bar[BarWidth] = '\0';
        std::snprintf(line, sizeof line, "\rrecording [%s] %3d%%", bar, static_cast<int>(percent));
    } else {
        if (ProgressDrawn >= 0 && shown % FramesPerSecond != 0) return;
        ProgressDrawn = static_cast<int64_t>(shown);
        std::snprintf(line, sizeof line, "\rrecording %llu frames",
                      static_cast<unsigned long long>(shown));
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
    ProgressShown = true;
}

void clearProgress() {
    if (!ProgressShown) return;
    std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
    ProgressShown = false;
    ProgressDrawn = -1;
}

void reportError(const std::string& message) {
    startErrorLine();
    std::fprintf(stderr, "vorn-intro: %s\n", message.c_str());
}

void sessionWriteOutput(const char* bytes, size_t count) {
    if (count == 0) return;
    clearProgress();
    consoleWrite(bytes, count);
    ConsoleEndsLine = bytes[count - 1] == '\n';
}

void sessionWriteError(const char* bytes, size_t count) {
    startErrorLine();
    std::fwrite(bytes, 1, count, stderr);
}

uint8_t finishConsole(uint8_t code) {
    // The DOS prompt starts on a fresh line; so should the shell's.
    if (!ConsoleEndsLine && isTerminal(ConsoleStream)) {
        consoleWrite("\n", 1);
        ConsoleEndsLine = true;
    }
    // The credit message is the intro's last word: if it could not be written (a full
    // device, a reader that went away), the run did not succeed.
    if (std::fflush(Console) != 0 && ConsoleError == 0) ConsoleError = errno;
    // Written into the /dev/null put in place of a stream that was closed, it went nowhere.
    const char* problem = ConsoleError != 0                        ? std::strerror(ConsoleError)
                          : standardStreamWasClosed(ConsoleStream) ? "it was closed"
                                                                   : nullptr;
    if (problem != nullptr && code == ExitEscape) {
        std::fprintf(stderr, "vorn-intro: cannot write the credit message to %s: %s\n",
                     Console == stdout ? "standard output" : "standard error", problem);
        code = ExitConsoleFailed;
    }
    return code;
}
