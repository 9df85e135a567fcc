// The intro's picture in the SDL window, and the text screen after it: how it is drawn, which
// of its rows are drawn again, and which frames reach the display.
//
// Where SDL's renderer runs on the graphics card, the frame is a texture of which only the
// changed rows are updated, and the card scales it. Where the renderer would be software (SDL's
// own, or a software rasteriser such as llvmpipe), the changed rows are scaled on the
// processor straight into the window's own surface, and only their rectangle is presented
// (on X through shared memory): that costs a fraction of drawing every frame whole.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "control/picture/picture.h"

// Starts drawing in `window`; false when neither way can draw in it (SDL_GetError says why).
bool openWindowPicture(SDL_Window* window, Scaling scaling);
void closeWindowPicture();
// The display is gone: forgets the window and what drew in it without a word to the display.
void forgetWindowPicture();

// A frame reached video memory at retrace number `retrace` of the intro's clock. It is drawn
// unless the window is minimised or hidden; where the display's refresh rate is known and
// below the intro's 70.086 Hz, frames are left out evenly so that each refresh shows the
// newest one and presenting never holds up the intro.
void showWindowPicture(const uint8_t* video, const uint8_t* dac, uint64_t retrace);

// The text screen of mode 03h in place of the frame, scaled the same way: TextScreenSize
// pixels, each an index into TextColours, of which rows `changed` differ from the last call's
// (after the frame, all of them are drawn). Drawn at once unless the window is minimised,
// hidden or covered.
void showWindowText(const uint8_t* pixels, RowSpan changed);

// Window and render events: exposed, resized, shown, hidden, textures lost.
void windowPictureEvent(const SDL_Event& event);
