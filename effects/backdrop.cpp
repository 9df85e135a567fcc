#include "effects/backdrop.h"

#include "assets/picture.h"
#include "effects/frame.h"

void composeBackdrop() {
    constexpr uint16_t pictureBytes = PictureWidth * PictureHeight;
    __builtin_memcpy(BackdropBuffer.bytes, BackdropPicture, pictureBytes);

    uint16_t destination = pictureBytes;
    uint16_t source = pictureBytes - ScreenWidth;
    for (int row = 0; row < PictureHeight; ++row) {
        __builtin_memcpy(&blockByte(BackdropBuffer, destination), BackdropPicture + source,
                         ScreenWidth);
        destination += ScreenWidth;
        source -= ScreenWidth;
    }
}
