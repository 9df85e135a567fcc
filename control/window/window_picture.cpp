#include "control/window/window_picture.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "control/emulated/pc.h"
#include "control/picture/text_screen.h"
#include "control/window/window_cover.h"

namespace {

SDL_Window* Window;
Scaling PictureScaling;

// What the window shows: pixels of `size`, each a palette index; rows `changed` differ from
// the last ones given. The frame, or at the end the text screen.
struct Source {
    SourceSize size;
    const uint8_t* pixels;
    const uint8_t* rgb; // the 256 indices' colours, 8-bit red, green, blue
    RowSpan changed;
};
SourceSize Shown; // the size of what is drawn now

// The software way: the window's own surface.
bool OnSurface;
SDL_Surface* Surface; // the surface drawn last; SDL makes a new one when the window resizes
PictureScaler SurfaceScaler;

// The graphics card's way: SDL's renderer, the frame as a texture and, for sharp scaling, a
// texture the frame is enlarged into by whole factors before it is filtered to its size.
SDL_Renderer* Renderer;
SDL_Texture* FrameTexture;
SDL_Texture* EnlargedTexture;
SDL_PixelFormat* TextureFormat;
PictureScaler FrameConverter; // the source's rows as the texture's pixels, at its own size
std::vector<uint32_t> FramePixels;
Placement RendererPlacement;

FrameChanges Changes;
bool Covered;         // wholly covered by other windows
bool Reshaped = true; // the output's size may have changed
bool Damaged = true;  // all of it must be presented again
int RefreshRate;      // the display's, in Hz; 0 when not known
bool SkipNextPresent; // the last present held the intro up

uint32_t Colours[256];
uint8_t ColoursRgb[768];
uint32_t ColoursFormat;

void mapColours(const uint8_t* rgb, const SDL_PixelFormat* format) {
    if (format->format == ColoursFormat && std::memcmp(rgb, ColoursRgb, sizeof ColoursRgb) == 0)
        return;
    for (int i = 0; i < 256; ++i)
        Colours[i] = SDL_MapRGB(format, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    std::memcpy(ColoursRgb, rgb, sizeof ColoursRgb);
    ColoursFormat = format->format;
}

int displayRefreshRate() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(Window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// Frames are left out evenly where the display refreshes less often than the intro's clock;
// after a present that held the intro up, the next one due is left out too.
bool presentDue(uint64_t retrace) {
    if (!frameDue(retrace, RefreshRate)) return false;
    if (SkipNextPresent) {
        SkipNextPresent = false;
        return false;
    }
    return true;
}

// --- The window's surface ----------------------------------------------------------------

void showOnSurface(const Source& source) {
    SDL_Surface* surface = SDL_GetWindowSurface(Window);
    if (surface == nullptr) return;
    if (Reshaped || surface != Surface) {
        // After setUp the scaler draws every row.
        Reshaped = false;
        Surface = surface;
        SurfaceScaler.setUp(PictureScaling,
                            placePicture(PictureScaling, surface->w, surface->h, source.size));
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        Damaged = true;
    }
    const Placement& place = SurfaceScaler.placement();
    if (source.changed.empty() && !Damaged) return;
    mapColours(source.rgb, surface->format);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) + place.y * surface->pitch +
                      place.x * surface->format->BytesPerPixel;
    RowSpan rows =
        SurfaceScaler.draw(source.pixels, Colours, source.changed, corner, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (Damaged) {
        SDL_UpdateWindowSurface(Window);
        Damaged = false;
    } else if (!rows.empty()) {
        SDL_Rect rect{place.x, place.y + rows.first, place.width, rows.last - rows.first + 1};
        SDL_UpdateWindowSurfaceRects(Window, &rect, 1);
    }
}

// --- SDL's renderer ----------------------------------------------------------------------

// Whether the renderer draws on the processor after all: SDL's software renderer, or OpenGL
// from a software rasteriser.
bool softwareRenderer() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(Renderer, &info) != 0) return false;
    if (std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GlRenderer = 0x1F01;
    const char* name =
        getString != nullptr ? reinterpret_cast<const char*>(getString(GlRenderer)) : nullptr;
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

void destroyTextures() {
    if (EnlargedTexture != nullptr) SDL_DestroyTexture(EnlargedTexture);
    if (FrameTexture != nullptr) SDL_DestroyTexture(FrameTexture);
    EnlargedTexture = FrameTexture = nullptr;
}

// The texture of what is shown, at its own size; every row is converted into it again.
bool createFrameTexture() {
    destroyTextures();
    FrameTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, Shown.width, Shown.height);
    if (FrameTexture == nullptr) return false;
    SDL_SetTextureScaleMode(FrameTexture, SDL_ScaleModeNearest);
    FrameConverter.setUp(Scaling::Integer, {0, 0, Shown.width, Shown.height, 1, 1, Shown});
    FramePixels.assign(static_cast<size_t>(Shown.width) * Shown.height, 0);
    RendererPlacement = {};
    Reshaped = Damaged = true;
    return true;
}

// Sharp scaling enlarges the frame by whole factors into a texture that is then filtered to
// the picture's size; without render targets the frame is filtered directly.
void placeOnRenderer() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(Renderer, &width, &height);
    Placement place = placePicture(PictureScaling, width, height, Shown);
    if (PictureScaling == Scaling::Sharp &&
        (EnlargedTexture == nullptr || place.factorX != RendererPlacement.factorX ||
         place.factorY != RendererPlacement.factorY)) {
        if (EnlargedTexture != nullptr) SDL_DestroyTexture(EnlargedTexture);
        EnlargedTexture = nullptr;
        if (SDL_RenderTargetSupported(Renderer))
            EnlargedTexture =
                SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  Shown.width * place.factorX, Shown.height * place.factorY);
        if (EnlargedTexture != nullptr)
            SDL_SetTextureScaleMode(EnlargedTexture, SDL_ScaleModeLinear);
        SDL_SetTextureScaleMode(FrameTexture, EnlargedTexture != nullptr ? SDL_ScaleModeNearest
                                                                         : SDL_ScaleModeLinear);
    }
    RendererPlacement = place;
}

void showWithRenderer(const Source& source) {
    if (Reshaped) {
        Reshaped = false;
        placeOnRenderer();
        Damaged = true;
    }
    if (source.changed.empty() && !Damaged) return;
    mapColours(source.rgb, TextureFormat);
    const int width = Shown.width;
    RowSpan rows = FrameConverter.draw(source.pixels, Colours, source.changed,
                                       reinterpret_cast<uint8_t*>(FramePixels.data()), width * 4);
    if (!rows.empty()) {
        SDL_Rect rect{0, rows.first, width, rows.last - rows.first + 1};
        SDL_UpdateTexture(FrameTexture, &rect,
                          FramePixels.data() + static_cast<size_t>(rows.first) * width, width * 4);
    }
    const Placement& place = RendererPlacement;
    SDL_Rect picture{place.x, place.y, place.width, place.height};
    SDL_Texture* shown = FrameTexture;
    if (EnlargedTexture != nullptr) {
        SDL_SetRenderTarget(Renderer, EnlargedTexture);
        SDL_RenderCopy(Renderer, FrameTexture, nullptr, nullptr);
        SDL_SetRenderTarget(Renderer, nullptr);
        shown = EnlargedTexture;
    }
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, shown, nullptr, &picture);
    // A present that waits for the display longer than a quarter of a retrace means frames
    // are queued up: the next one due is left out, so that the intro is never held up.
    auto start = std::chrono::steady_clock::now();
    SDL_RenderPresent(Renderer);
    if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(3'500))
        SkipNextPresent = true;
    Damaged = false;
}

} // namespace

bool openWindowPicture(SDL_Window* window, Scaling scaling) {
    Window = window;
    PictureScaling = scaling;
    Covered = false;
    RefreshRate = displayRefreshRate();
    Reshaped = Damaged = true;
    Shown = {};
    Changes.reset();
    ColoursFormat = SDL_PIXELFORMAT_UNKNOWN;
    // A renderer named in SDL_RENDER_DRIVER is used as asked, whatever it is.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool driverAsked = driver != nullptr && *driver != '\0';
    const Uint32 flags = RefreshRate > 0 ? SDL_RENDERER_PRESENTVSYNC : 0;
    Renderer = SDL_CreateRenderer(window, -1, flags);
    if (!driverAsked && (Renderer == nullptr || softwareRenderer()) &&
        SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4) {
        if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
        Renderer = nullptr;
        // The window's own pixels (X shared memory), not a texture in disguise.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface != nullptr && surface->format->BytesPerPixel == 4) {
            OnSurface = true;
            Surface = nullptr; // set up with the first frame
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window);
            watchWindowCover(window);
            return true;
        }
        Renderer = SDL_CreateRenderer(window, -1, flags);
    }
    OnSurface = false;
    if (Renderer == nullptr) return false;
    TextureFormat = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (TextureFormat == nullptr || !createFrameTexture()) {
        closeWindowPicture();
        return false;
    }
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderPresent(Renderer);
    watchWindowCover(window);
    return true;
}

void closeWindowPicture() {
    destroyTextures();
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    forgetWindowPicture();
}

void forgetWindowPicture() {
    if (TextureFormat != nullptr) SDL_FreeFormat(TextureFormat); // memory only
    FrameTexture = EnlargedTexture = nullptr;
    Renderer = nullptr;
    TextureFormat = nullptr;
    OnSurface = false;
    Surface = nullptr;
    Window = nullptr;
}

namespace {

// Whether anything can be drawn and seen now. Nothing is drawn while nothing is seen; all of
// it is presented when it is again.
bool drawable() {
    if (Window == nullptr || (!OnSurface && Renderer == nullptr)) return false;
    if (Covered || (SDL_GetWindowFlags(Window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) {
        Damaged = true;
        return false;
    }
    return true;
}

void show(const Source& source) {
    if (source.size.width != Shown.width || source.size.height != Shown.height) {
        // Another source: placed and converted anew, every row of it.
        Shown = source.size;
        Reshaped = Damaged = true;
        Surface = nullptr;
        if (!OnSurface && !createFrameTexture()) return;
    }
    if (OnSurface)
        showOnSurface(source);
    else
        showWithRenderer(source);
}

} // namespace

void showWindowPicture(const uint8_t* video, const uint8_t* dac, uint64_t retrace) {
    if (!drawable() || !presentDue(retrace)) return;
    uint8_t rgb[768];
    trueColours(dac, rgb);
    show({{}, video, rgb, Changes.take(video, dac)});
}

void showWindowText(const uint8_t* pixels, RowSpan changed) {
    if (!drawable()) return;
    uint8_t rgb[768] = {};
    std::memcpy(rgb, TextColours, sizeof TextColours);
    show({TextScreenSize, pixels, rgb, changed});
}

void windowPictureEvent(const SDL_Event& event) {
    if (Window == nullptr) return;
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        if (Renderer != nullptr) createFrameTexture();
        return;
    }
    if (event.type == SDL_RENDER_TARGETS_RESET) {
        Damaged = true;
        return;
    }
    bool covered = false;
    if (windowCoverEvent(event, covered)) {
        Covered = covered;
        Damaged = true;
        return;
    }
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != SDL_GetWindowID(Window)) return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        Reshaped = true;
        RefreshRate = displayRefreshRate();
        [[fallthrough]];
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        Damaged = true;
        break;
    default:
        break;
    }
}
