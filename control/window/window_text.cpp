#include "control/window/window_text.h"

#include "control/emulated/pc.h"
#include "control/picture/text_screen.h"
#include "control/window/window_picture.h"
#include "control/window/window_screenshots.h"

namespace {

TextScreen Screen;
uint8_t Pixels[TextScreenSize.width * TextScreenSize.height]; // as last drawn
bool Written;        // bytes written since the screen was cleared
bool Changed = true; // since the last drawing: all of it is drawn again
bool Blinking;       // the cursor's blink has started, at BlinkStart
int64_t BlinkStart;  // retrace 0 of the blink
bool CursorShown;    // in Pixels

constexpr RowSpan AllRows{0, TextScreenSize.height - 1};

} // namespace

void clearWindowText() {
    Screen.clear();
    Written = Blinking = false;
    Changed = true;
}

void writeWindowText(const char* bytes, size_t count) {
    if (count == 0) return;
    Screen.write(bytes, count);
    Written = Changed = true;
}

bool windowTextWritten() {
    return Written;
}

int64_t drawWindowText(int64_t now) {
    if (!Blinking) {
        Blinking = true;
        BlinkStart = now;
    }
    const uint64_t retrace = nextRetrace(now - BlinkStart) - 1;
    const bool cursor = textCursorShown(retrace);
    RowSpan changed;
    if (Changed || cursor != CursorShown) {
        changed = Changed ? AllRows : Screen.cursorLines();
        Screen.render(cursor, Pixels);
        CursorShown = cursor;
        Changed = false;
    }
    showWindowText(Pixels, changed);
    const int64_t flip = retraceTime((retrace / TextCursorFrames + 1) * TextCursorFrames);
    return flip > INT64_MAX - BlinkStart ? INT64_MAX : BlinkStart + flip;
}

void saveWindowText(PictureShape shape) {
    // Bytes written since the last drawing are in it too; the next drawing shows them.
    if (Changed) Screen.render(CursorShown, Pixels);
    uint8_t dac[768];
    textDac(dac);
    shape.source = TextScreenSize;
    takeScreenshot(Pixels, dac, shape);
}
