// The window's keys as the PC's keyboard controller sends them: set-1 scan codes, a make
// code when a key goes down and its break code when it comes up, E0h first for the keys an
// AT keyboard added. Keys the PC keyboard has no code for are left out.
#pragma once

#include <SDL.h>

void sendKey(SDL_Scancode key, bool released);
