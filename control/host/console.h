// The intro's console and the program's own lines: the credit message goes to standard
// output, or to standard error when frames go to standard output; messages go to standard
// error, each on a line of its own even when the console left one open on the same screen;
// and while frames are recorded a progress bar may run on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The intro's console bytes, and what it writes to standard error.
void sessionWriteOutput(const char* bytes, size_t count);
void sessionWriteError(const char* bytes, size_t count);

// From now on the console's bytes go to standard error: frames go to standard output.
void consoleToStandardError();

// One line on standard error, "vorn-intro: " and `message`, starting on a fresh line.
void reportError(const std::string& message);

// Frames are recorded into files: from now on a progress bar of `total` frames (a count
// alone when it is 0) runs on standard error, if that is a terminal and the run is to last
// longer than a second. showProgress draws `shown` frames, redrawing only when what it shows
// changes; anything written to the console or standard error clears it first.
void startProgress(uint64_t total);
void showProgress(uint64_t shown);
void clearProgress();

// A front end that shows the console's bytes on its own screen at the end (the window's text
// screen) calls this before finishConsole(): where the program was started without a console
// (startedWithoutConsole() in process.h), no message box is shown then, and the program's own
// lines, those kept so far and any written later, go to `show` instead, with CR LF line ends
// as the console's are.
void consoleEndOnScreen(void (*show)(const char* bytes, size_t count));

// The console's end: a line left open on a terminal is ended, and everything is flushed. A
// run that would end with `code` ExitEscape ends with ExitConsoleFailed instead, after one
// line, if the console's bytes could not all be written or went to a standard stream that was
// closed when the program started. Started without a console, the bytes are shown in a message
// box instead, with the lines meant for standard error, unless a front end shows them on its
// screen (consoleEndOnScreen). Returns the exit code.
uint8_t finishConsole(uint8_t code);
