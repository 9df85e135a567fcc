#include "control/host/session.h"

#include <cstdlib>
#include <string>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/host/console.h"
#include "control/host/signals.h"
#include "control/recordings/output_file.h"
#include "control/recordings/output_set.h"

Options SessionOptions;
void (*SessionCloseFrontEnd)() = nullptr;
void (*SessionShowEnd)() = nullptr;

namespace {

uint64_t FramesShown;
bool RecordingStopped; // an output failed, and the intro has been asked to end
bool DisplayLost;      // the window's display went away during the run
bool Finished;         // the outputs and the console are finished; the front end shows its end

PictureShape sessionShape() {
    return {SessionOptions.scale, SessionOptions.aspect};
}

// After the intro's own shutdown, puts every file in place; or, if any of them failed,
// reports it and leaves none of them. Returns the exit code.
uint8_t finishOutputs(uint8_t code) {
    if (code != ExitEscape) {
        discardOutputs();
        return code;
    }
    std::string error;
    bool abandoned = false;
    if (publishOutputs(error, abandoned)) return code;
    reportError(error);
    // An output whose reader stopped taking bytes was given up for a stop signal: the run
    // ends as the signal asks, the set unwritten.
    return abandoned ? code : static_cast<uint8_t>(ExitOutputFailed);
}

// The exit code of a run that would end with `code`: a stop signal's, or ExitDisplayLost,
// where the intro's own shutdown would have ended it with ExitEscape.
uint8_t stoppedCode(uint8_t code) {
    if (stopSignalCaught() && code == ExitEscape) code = stopSignalExitCode();
    if (DisplayLost && code == ExitEscape) code = ExitDisplayLost;
    return code;
}

} // namespace

void sessionPollStop() {
    if (stopSignalCaught()) pcRequestEscape();
}

bool sessionStopped() {
    return stopSignalCaught();
}

uint8_t openSessionOutputs() {
    // A FIFO waits for its reader, and a stalled reader is waited for, until a stop signal.
    OutputStopRequested = stopSignalCaught;
    const OutputPaths paths{SessionOptions.rawPath, SessionOptions.screenshotPath,
                            SessionOptions.gifPath, SessionOptions.rgbPath,
                            SessionOptions.webpPath};
    std::string error;
    OutputsOpened opened = openOutputs(paths, sessionShape(), error);
    if (outputsToStandardOutput()) consoleToStandardError();
    switch (opened) {
    case OutputsOpened::Opened:
        break;
    case OutputsOpened::Refused:
        reportError(error);
        return ExitUsage;
    case OutputsOpened::Failed:
        reportError(error);
        return ExitOutputFailed;
    case OutputsOpened::Abandoned:
        // A FIFO that no reader opened before a stop signal: the intro is to end at once,
        // with no outputs.
        reportError(error);
        return ExitEscape;
    }
    // In the terminal front end the picture has the terminal to itself.
    if (framesToFile() && !SessionOptions.terminal) startProgress(SessionOptions.frames);
    return ExitEscape;
}

void closeSessionOutputs() {
    discardOutputs();
}

void sessionFrameShown(const uint8_t* video, const uint8_t* dac) {
    ++FramesShown;
    if (!RecordingStopped) {
        if (recordFrame(video, dac)) {
            showProgress(FramesShown);
        } else {
            // The intro ends the usual way; sessionTerminate reports the failure.
            RecordingStopped = true;
            pcRequestEscape();
        }
    }
    if (SessionOptions.frames != 0 && FramesShown >= SessionOptions.frames) pcRequestEscape();
}

void sessionDisplayLost(const char* why) {
    if (DisplayLost) return;
    DisplayLost = true;
    reportError(std::string("lost the display (") + why + (Finished ? ")" : "); ending the intro"));
    pcRequestEscape();
}

void sessionTerminate(uint8_t code) {
    if (SessionCloseFrontEnd != nullptr) SessionCloseFrontEnd();
    clearProgress();
    // A stop signal ends the intro as Escape does, so the files are completed all the same.
    code = finishConsole(stoppedCode(finishOutputs(code)));
    if (SessionShowEnd != nullptr) {
        Finished = true;
        SessionShowEnd();
        code = stoppedCode(code);
    }
    std::exit(code);
}
