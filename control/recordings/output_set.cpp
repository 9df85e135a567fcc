#include "control/recordings/output_set.h"

#include <cstring>
#include <vector>

#include "control/recordings/gif.h"
#include "control/recordings/output_file.h"
#include "control/recordings/png.h"
#include "control/recordings/raw_rgb.h"
#include "control/recordings/webp.h"
#include "effects/frame.h"

namespace {

OutputFile RawFile;
OutputFile ScreenshotFile;
OutputFile GifFile;
OutputFile RgbFile;
OutputFile WebpFile;
std::vector<OutputFile*> Outputs; // the ones opened
GifRecording Gif;
WebpRecording Webp;
PictureShape Shape;

uint8_t LastFrame[FrameBytes]; // for the screenshot
uint8_t LastDac[768];
uint64_t FramesRecorded;
bool RecordingStopped; // a file failed while frames were written
bool ToStandardOutput; // one of them was opened on standard output
bool FramesToFile;     // frames go to one of them

} // namespace

OutputsOpened openOutputs(const OutputPaths& paths, PictureShape shape, std::string& error) {
    Shape = shape;
    const struct {
        const std::string& path;
        OutputFile& file;
    } outputs[] = {{paths.raw, RawFile},
                   {paths.screenshot, ScreenshotFile},
                   {paths.gif, GifFile},
                   {paths.rgb, RgbFile},
                   {paths.webp, WebpFile}};
    for (const auto& [path, file] : outputs) {
        if (!path.empty() && !file.allowed(path)) {
            error = file.error();
            return OutputsOpened::Refused;
        }
    }
    for (const auto& [path, file] : outputs) {
        if (path.empty()) continue;
        Outputs.push_back(&file);
        if (!file.open(path)) {
            error = file.error();
            discardOutputs();
            // A FIFO that no reader opened before a stop signal: the intro is to end at once,
            // with no outputs.
            return file.abandoned() ? OutputsOpened::Abandoned : OutputsOpened::Failed;
        }
        if (file.toStandardOutput()) {
            ToStandardOutput = true;
        } else if (&file != &ScreenshotFile) {
            FramesToFile = true;
        }
    }
    if (GifFile.isOpen()) Gif.start(GifFile, Shape);
    if (WebpFile.isOpen()) Webp.start(WebpFile, Shape);
    return OutputsOpened::Opened;
}

bool outputsToStandardOutput() {
    return ToStandardOutput;
}

bool framesToFile() {
    return FramesToFile;
}

bool recordFrame(const uint8_t* video, const uint8_t* dac) {
    ++FramesRecorded;
    if (RecordingStopped) return false;
    bool ok = true;
    if (RawFile.isOpen()) ok = writeRawFrame(RawFile, video) && ok;
    if (RgbFile.isOpen()) ok = writeRgbFrame(RgbFile, video, dac, Shape) && ok;
    if (GifFile.isOpen()) ok = Gif.addFrame(video, dac) && ok;
    if (WebpFile.isOpen()) ok = Webp.addFrame(video, dac) && ok;
    if (ScreenshotFile.isOpen()) {
        std::memcpy(LastFrame, video, FrameBytes);
        std::memcpy(LastDac, dac, sizeof LastDac);
    }
    if (!ok) RecordingStopped = true;
    return ok;
}

bool publishOutputs(std::string& error, bool& abandoned) {
    // After a failure while frames were written, that one is the failure to report.
    if (!RecordingStopped) {
        if (ScreenshotFile.isOpen()) {
            if (FramesRecorded == 0)
                ScreenshotFile.failWith("no frame was shown");
            else
                writePng(ScreenshotFile, LastFrame, LastDac, Shape);
        }
        if (GifFile.isOpen()) Gif.finish();
        if (WebpFile.isOpen()) Webp.finish();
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
            error = file->error();
            abandoned = file->abandoned();
            discardOutputs();
            return false;
        }
    }
    return true;
}

void discardOutputs() {
    for (OutputFile* file : Outputs)
        file->discard();
    Outputs.clear();
}
