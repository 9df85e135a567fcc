// The terminal as the operating system hands it over: a stream of bytes both ways that never
// blocks, the size of its screen, and its modes, taken over while the intro runs. Everything
// else the terminal front end does (its questions, keys, pictures, pace) is built on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A terminal: a file descriptor, or a system's handle.
using TtyHandle = intptr_t;
inline constexpr TtyHandle NoTty = -1;

// Opens the terminal the program was started from, for the program alone and without
// blocking, and takes charge of it: its modes are kept for putTerminalBack() (restore.h),
// which every signal that would end the program calls first; the terminal is put in raw mode
// with what was typed before dropped; and resizes are noted for ttyResized(). NoTty, with
// nothing changed, when the program has no terminal.
TtyHandle openTty();
// After putTerminalBack(): closes the terminal and stops noting resizes.
void closeTty(TtyHandle tty);

// A board's door (door.h) on a socket: the caller's connection, with telnet on it. The socket
// is the board's and is used as it is, never reopened and its flags never changed: each read
// and write does not wait, telnet's commands are taken out of what is read (noting a window
// size the client reports) and every 0xFF written is doubled. It has no modes and sends no
// SIGWINCH; putTerminalBack (restore.h) drops what the caller typed. When the caller hangs up
// (the connection ends or is reset), the program gets SIGHUP, as from a terminal that hangs
// up. closeTty leaves the socket open for the board, and it may still be written.
//
// Whether `socket` can be the door's: empty, or what it is instead of a connected stream
// socket ("is not open", "is a regular file", ...), to follow "descriptor N ".
std::string checkTtySocket(intptr_t socket);
// Takes charge of the socket, which checkTtySocket accepted.
TtyHandle openTtySocket(intptr_t socket);

// Reads at most `size` bytes of what the terminal sent, without waiting: the count, 0 when
// nothing is there, or -1 when the terminal hung up or can no longer be read.
ptrdiff_t ttyRead(TtyHandle tty, void* bytes, size_t size);
// Writes at most `size` bytes without waiting: the count the terminal took, 0 when it takes
// none now, or -1 when it hung up or can no longer be written.
ptrdiff_t ttyWrite(TtyHandle tty, const void* bytes, size_t size);

struct TtyReady {
    bool input = false;  // there is something to read, or the terminal hung up
    bool output = false; // it takes bytes
    bool failed = false; // the wait itself failed
};
// Waits until the terminal has input (when `input`) or takes output (when `output`), or for at
// most `timeout` nanoseconds. A signal may end the wait early, with nothing ready.
TtyReady ttyWait(TtyHandle tty, bool input, bool output, int64_t timeout);

// The screen's size as the system knows it now: cells, and the text area in pixels where it
// is told (0 where not); on a door's socket, the window size the caller's client reported.
// False when the system cannot tell (a socket whose client reported none, a pseudo-terminal
// nobody gave a size): the terminal is then asked (detect.h).
struct TtySize {
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
};
bool ttyScreenSize(TtyHandle tty, TtySize& size);

// Whether the screen was resized since the last call.
bool ttyResized();
