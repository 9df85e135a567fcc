// The intro as a DOS program.
#include "control/dos/dos.h"
#include "control/intro.h"

void dosMain() {
    runIntro();
}
