#include "control/recordings/gif.h"

#include <gif_lib.h>

#include <cstring>
#include <string>

#include "control/emulated/pc.h"

namespace {

int gifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* file = static_cast<OutputFile*>(gif->UserData);
    return file->write(bytes, static_cast<size_t>(count)) ? count : 0;
}

int trialWrite(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* memory = static_cast<std::vector<uint8_t>*>(gif->UserData);
    memory->insert(memory->end(), bytes, bytes + count);
    return count;
}

// The bits an index needs for a table of `count` colours: GIF tables hold a power of two.
int tableBits(int count) {
    int bits = 1;
    while (1 << bits < count)
        ++bits;
    return bits;
}

// The table as a GIF colour map, its size a power of two; the caller frees it with
// GifFreeMapObject.
ColorMapObject* colourMap(const ColourTable& table) {
    GifColorType entries[256] = {};
    for (int i = 0; i < table.count; ++i)
        entries[i] = {table.colours[i * 3], table.colours[i * 3 + 1], table.colours[i * 3 + 2]};
    return GifMakeMapObject(1 << tableBits(table.count), entries);
}

// The time of intro frame n (from 0) in hundredths of a second, rounded to the nearest.
uint64_t frameHundredths(uint64_t frame) {
    return (frame * 200 * RetraceRateDenominator + RetraceRateNumerator) /
           (2 * RetraceRateNumerator);
}

// The longest delay a GIF image can have: 655.35 s.
constexpr int MaxDelay = 0xFFFF;

} // namespace

int GifRecording::delayHundredths(uint64_t k) {
    return static_cast<int>(frameHundredths(2 * k + 2) - frameHundredths(2 * k));
}

void GifRecording::start(OutputFile& file, PictureShape shape) {
    close();
    file_ = &file;
    shape_ = shape;
    framesSeen_ = 0;
    framesTaken_ = 0;
    shown_.assign(FrameBytes, 0);
    current_.assign(FrameBytes, 0);
    shownKnown_ = false;
    hasPending_ = false;
}

bool GifRecording::gifFailed(int code) {
    return file_->failWith(std::string("cannot write the GIF: ") + GifErrorString(code));
}

// The screen, its colour table, and the extension that makes browsers loop; and the encoder
// that measures images, with the same table.
bool GifRecording::begin(const uint8_t* dac) {
    std::memcpy(screenDac_, dac, sizeof screenDac_);
    screen_ = distinctColours(dac);
    screenBits_ = tableBits(screen_.count);
    int error = 0;
    gif_ = EGifOpen(file_, gifWrite, &error);
    if (gif_ == nullptr) return gifFailed(error);
    trial_ = EGifOpen(&trialBytes_, trialWrite, &error);
    if (trial_ == nullptr) return gifFailed(error);
    EGifSetGifVersion(gif_, true);
    ColorMapObject* table = colourMap(screen_);
    if (table == nullptr) return file_->failWith("cannot write the GIF: out of memory");
    int result = EGifPutScreenDesc(gif_, shape_.width(), shape_.height(), 8, 0, table);
    if (result != GIF_ERROR &&
        EGifPutScreenDesc(trial_, shape_.width(), shape_.height(), 8, 0, table) == GIF_ERROR)
        error = trial_->Error;
    GifFreeMapObject(table);
    if (result == GIF_ERROR) return gifFailed(gif_->Error);
    if (error != 0) return gifFailed(error);

    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    GifByteType loopForever[] = {1, 0, 0}; // sub-block 1: the loop count, 0 for ever
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loopForever, loopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        return gifFailed(gif_->Error);
    return true;
}

// The size of an image of the pending rectangle with these pixels, in the screen's table.
size_t GifRecording::measure(std::vector<uint8_t>& pixels) {
    trialBytes_.clear();
    const Image& image = pending_;
    if (EGifPutImageDesc(trial_, image.left, image.top, image.width, image.height, false,
                         nullptr) == GIF_ERROR)
        return SIZE_MAX;
    for (int y = 0; y < image.height; ++y) {
        // EGifPutLine masks the pixels to the table's bits, which leaves these as they are.
        GifByteType* line = &pixels[static_cast<size_t>(y) * image.width];
        if (EGifPutLine(trial_, line, image.width) == GIF_ERROR) return SIZE_MAX;
    }
    return trialBytes_.size();
}

// The pending image becomes the rectangle of `area` from current_, in the screen's table.
void GifRecording::takeChange(const FrameArea& area) {
    Image& image = pending_;
    image.left = shape_.pictureColumn(area.left);
    image.top = shape_.pictureRow(area.rows.first);
    image.width = shape_.pictureColumn(area.right + 1) - image.left;
    image.height = shape_.pictureRow(area.rows.last + 1) - image.top;
    image.ownTable = false;
    image.transparent = -1;
    size_t pixels = static_cast<size_t>(image.width) * image.height;
    image.pixels.resize(pixels);

    // A transparent index must be one that no changed pixel takes.
    bool changedUses[256] = {};
    for (int y = area.rows.first; y <= area.rows.last; ++y)
        for (int x = area.left; x <= area.right; ++x) {
            int at = y * ScreenWidth + x;
            if (!shownKnown_ || shown_[at] != current_[at]) changedUses[current_[at]] = true;
        }
    int transparent = 0;
    while (transparent < 1 << screenBits_ && changedUses[transparent])
        ++transparent;
    bool canClear = shownKnown_ && transparent < 1 << screenBits_;
    candidate_.resize(pixels);

    size_t i = 0;
    for (int y = image.top; y < image.top + image.height; ++y) {
        int row = shape_.frameRow(y) * ScreenWidth;
        for (int x = image.left; x < image.left + image.width; ++x, ++i) {
            int at = row + shape_.frameColumn(x);
            image.pixels[i] = current_[at];
            candidate_[i] = canClear && shown_[at] == current_[at]
                                ? static_cast<uint8_t>(transparent)
                                : current_[at];
        }
    }
    // Transparent pixels usually make longer runs for the LZW codes, but not always: the
    // same pixels in their own colours can join the strings the changed ones make.
    if (canClear && measure(candidate_) < measure(image.pixels)) {
        image.pixels.swap(candidate_);
        image.transparent = transparent;
    }
}

// The pending image becomes the whole frame, with a table of the colours it uses.
void GifRecording::takeWhole(const uint8_t* frame, const bool* used, const uint8_t* dac) {
    Image& image = pending_;
    image = {0, 0, shape_.width(), shape_.height(), -1, true, distinctColours(dac, used), {}, 0};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = &image.pixels[static_cast<size_t>(y) * image.width];
        shape_.row(frame, y, row);
        for (int x = 0; x < image.width; ++x)
            row[x] = image.table.place[row[x]];
    }
}

bool GifRecording::addFrame(const uint8_t* frame, const uint8_t* dac) {
    if (file_ == nullptr || file_->failed()) return false;
    if (framesSeen_++ % 2 != 0) return true;
    int delay = delayHundredths(framesTaken_++);
    if (gif_ == nullptr && !begin(dac)) return false;

    // Each index as a place in the screen's table, if the frame's colours are all there.
    const uint8_t* places = screen_.place;
    uint8_t ownPlaces[256];
    bool used[256];
    bool inTable = true;
    if (std::memcmp(dac, screenDac_, sizeof screenDac_) != 0) {
        usedIndices(frame, used);
        ColourTable colours = distinctColours(dac, used);
        for (int entry = 0; entry < 256 && inTable; ++entry) {
            if (!used[entry]) continue;
            const uint8_t* colour = &colours.colours[colours.place[entry] * 3];
            int place = 0;
            while (place < screen_.count && std::memcmp(&screen_.colours[place * 3], colour, 3))
                ++place;
            inTable = place < screen_.count;
            ownPlaces[entry] = static_cast<uint8_t>(place);
        }
        places = ownPlaces;
    }

    FrameArea area{{0, ScreenHeight - 1}, 0, ScreenWidth - 1};
    if (inTable) {
        for (int i = 0; i < FrameBytes; ++i)
            current_[i] = places[frame[i]];
        if (shownKnown_) area = differingArea(shown_.data(), current_.data());
    }
    if (area.empty() && hasPending_ && pending_.delay + delay <= MaxDelay) {
        pending_.delay += delay; // the picture stays as it is for longer
        return true;
    }
    if (hasPending_ && !writePending()) return false;

    if (area.empty()) {
        // Only after minutes without a change: one transparent pixel carries the time on.
        pending_ = {0, 0, 1, 1, 0, false, {}, {0}, 0};
    } else if (inTable) {
        takeChange(area);
        shown_.swap(current_);
        shownKnown_ = true;
    } else {
        takeWhole(frame, used, dac);
        shownKnown_ = false;
    }
    pending_.delay = delay;
    hasPending_ = true;
    return true;
}

bool GifRecording::writePending() {
    Image& image = pending_;
    hasPending_ = false;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = image.delay;
    control.TransparentColor = image.transparent >= 0 ? image.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return gifFailed(gif_->Error);

    ColorMapObject* own = nullptr;
    if (image.ownTable) {
        own = colourMap(image.table);
        if (own == nullptr) return file_->failWith("cannot write the GIF: out of memory");
    }
    int result =
        EGifPutImageDesc(gif_, image.left, image.top, image.width, image.height, false, own);
    if (own != nullptr) GifFreeMapObject(own);
    if (result == GIF_ERROR) return gifFailed(gif_->Error);
    for (int y = 0; y < image.height; ++y) {
        GifByteType* line = &image.pixels[static_cast<size_t>(y) * image.width];
        if (EGifPutLine(gif_, line, image.width) == GIF_ERROR) return gifFailed(gif_->Error);
    }
    // giflib keeps a copy of an image's own table, and forgets it without freeing it when the
    // next image has none: it is freed here, once the image is written.
    if (gif_->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    return true;
}

bool GifRecording::finish() {
    if (file_ == nullptr) return false;
    if (hasPending_ && !file_->failed()) writePending();
    if (gif_ != nullptr) {
        int error = 0;
        int result = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (result == GIF_ERROR) gifFailed(error);
    }
    close();
    if (framesTaken_ == 0) file_->failWith("cannot write the GIF: no frame was shown");
    return !file_->failed();
}

void GifRecording::close() {
    int error = 0;
    if (gif_ != nullptr) EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (trial_ != nullptr) EGifCloseFile(trial_, &error);
    trial_ = nullptr;
    hasPending_ = false;
}
