// Stop events on Windows: the console's Ctrl+C and Ctrl+Break, its window closed, and the
// user logging off or the system shutting down. Windows calls the handler on a thread of its
// own; the frame loop looks at what it noted, as it looks at a signal caught elsewhere.
#include "control/host/signals.h"

#include <atomic>
#include <windows.h>

namespace {

// The exit code of the first stop event taken; 0 until then.
std::atomic<uint8_t> StopCode{0};

// Each event ends the program with the code of the POSIX signal that means the same.
constexpr struct {
    DWORD event;
    uint8_t code;
} StopEvents[] = {
    {CTRL_C_EVENT, 130},        // SIGINT
    {CTRL_BREAK_EVENT, 131},    // SIGQUIT: the other key that stops a program
    {CTRL_CLOSE_EVENT, 129},    // SIGHUP: the terminal went away
    {CTRL_LOGOFF_EVENT, 143},   // SIGTERM: the system asks the program to end
    {CTRL_SHUTDOWN_EVENT, 143}, // the same
};

BOOL WINAPI stopRequested(DWORD event) {
    for (const auto& stop : StopEvents) {
        if (stop.event != event) continue;
        uint8_t none = 0;
        StopCode.compare_exchange_strong(none, stop.code);
        // After these Windows ends the process as soon as the handler returns (at the latest
        // after five seconds): the handler waits instead, for the shutdown to end it.
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void catchStopSignals() {
    // Ctrl+C counts even where the parent started the program with it switched off, as
    // SIGINT does where a shell left it ignored.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(stopRequested, TRUE);
}

bool stopSignalCaught() {
    return StopCode != 0;
}

uint8_t stopSignalExitCode() {
    return StopCode;
}

uint8_t hangUpExitCode() {
    return 129;
}

const char StopExitCodesHelp[] = "129, 130, 131 stopped by closing the console,\n"
                                 "Ctrl+C, Ctrl+Break (after the same shutdown as Escape).\n";

// Nothing kills a program that writes into a pipe whose reader has gone: the write fails.
void ignoreWriteSignals() {}

std::thread threadWithoutSignals(std::function<void()> body) {
    return std::thread(std::move(body));
}
