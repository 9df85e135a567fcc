// FPUTEST.EXE: what only the DOS build can show, for dos_check to judge on the host. It
// writes to standard output one line with the coprocessor probe's answer and then the 640
// bytes of the sine table that the x87 built.
#include "control/dos/dos.h"
#include "control/machine.h"
#include "effects/sine.h"

void dosMain() {
    const bool present = probeFpu();
    printDosString(present ? "coprocessor: present\r\n$" : "coprocessor: absent\r\n$");
    if (present) {
        buildSineTable();
        writeToHandle(1, SineTable, sizeof SineTable);
    }
    terminateProgram(present ? 0 : 1);
}
