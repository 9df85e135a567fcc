#include "effects/frame.h"

// Taken from the machine at start-up and given back at shutdown by the intro's control code.
BackdropBlock BackdropBuffer;
WorkBlock WorkBuffer;
