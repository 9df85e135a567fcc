// The signals the program takes: the stop signals that end the intro through its shutdown,
// and the ones that would end it in the middle of a write. Threads beside the frame loop take
// none of them.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// SIGINT, SIGTERM and SIGHUP end the intro through the same shutdown as Escape; the exit
// code is then 128 + the signal's number. Only the first one caught counts: a signal during
// shutdown changes nothing. On Windows the console's events stand for them, with the codes of
// the signals that mean the same: Ctrl+C 130 (SIGINT), Ctrl+Break 131 (SIGQUIT, the other
// key that stops a program), the console closed 129 (SIGHUP), logging off or shutting down
// 143 (SIGTERM).
void catchStopSignals();
// Whether a stop signal has been caught.
bool stopSignalCaught();
// The exit code the stop signal caught asks for.
uint8_t stopSignalExitCode();
// The exit code of a run ended because its terminal hung up: SIGHUP's.
uint8_t hangUpExitCode();
// How --help lists the stop signals' exit codes: the end of its sentence of exit codes.
extern const char StopExitCodesHelp[];

// A reader that goes away, or a file-size limit, makes a write fail with its error, which is
// reported after the usual shutdown, instead of killing the process.
void ignoreWriteSignals();

// Starts `body` on a thread of its own that never takes a signal: they are for the frame loop.
std::thread threadWithoutSignals(std::function<void()> body);
