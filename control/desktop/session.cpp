#include "control/desktop/session.h"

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
} // namespace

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
