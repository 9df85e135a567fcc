// KEYCHECK.EXE: what is waiting in the BIOS keyboard buffer, for the DOSBox test to run
// straight after the intro. It takes every key out of the buffer and writes one line to
// standard output: "keys waiting: none", or each key's scan code and character in hex
// ("keys waiting: 011B 1E61"). It ends with code 0 when the buffer was empty, 1 otherwise.
#include "control/dos/dos.h"
#include "control/machine.h"

namespace {

// Int 16h function 01h: true when a key is waiting.
bool keyWaiting() {
    uint16_t ax = 0x0100;
    uint8_t empty;
    asm volatile("int $0x16\n\t"
                 "setz %[empty]"
                 : "+a"(ax), [empty] "=qm"(empty)
                 :
                 : "cc", "memory");
    return !empty;
}

// Int 16h function 00h: the next key, scan code in the high byte and character in the low.
uint16_t takeKey() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    return ax;
}

} // namespace

void dosMain() {
    const char Digits[] = "0123456789ABCDEF";
    char line[16 + 16 * 5 + 3] = "keys waiting:";
    uint16_t length = 13;
    int keys = 0;
    // The buffer holds 15 keys; a few more turns cover any that arrive meanwhile.
    for (; keys < 16 && keyWaiting(); ++keys) {
        const uint16_t key = takeKey();
        line[length++] = ' ';
        for (int shift = 12; shift >= 0; shift -= 4)
            line[length++] = Digits[(key >> shift) & 0xF];
    }
    if (keys == 0) {
        for (const char* c = " none"; *c != '\0'; ++c)
            line[length++] = *c;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    writeToHandle(1, line, length);
    terminateProgram(keys == 0 ? 0 : 1);
}
