// F12 in the window: the frame on screen (or the text screen at the end) saved as a PNG in the
// current directory, away from the frame loop. Encoding a large picture takes a while (about
// 0.4 s at --scale 10 --aspect), so a thread of its own saves them, one after another, from
// copies of the pictures; the intro, and Escape, never wait for it.
#pragma once

#include <cstdint>

#include "control/picture/picture.h"

// The most screenshots waiting to be saved, the one being saved included. A press of F12
// beyond them is refused with a line on standard error.
inline constexpr int MaxPendingScreenshots = 4;

// Copies the frame (or the text screen: a source of shape.source's size) and its palette, to
// be saved under the first free name of vorn-intro-001.png, vorn-intro-002.png, ...; returns
// at once.
void takeScreenshot(const uint8_t* frame, const uint8_t* dac, PictureShape shape);

// Writes what the saver has to say on standard error (the names saved, or why one could
// not be): one line for each screenshot. The frame loop calls it.
void reportScreenshots();

// Saves the screenshots still waiting and reports them; after the window has closed, when
// the intro ends.
void finishScreenshots();
