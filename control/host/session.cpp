#include "control/host/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/recordings/gif.h"
#include "control/recordings/output_file.h"
#include "control/recordings/png.h"
#include "control/recordings/raw_rgb.h"
#include "control/recordings/webp.h"
#include "effects/frame.h"

Options SessionOptions;
void (*SessionCloseFrontEnd)() = nullptr;

namespace {

OutputFile RawFile;
OutputFile ScreenshotFile;
OutputFile GifFile;
OutputFile RgbFile;
OutputFile WebpFile;
std::vector<OutputFile*> Outputs; // the ones opened
GifRecording Gif;
WebpRecording Webp;

uint8_t LastFrame[FrameBytes]; // for the screenshot
uint8_t LastDac[768];
uint64_t FramesShown;
bool RecordingStopped; // an output failed, and the intro has been asked to end
volatile std::sig_atomic_t StopSignal = 0;

void stopRequested(int signal) {
    if (StopSignal == 0) StopSignal = signal;
}

std::FILE* Console = stdout; // the intro's console bytes; standard error when frames go out
bool ConsoleEndsLine = true; // whether the last byte written to it was a newline
int ConsoleError;            // errno of the first failed write to it, if any
bool DisplayLost;            // the window's display went away during the run

// The progress bar on standard error, while frames go to files and it is a terminal.
bool ProgressWanted;
bool ProgressShown;
int64_t ProgressDrawn = -1; // the percentage (or frame count) on the line now
constexpr uint64_t FramesPerSecond = 70;
constexpr int BarWidth = 30;

PictureShape sessionShape() {
    return {SessionOptions.scale, SessionOptions.aspect};
}

void showProgress() {
    if (!ProgressWanted) return;
    uint64_t total = SessionOptions.frames;
    char line[80];
    if (total != 0) {
        int64_t percent = static_cast<int64_t>(FramesShown * 100 / total);
        if (percent == ProgressDrawn) return;
        ProgressDrawn = percent;
        char bar[BarWidth + 1];
        auto filled = static_cast<size_t>(FramesShown * BarWidth / total);
        std::memset(bar, '#', filled);
        std::memset(bar + filled, '.', BarWidth - filled);
        bar[BarWidth] = '\0';
        std::snprintf(line, sizeof line, "\rrecording [%s] %3d%%", bar, static_cast<int>(percent));
    } else {
        if (ProgressDrawn >= 0 && FramesShown % FramesPerSecond != 0) return;
        ProgressDrawn = static_cast<int64_t>(FramesShown);
        std::snprintf(line, sizeof line, "\rrecording %llu frames",
                      static_cast<unsigned long long>(FramesShown));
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

void consoleWrite(const char* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, Console) != count && ConsoleError == 0) ConsoleError = errno;
}

bool sameTerminal(int a, int b) {
    struct stat first, second;
    return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

// Before a line on standard error: the console's bytes so far are out, and if they left a
// line open on the same screen, the message starts on a fresh one.
void startErrorLine() {
    clearProgress();
    if (std::fflush(stdout) != 0 && Console == stdout && ConsoleError == 0) ConsoleError = errno;
    if (!ConsoleEndsLine && (Console == stderr || sameTerminal(STDOUT_FILENO, STDERR_FILENO))) {
        std::fputc('\n', stderr);
        ConsoleEndsLine = true;
    }
}

void reportError(const std::string& message) {
    startErrorLine();
    std::fprintf(stderr, "vorn-intro: %s\n", message.c_str());
}

void discardOutputs() {
    for (OutputFile* file : Outputs)
        file->discard();
}

// Writes what is written at the end, then puts every file in place; or, if any of them
// failed, reports it and leaves none of them. Returns the exit code.
uint8_t finishOutputs(uint8_t code) {
    if (code != ExitEscape) {
        discardOutputs();
        return code;
    }
    // After a failure while frames were written, that one is the failure to report.
    if (!RecordingStopped) {
        if (ScreenshotFile.isOpen()) {
            if (FramesShown == 0)
                ScreenshotFile.failWith("no frame was shown");
            else
                writePng(ScreenshotFile, LastFrame, LastDac, sessionShape());
        }
        if (!SessionOptions.gifPath.empty()) Gif.finish();
        if (!SessionOptions.webpPath.empty()) Webp.finish();
        // Every file is complete on disk, and has a name in its directory, before the first
        // one takes its own: whatever can fail for want of room or rights fails before any
        // file that was there is replaced. A rename that fails all the same puts back the
        // ones before it.
        bool ready = true;
        for (OutputFile* file : Outputs)
            ready = file->complete() && ready;
        for (OutputFile* file : Outputs)
            ready = ready && file->stage();
        if (ready) OutputFile::publishAll(Outputs.data(), Outputs.size());
    }
    for (OutputFile* file : Outputs) {
        if (file->failed()) {
            reportError(file->error());
            discardOutputs();
            // An output whose reader stopped taking bytes was given up for a stop signal: the
            // run ends as the signal asks, the set unwritten.
            return file->abandoned() ? code : static_cast<uint8_t>(ExitOutputFailed);
        }
    }
    return code;
}

} // namespace

void catchStopSignals() {
    // The outputs never block on a reader: they wait in short polls that look at this, so
    // interrupted calls may be restarted.
    OutputStopRequested = [] { return StopSignal != 0; };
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

bool sessionStopped() {
    return StopSignal != 0;
}

uint8_t openSessionOutputs() {
    const struct {
        const std::string& path;
        OutputFile& file;
    } outputs[] = {{SessionOptions.rawPath, RawFile},
                   {SessionOptions.screenshotPath, ScreenshotFile},
                   {SessionOptions.gifPath, GifFile},
                   {SessionOptions.rgbPath, RgbFile},
                   {SessionOptions.webpPath, WebpFile}};
    for (const auto& [path, file] : outputs) {
        if (!path.empty() && !file.allowed(path)) {
            reportError(file.error());
            return ExitUsage;
        }
    }
    bool framesToFile = false;
    for (const auto& [path, file] : outputs) {
        if (path.empty()) continue;
        Outputs.push_back(&file);
        if (!file.open(path)) {
            reportError(file.error());
            discardOutputs();
            Outputs.clear();
            // A FIFO that no reader opened before a stop signal: the intro is to end at once,
            // with no outputs.
            return file.abandoned() ? ExitEscape : ExitOutputFailed;
        }
        if (file.toStandardOutput()) {
            Console = stderr;
        } else if (&file != &ScreenshotFile) {
            framesToFile = true;
        }
    }
    if (GifFile.isOpen()) Gif.start(GifFile, sessionShape());
    if (WebpFile.isOpen()) Webp.start(WebpFile, sessionShape());
    uint64_t frames = SessionOptions.frames;
    // In the terminal front end the picture has the terminal to itself.
    ProgressWanted = framesToFile && isatty(STDERR_FILENO) && !SessionOptions.terminal &&
                     (frames == 0 || frames > FramesPerSecond);
    return ExitEscape;
}

void closeSessionOutputs() {
    discardOutputs();
    Outputs.clear();
}

void sessionFrameShown(const uint8_t* video, const uint8_t* dac) {
    ++FramesShown;
    if (!RecordingStopped) {
        bool ok = true;
        if (RawFile.isOpen()) ok = writeRawFrame(RawFile, video) && ok;
        if (RgbFile.isOpen()) ok = writeRgbFrame(RgbFile, video, dac, sessionShape()) && ok;
        if (GifFile.isOpen()) ok = Gif.addFrame(video, dac) && ok;
        if (WebpFile.isOpen()) ok = Webp.addFrame(video, dac) && ok;
        if (ScreenshotFile.isOpen()) {
            std::memcpy(LastFrame, video, FrameBytes);
            std::memcpy(LastDac, dac, sizeof LastDac);
        }
        if (ok) {
            showProgress();
        } else {
            // The intro ends the usual way; sessionTerminate reports the failure.
            RecordingStopped = true;
            pcRequestEscape();
        }
    }
    if (SessionOptions.frames != 0 && FramesShown >= SessionOptions.frames) pcRequestEscape();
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

void sessionDisplayLost(const char* why) {
    if (DisplayLost) return;
    DisplayLost = true;
    reportError(std::string("lost the display (") + why + "); ending the intro");
    pcRequestEscape();
}

void sessionTerminate(uint8_t code) {
    if (SessionCloseFrontEnd != nullptr) SessionCloseFrontEnd();
    clearProgress();
    // A stop signal ends the intro as Escape does, so the files are completed all the same.
    code = finishOutputs(code);
    if (StopSignal != 0 && code == ExitEscape) code = static_cast<uint8_t>(128 + StopSignal);
    if (DisplayLost && code == ExitEscape) code = ExitDisplayLost;
    // The DOS prompt starts on a fresh line; so should the shell's.
    if (!ConsoleEndsLine && isatty(fileno(Console))) consoleWrite("\n", 1);
    // The credit message is the intro's last word: if it could not be written (a full
    // device, a reader that went away), the run did not succeed.
    if (std::fflush(Console) != 0 && ConsoleError == 0) ConsoleError = errno;
    // Written into the /dev/null put in place of a stream that was closed, it went nowhere.
    const char* problem = ConsoleError != 0                          ? std::strerror(ConsoleError)
                          : standardStreamWasClosed(fileno(Console)) ? "it was closed"
                                                                     : nullptr;
    if (problem != nullptr && code == ExitEscape) {
        std::fprintf(stderr, "vorn-intro: cannot write the credit message to %s: %s\n",
                     Console == stdout ? "standard output" : "standard error", problem);
        code = ExitConsoleFailed;
    }
    std::exit(code);
}
