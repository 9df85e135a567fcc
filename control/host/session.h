// What every front end shares: the options, the files being written, the stop signals, and
// the end of the process. The console is control/host/console.h.
#pragma once

#include <cstdint>

#include "control/host/options.h"

extern Options SessionOptions;

// Opens the output files the options name (a name of "-" is standard output), before any
// front end starts. Returns ExitEscape once they are open. Otherwise one line says why:
// ExitUsage when one of them is a terminal or where standard error goes (nothing is opened),
// ExitOutputFailed when one cannot be opened (none is left behind). A FIFO that no reader
// opens waits for one; a stop signal meanwhile gives the set up, and ExitEscape is returned
// with no output open, for the intro to end at once as the signal asks (sessionStopped()).
uint8_t openSessionOutputs();
// Removes the outputs opened, when no front end could be started.
void closeSessionOutputs();

// Every shown frame goes through here: it is recorded, and after the last frame asked for,
// Escape is put into the keyboard controller; so it is when a file cannot be written. While
// frames go to files a progress bar runs on standard error, if that is a terminal.
void sessionFrameShown(const uint8_t* video, const uint8_t* dac);

// The window's display went away: one line says so, and the intro ends through its usual
// shutdown, with ExitDisplayLost as the exit code where it would have been ExitEscape.
void sessionDisplayLost(const char* why);

// Completes the output files and the console, lets the front end show its end
// (SessionShowEnd), and ends the process. After the intro's own shutdown (Escape, or a stop
// signal) every file is finished and renamed into place; if any cannot be, one line says
// which, none of them is left, and the exit code is ExitOutputFailed. After any other end (no
// coprocessor, no memory, no display) the files are removed. If the console's bytes (the
// credit message) could not all be written, or went to a standard stream that was closed
// when the program started, a successful run ends with ExitConsoleFailed instead. An output
// abandoned because its reader took nothing after a stop signal fails the set (one line, no
// file left) but leaves the exit code to the signal.
[[noreturn]] void sessionTerminate(uint8_t code);

// Front ends call this where they take input: it turns a caught signal into Escape.
void sessionPollStop();
// Whether a stop signal (control/host/signals.h) has been caught.
bool sessionStopped();

// Set by a front end that still shows something once the output files and the console are
// finished (the window's text screen, until a key): called then, before the process ends. A
// stop signal or a lost display meanwhile sets the exit code as it would during the intro.
extern void (*SessionShowEnd)();

// Set by a front end that has something to close before the process ends. The front ends are
// control/host/headless.h, control/window/window.h and control/terminal/terminal.h; each
// attaches itself to the emulated PC with these hooks.
extern void (*SessionCloseFrontEnd)();
