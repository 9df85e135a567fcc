// The intro as a door of board software (--door32 FILE). The board's DOOR32.SYS names the
// caller's connection and what the caller's terminal takes; the terminal front end runs on
// that connection as on a terminal. A telnet door (comm type 2) has the caller's socket: it
// is asked its screen's size, as a socket has none, and the credit message goes to the caller
// too. A local door (comm type 0) runs on the terminal the program was started from, as
// --terminal does.
#pragma once

#include <cstddef>
#include <string>

#include "control/terminal/door32.h"

// Reads and checks the drop file, and the socket it names, before anything is started: empty,
// or one line saying what is wrong with them.
std::string prepareDoor(const std::string& dropFile);

// Starts the terminal front end on the door's connection (startTerminalOn, terminal.h): the
// caller's socket for a telnet door, otherwise the terminal the program was started from, with
// what the drop file says the caller's terminal takes. A caller whose terminal takes plain text
// only is sent nothing. Returns false after one line when it cannot be shown the intro.
bool startDoor();

// A telnet door: the console's bytes (the credit message) go to the caller, after the picture
// has been put away. False for any other front end: they go to standard output.
bool doorWriteConsole(const char* bytes, size_t count);
// At the very end: a line the console left open on the caller's screen is ended, so that the
// board's next line starts on a fresh one.
void finishDoorConsole();
