#include "effects/frame.h"

// Taken from the machine at start-up and given back at shutdown by the intro's control code.
MemoryBlock BackdropBuffer;
MemoryBlock WorkBuffer;
