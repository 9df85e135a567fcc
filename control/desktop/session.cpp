#include "control/desktop/session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "control/desktop/output_file.h"
#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "effects/frame.h"

Options SessionOptions;
void (*SessionCloseFrontEnd)() = nullptr;

namespace {
OutputFile RawFile;
uint64_t FramesShown;
bool OutputEndsLine = true; // whether the last byte written to standard output was a newline
volatile std::sig_atomic_t StopSignal = 0;

void stopRequested(int signal) {
    if (StopSignal == 0) StopSignal = signal;
}
} // namespace

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = stopRequested;
    // While one is being taken, the others wait: the first one taken is the one that counts.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void sessionPollStop() {
    if (StopSignal != 0) pcRequestEscape();
}

bool openSessionOutputs() {
    if (SessionOptions.rawPath.empty()) return true;
    if (RawFile.open(SessionOptions.rawPath)) return true;
    std::fprintf(stderr, "vorn-intro: %s\n", RawFile.error().c_str());
    return false;
}

void sessionFrameShown(const uint8_t* video, const uint8_t*) {
    ++FramesShown;
    if (RawFile.isOpen() && !RawFile.write(video, FrameBytes)) pcRequestEscape();
    if (SessionOptions.frames != 0 && FramesShown >= SessionOptions.frames) pcRequestEscape();
}

void sessionWriteOutput(const char* bytes, size_t count) {
    if (count == 0) return;
    std::fwrite(bytes, 1, count, stdout);
    OutputEndsLine = bytes[count - 1] == '\n';
}

void sessionWriteError(const char* bytes, size_t count) {
    std::fflush(stdout);
    std::fwrite(bytes, 1, count, stderr);
}

void sessionTerminate(uint8_t code) {
    if (StopSignal != 0 && code == ExitEscape) code = static_cast<uint8_t>(128 + StopSignal);
    if (SessionCloseFrontEnd != nullptr) SessionCloseFrontEnd();
    if (RawFile.isOpen() && !RawFile.commit()) {
        std::fflush(stdout);
        std::fprintf(stderr, "vorn-intro: %s\n", RawFile.error().c_str());
        if (code == ExitEscape) code = ExitOutputFailed;
    }
    // The DOS prompt starts on a fresh line; so should the shell's.
    if (!OutputEndsLine && isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(code);
}
