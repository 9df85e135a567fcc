// The desktop program: reads the options, opens the outputs, chooses the front end (a window,
// the terminal or no display at all), sets up the emulated PC and runs the intro.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/host/console.h"
#include "control/host/headless.h"
#include "control/host/options.h"
#include "control/host/process.h"
#include "control/host/session.h"
#include "control/host/signals.h"
#include "control/intro.h"
#include "control/terminal/door.h"
#include "control/terminal/terminal.h"
#include "control/window/window.h"

int main(int argc, char** argv) {
    // No output file may take the place of a standard stream that was closed.
    guardStandardStreams();
    argumentsInUtf8(argc, argv);
    ignoreWriteSignals();
    std::string error = parseOptions(argc, argv, SessionOptions);
    if (error.empty() && SessionOptions.terminal && terminalUnavailable() != nullptr)
        error = terminalUnavailable();
    // Every way out before the intro starts ends the console too: started without one, what
    // was said is shown in a message box.
    if (!error.empty()) {
        reportError(error);
        return finishConsole(ExitUsage);
    }
    if (SessionOptions.help || SessionOptions.version) {
        std::fputs(SessionOptions.help ? usageText().c_str() : VersionText, stdout);
        bool written = std::fflush(stdout) == 0;
        if (!written || standardStreamWasClosed(StandardStream::Output)) {
            std::fprintf(stderr, "vorn-intro: cannot write to standard output: %s\n",
                         written ? "it was closed" : std::strerror(errno));
            return ExitConsoleFailed;
        }
        return ExitEscape;
    }
    // A door's drop file, and the connection it names, before anything is started: a board
    // that names a bad one gets one line.
    if (!SessionOptions.door32Path.empty()) {
        error = prepareDoor(SessionOptions.door32Path);
        if (!error.empty()) {
            std::fprintf(stderr, "vorn-intro: --door32: %s\n", error.c_str());
            return ExitUsage;
        }
    }
    catchStopSignals();
    // The outputs first: a FIFO may wait for its reader, and meanwhile the terminal and the
    // screen are as they were, and a stop signal ends the wait.
    if (uint8_t code = openSessionOutputs(); code != ExitEscape) return finishConsole(code);
    if (SessionOptions.headless || sessionStopped()) {
        // Stopped already: the intro only ends, with its credit message.
        startHeadless();
    } else if (SessionOptions.terminal) {
        if (!(SessionOptions.door32Path.empty() ? startTerminal() : startDoor())) {
            closeSessionOutputs();
            return finishConsole(ExitNoTerminal);
        }
    } else if (!startWindow()) {
        closeSessionOutputs();
        return finishConsole(ExitNoDisplay);
    }
    PcConfig config;
    config.fpuPresent = !SessionOptions.noFpu;
    config.memoryTop = static_cast<uint16_t>(SessionOptions.memoryKiB * PcParagraphsPerKiB);
    pcReset(config);
    runIntro();
}
