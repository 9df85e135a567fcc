// The intro in an SDL window: full screen by default, the 320 x 200 picture enlarged to about
// 4:3 as a VGA monitor shows it (--scaling), centred on black (window_picture.cpp draws it).
// The retrace clock runs on real time; the keyboard arrives as set-1 scan codes. F12 also
// saves the frame on screen as a PNG (window_screenshots.cpp).
#include <SDL.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/host/clock.h"
#include "control/host/console.h"
#include "control/host/one_line.h"
#include "control/host/session.h"
#include "control/window/display_watch.h"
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

// Set-1 make codes; the break code adds 80h. Keys with an E0h prefix have it in bit 8.
constexpr uint16_t Extended = 0x100;

uint16_t setOneCode(SDL_Scancode key) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return letters[key - SDL_SCANCODE_A];
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return 0x02 + (key - SDL_SCANCODE_1);
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return 0x3B + (key - SDL_SCANCODE_F1);
    switch (key) {
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0x1B;
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_LCTRL:
        return 0x1D;
    case SDL_SCANCODE_SEMICOLON:
        return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
        return 0x28;
    case SDL_SCANCODE_GRAVE:
        return 0x29;
    case SDL_SCANCODE_LSHIFT:
        return 0x2A;
    case SDL_SCANCODE_BACKSLASH:
        return 0x2B;
    case SDL_SCANCODE_COMMA:
        return 0x33;
    case SDL_SCANCODE_PERIOD:
        return 0x34;
    case SDL_SCANCODE_SLASH:
        return 0x35;
    case SDL_SCANCODE_RSHIFT:
        return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x37;
    case SDL_SCANCODE_LALT:
        return 0x38;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x46;
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_MINUS:
        return 0x4A;
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
        return 0x4E;
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    case SDL_SCANCODE_F11:
        return 0x57;
    case SDL_SCANCODE_F12:
        return 0x58;
    case SDL_SCANCODE_KP_ENTER:
        return Extended | 0x1C;
    case SDL_SCANCODE_RCTRL:
        return Extended | 0x1D;
    case SDL_SCANCODE_KP_DIVIDE:
        return Extended | 0x35;
    case SDL_SCANCODE_RALT:
        return Extended | 0x38;
    case SDL_SCANCODE_HOME:
        return Extended | 0x47;
    case SDL_SCANCODE_UP:
        return Extended | 0x48;
    case SDL_SCANCODE_PAGEUP:
        return Extended | 0x49;
    case SDL_SCANCODE_LEFT:
        return Extended | 0x4B;
    case SDL_SCANCODE_RIGHT:
        return Extended | 0x4D;
    case SDL_SCANCODE_END:
        return Extended | 0x4F;
    case SDL_SCANCODE_DOWN:
        return Extended | 0x50;
    case SDL_SCANCODE_PAGEDOWN:
        return Extended | 0x51;
    case SDL_SCANCODE_INSERT:
        return Extended | 0x52;
    case SDL_SCANCODE_DELETE:
        return Extended | 0x53;
    default:
        return 0;
    }
}

void sendKey(SDL_Scancode key, bool released) {
    uint16_t code = setOneCode(key);
    if (code == 0) return;
    if (code & Extended) pcKeyboardInput(0xE0);
    pcKeyboardInput(static_cast<uint8_t>((code & 0x7F) | (released ? 0x80 : 0x00)));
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
    // A driver named in SDL_VIDEODRIVER is used as asked. Otherwise a display must be named,
    // and the drivers SDL falls back on that show nothing (offscreen, dummy) do not count.
    // With only an X display, X alone is tried: no other driver's complaints on the console.
    const bool driverAsked = environmentSet("SDL_VIDEODRIVER");
    const bool x11 = environmentSet("DISPLAY");
    const bool wayland = environmentSet("WAYLAND_DISPLAY");
    // (Over an SDL_VIDEODRIVER that is set but empty, which SDL would read as "any driver".)
    if (!driverAsked && !wayland)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    keepWaylandMessages();
    const char* problem = nullptr;
    if (!driverAsked && !x11 && !wayland) {
        problem = "DISPLAY and WAYLAND_DISPLAY are not set";
    } else if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        problem = SDL_GetError();
        if (std::strcmp(problem, "x11 not available") == 0) {
            static char reason[256];
            std::snprintf(reason, sizeof reason, "cannot open X display '%s'",
                          std::getenv("DISPLAY"));
            problem = reason;
        }
    } else if (!driverAsked) {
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
        watchX11Connection(displayConnectionLost);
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
