#include "effects/backdrop.h"

#include "assets/picture.h"
#include "effects/frame.h"

void composeBackdrop() {
    constexpr uint16_t pictureBytes = PictureWidth * PictureHeight;
    blockCopyIn(BackdropBuffer, 0, BackdropPicture, pictureBytes);

    uint16_t destination = pictureBytes;
    uint16_t source = pictureBytes - ScreenWidth;
    for (int row = 0; row < PictureHeight; ++row) {
        blockCopyIn(BackdropBuffer, destination, BackdropPicture + source, ScreenWidth);
        destination += ScreenWidth;
        source -= ScreenWidth;
    }
}
