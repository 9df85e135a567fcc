// The intro in an SDL window: full screen by default, the 320 x 200 picture enlarged to about
// 4:3 as a VGA monitor shows it (--scaling), centred on black (window_picture.cpp draws it).
// The retrace clock runs on real time; the keyboard arrives as set-1 scan codes. F12 also
// saves the frame on screen as a PNG (window_screenshots.cpp).
//
// The intro ends as on DOS: its switch to mode 03h turns the window into the text screen
// (window_text.cpp), which shows the console's bytes as they are written, and stays once the
// outputs and the console are finished, until a key, a click or the close button.
#include "control/window/window.h"

#include <SDL.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/host/clock.h"
#include "control/host/console.h"
#include "control/host/one_line.h"
#include "control/host/session.h"
#include "control/window/display_choice.h"
#include "control/window/display_watch.h"
#include "control/window/keys.h"
#include "control/window/wayland_log.h"
#include "control/window/window_picture.h"
#include "control/window/window_screenshots.h"
#include "control/window/window_text.h"
#include "effects/frame.h"

namespace {

SDL_Window* Window;
bool FullScreen;

constexpr uint8_t GraphicsMode = 0x13;
constexpr uint8_t TextMode = 0x03;

// The text screen at the end: wanted unless --no-text-screen, or the close button ended the
// intro (the window then closes at once).
bool TextWanted;
bool ShowingText;   // the window shows the text screen
bool TextDismissed; // by a key, a click or the close button

// The display can go away under any call into SDL. Every call is made through onDisplay,
// which comes back to its caller if the connection breaks on the way; from then on the
// window is forgotten (never destroyed: that would talk to the display again) and the intro
// ends through its usual shutdown.
std::jmp_buf DisplayJump;
bool DisplayGuarded;
bool DisplayGone;

void forgetDisplay() {
    DisplayGone = true;
    Window = nullptr;
    forgetWindowPicture();
}

[[noreturn]] void displayConnectionLost() {
    if (DisplayGuarded) std::longjmp(DisplayJump, 1);
    forgetDisplay();
    sessionDisplayLost("the connection to the X server broke");
    sessionTerminate(ExitDisplayLost);
}

template <typename Calls> void onDisplay(Calls calls) {
    if (DisplayGone) return;
    if (setjmp(DisplayJump) != 0) {
        DisplayGuarded = false;
        forgetDisplay();
        sessionDisplayLost("the connection to the X server broke");
        return;
    }
    DisplayGuarded = true;
    calls();
    DisplayGuarded = false;
}

// F12: the frame or the text screen on screen, saved as a PNG away from the frame loop.
void saveScreenshot() {
    const PictureShape shape{SessionOptions.scale, SessionOptions.aspect};
    if (ShowingText)
        saveWindowText(shape);
    else if (Pc.framesShown != 0) // something on screen yet
        takeScreenshot(pcVideoMemory(), Pc.dac, shape);
}

void setFullScreen(bool on) {
    FullScreen = on;
    SDL_SetWindowFullscreen(Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

// Whether a key pressed on the text screen ends it. Any key does, as DOS's "press any key",
// but not the modifiers and lock keys on their own, nor a key pressed with Alt or the
// system's key (Alt+Enter, the desktop's shortcuts), nor F12, nor the repeats of a key held
// down (the Escape that ended the intro).
bool endsTextScreen(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0 || (key.keysym.mod & (KMOD_ALT | KMOD_GUI)) != 0) return false;
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_F12:
        return false;
    default:
        return true;
    }
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // The close button ends the intro, or the text screen after it, and the window with it.
        TextWanted = false;
        TextDismissed = true;
        pcRequestEscape();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = event.key.keysym;
        bool pressed = event.type == SDL_KEYDOWN;
        if (pressed && key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT) &&
            !event.key.repeat && Window != nullptr)
            setFullScreen(!FullScreen);
        if (pressed && key.scancode == SDL_SCANCODE_F12 && !event.key.repeat) saveScreenshot();
        if (!ShowingText)
            sendKey(key.scancode, !pressed);
        else if (pressed && endsTextScreen(event.key))
            TextDismissed = true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (ShowingText) TextDismissed = true;
        break;
    case SDL_WINDOWEVENT:
    case SDL_SYSWMEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        windowPictureEvent(event);
        break;
    default:
        break;
    }
}

void pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}

void pollWindow() {
    sessionPollStop();
    onDisplay(pollEvents);
    reportScreenshots();
}

void closeWindow() {
    ShowingText = false;
    if (DisplayGone) return;
    closeWindowPicture();
    if (Window != nullptr) SDL_DestroyWindow(Window);
    Window = nullptr;
}

// One line: what could not be done, and SDL's reason.
void reportWindowProblem(const char* what) {
    std::string line = std::string("vorn-intro: cannot ") + what + ": " + oneLine(SDL_GetError());
    line += '\n';
    sessionWriteError(line.data(), line.size());
}

// Opens the window, full screen unless --window; returns what could not be done, or null.
const char* openWindow() {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!SessionOptions.window) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Full screen starts at the display's size, so that it covers the screen even where no
    // window manager acts on the request.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, width = 960, height = 720;
    SDL_DisplayMode desktop;
    if (!SessionOptions.window && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        x = y = 0;
        width = desktop.w;
        height = desktop.h;
    }
    Window = SDL_CreateWindow("VorN QuELtA BBS", x, y, width, height, flags);
    if (Window == nullptr) return "open a window";
    FullScreen = !SessionOptions.window;
    SDL_ShowCursor(FullScreen ? SDL_DISABLE : SDL_ENABLE);
    if (!openWindowPicture(Window, SessionOptions.scaling)) return "draw in the window";
    return nullptr;
}

// Whether the text screen is shown at the end: it is wanted, nothing asks the program to end
// at once, and the intro has put something there (the switch to mode 03h, or console bytes
// on the text screen it started on: no coprocessor).
bool textScreenDue() {
    return TextWanted && !DisplayGone && !sessionStopped() && (ShowingText || windowTextWritten());
}

void drawText() {
    drawWindowText(realNow());
}

// Mode 13h opens the window. Mode 03h, as on a VGA, clears the screen to the text screen,
// which then shows the console's bytes; it closes the window instead when the text screen
// is not wanted or a stop signal is ending the program.
void windowModeChanged(uint8_t mode) {
    onDisplay([mode] {
        ShowingText = false;
        if (mode == GraphicsMode) {
            if (Window != nullptr) return;
            if (const char* failed = openWindow()) {
                reportWindowProblem(failed);
                sessionTerminate(ExitNoDisplay);
            }
            return;
        }
        clearWindowText();
        if (mode != TextMode || !TextWanted || sessionStopped()) {
            closeWindow();
            return;
        }
        ShowingText = Window != nullptr;
        if (ShowingText) drawText();
    });
}

// The console's bytes go to standard output (session), and in mode 03h onto the text screen.
void windowWriteOutput(const char* bytes, size_t count) {
    sessionWriteOutput(bytes, count);
    if (Pc.videoMode != TextMode) return;
    writeWindowText(bytes, count);
    if (ShowingText) onDisplay(drawText);
}

// The frame is recorded, and drawn as the retrace it follows allows.
void windowFrameShown(const uint8_t* video, const uint8_t* dac) {
    sessionFrameShown(video, dac);
    const uint64_t retrace = nextRetrace(realNow() - Pc.clockStart) - 1;
    onDisplay([video, dac, retrace] { showWindowPicture(video, dac, retrace); });
}

void shutDownWindow() {
    onDisplay([] {
        closeWindow();
        SDL_Quit();
    });
    // The window is gone at once; the screenshots asked for before the end are still saved.
    finishScreenshots();
}

// At the intro's end the window stays for the text screen; otherwise it closes at once.
// Started without a console, the text screen is where the credit message is seen, and the
// program's own lines follow it there.
void closeUnlessTextScreen() {
    if (textScreenDue())
        consoleEndOnScreen(writeWindowText);
    else
        shutDownWindow();
}

// The text screen until a key, a click or the close button, a stop signal or the display
// gone: drawn when the cursor turns on or off (every 16 retraces) or the window needs it,
// waiting for events in between, at most 50 ms at a time, so that a stop signal is seen.
void holdTextScreen() {
    if (Window == nullptr) {
        if (const char* failed = openWindow()) {
            reportWindowProblem(failed);
            return;
        }
    }
    ShowingText = true;
    TextDismissed = false;
    constexpr int64_t MostWait = 50, NanosecondsPerMillisecond = 1'000'000;
    while (!TextDismissed && !sessionStopped()) {
        const int64_t now = realNow();
        const int64_t blink = drawWindowText(now);
        reportScreenshots();
        int64_t wait = (blink - now) / NanosecondsPerMillisecond + 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait < MostWait ? wait : MostWait))) {
            handleEvent(event);
            pollEvents();
        }
    }
}

} // namespace

void showTextScreen(const char* bytes, size_t count) {
    writeWindowText(bytes, count);
    if (textScreenDue()) {
        // Once the window has shut down SDL, it is started again for the text screen.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            reportWindowProblem("show the text screen");
        else
            onDisplay(holdTextScreen);
    }
    shutDownWindow();
}

bool startWindow() {
    // A driver named in SDL_VIDEODRIVER is used as asked. Otherwise the system's display is
    // (display_choice.h), and the drivers SDL falls back on that show nothing (offscreen,
    // dummy) do not count.
    const bool driverAsked = environmentSet("SDL_VIDEODRIVER");
    const char* problem = driverAsked ? nullptr : chooseDisplay();
    keepWaylandMessages();
    if (problem == nullptr && SDL_Init(SDL_INIT_VIDEO) != 0) {
        problem = SDL_GetError();
        if (std::strcmp(problem, "x11 not available") == 0) {
            static char reason[256];
            std::snprintf(reason, sizeof reason, "cannot open X display '%s'",
                          std::getenv("DISPLAY"));
            problem = reason;
        }
    } else if (problem == nullptr && !driverAsked) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0) {
            SDL_Quit();
            problem = "no display driver answered";
        }
    }
    if (problem != nullptr) {
        std::string why = problem;
        std::string said = lastWaylandMessage();
        if (!said.empty()) why += "; Wayland said: " + said;
        // (Through the console: started from the desktop, it is shown in a message box.)
        reportError("no display to show the intro on (" + oneLine(why) +
                    "); use --headless to run without one");
        return false;
    }
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        watchDisplayConnection(displayConnectionLost);
    TextWanted = !SessionOptions.noTextScreen;
    SessionCloseFrontEnd = closeUnlessTextScreen;
    SessionShowEnd = [] { showTextScreen(nullptr, 0); };
    pcAttachHost({
        .videoModeChanged = windowModeChanged,
        .frameShown = windowFrameShown,
        .now = realNow,
        .sleepUntil = realSleepUntil,
        .pollInput = pollWindow,
        .writeOutput = windowWriteOutput,
        .writeError = sessionWriteError,
        .terminate = sessionTerminate,
    });
    return true;
}
