// A door's socket on POSIX systems (tty_socket_posix.cpp), for tty_posix.cpp and
// restore_posix.cpp. Every call here is safe in a signal handler.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Whether `fd` is the door's socket.
bool isDoorSocket(int fd);
// From now on `fd` is the door's socket.
void takeDoorSocket(int fd);

// Reads what the caller sent, without waiting: the bytes read (telnet's commands included),
// 0 when none are there now, -1 when the caller hung up (SIGHUP is raised, once) or the
// socket failed. `data` is the count of data bytes left at the front of `bytes`.
ssize_t doorReceive(void* bytes, size_t size, size_t& data);
// Writes at most `size` bytes without waiting, 0xFF doubled: how many of them were taken, 0
// when none now, -1 as for doorReceive.
ssize_t doorSend(const void* bytes, size_t size);
// Whether the last bytes received ended within a telnet command.
bool doorInCommand();

// The window size the caller's client reported last, if it did.
bool doorWindowSize(int& columns, int& rows);
// Whether it reported one since the last call.
bool doorResized();
