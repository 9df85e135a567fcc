#include "control/window/wayland_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex Lock;
char LastMessage[256];

void keepMessage(const char* format, va_list arguments) {
    char message[sizeof LastMessage];
    std::vsnprintf(message, sizeof message, format, arguments);
    const char* text = message;
    if (std::strncmp(text, "error: ", 7) == 0) text += 7;
    std::lock_guard<std::mutex> held(Lock);
    std::snprintf(LastMessage, sizeof LastMessage, "%s", text);
    size_t length = std::strlen(LastMessage);
    while (length > 0 && (LastMessage[length - 1] == '\n' || LastMessage[length - 1] == '.'))
        LastMessage[--length] = '\0';
}

} // namespace

void keepWaylandMessages() {
    // The library SDL uses, whether SDL links it or loads it later: one copy in the process,
    // so the handler set here is the one it calls. It stays loaded.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return;
    using Handler = void (*)(const char*, va_list);
    auto setHandler =
        reinterpret_cast<void (*)(Handler)>(dlsym(library, "wl_log_set_handler_client"));
    if (setHandler != nullptr) setHandler(keepMessage);
}

std::string lastWaylandMessage() {
    std::lock_guard<std::mutex> held(Lock);
    return LastMessage;
}
