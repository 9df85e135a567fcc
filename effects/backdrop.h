#pragma once

// Writes the picture into rows 0-99 of BackdropBuffer and its upside-down mirror image into
// rows 100-199.
void composeBackdrop();
