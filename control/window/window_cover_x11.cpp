#include "control/window/window_cover.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {
::Window Watched;
}

void watchWindowCover(SDL_Window* window) {
    Watched = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return;
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 attributes.your_event_mask | VisibilityChangeMask);
    Watched = info.info.x11.window;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool windowCoverEvent(const SDL_Event& event, bool& covered) {
    if (event.type != SDL_SYSWMEVENT || Watched == 0 || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != VisibilityNotify || x.xvisibility.window != Watched) return false;
    covered = x.xvisibility.state == VisibilityFullyObscured;
    return true;
}
