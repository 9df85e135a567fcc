// The intro in an SDL window: full screen by default, the 320 x 200 picture enlarged to about
// 4:3 as a VGA monitor shows it (--scaling), centred on black (window_picture.cpp draws it).
// The retrace clock runs on real time; the keyboard arrives as set-1 scan codes. F12 also
// saves the frame on screen as a PNG (window_screenshots.cpp).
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
#include "effects/frame.h"

namespace {

SDL_Window* Window;
bool FullScreen;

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

// F12: the frame on screen, saved as a PNG away from the frame loop.
void saveScreenshot() {
    if (Pc.framesShown == 0) return; // nothing on screen yet
    takeScreenshot(pcVideoMemory(), Pc.dac, {SessionOptions.scale, SessionOptions.aspect});
}

void setFullScreen(bool on) {
    FullScreen = on;
    SDL_SetWindowFullscreen(Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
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
            sendKey(key.scancode, !pressed);
            break;
        }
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
}

void pollWindow() {
    sessionPollStop();
    onDisplay(pollEvents);
    reportScreenshots();
}

void closeWindow() {
    if (DisplayGone) return;
    closeWindowPicture();
    if (Window != nullptr) SDL_DestroyWindow(Window);
    Window = nullptr;
}

[[noreturn]] void windowFailed(const char* what) {
    std::string line = std::string("vorn-intro: cannot ") + what + ": " + oneLine(SDL_GetError());
    line += '\n';
    sessionWriteError(line.data(), line.size());
    sessionTerminate(ExitNoDisplay);
}

void openWindow() {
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
    if (Window == nullptr) windowFailed("open a window");
    FullScreen = !SessionOptions.window;
    SDL_ShowCursor(FullScreen ? SDL_DISABLE : SDL_ENABLE);
    if (!openWindowPicture(Window, SessionOptions.scaling)) windowFailed("draw in the window");
}

void windowModeChanged(uint8_t mode) {
    onDisplay([mode] {
        if (mode == 0x13 && Window == nullptr) openWindow();
        if (mode != 0x13) closeWindow();
    });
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

} // namespace

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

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
        std::fprintf(stderr,
                     "vorn-intro: no display to show the intro on (%s); use --headless to run "
                     "without one\n",
                     oneLine(why).c_str());
        return false;
    }
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        watchDisplayConnection(displayConnectionLost);
    SessionCloseFrontEnd = shutDownWindow;
    pcAttachHost({
        .videoModeChanged = windowModeChanged,
        .frameShown = windowFrameShown,
        .now = realNow,
        .sleepUntil = realSleepUntil,
        .pollInput = pollWindow,
        .writeOutput = sessionWriteOutput,
        .writeError = sessionWriteError,
        .terminate = sessionTerminate,
    });
    return true;
}
