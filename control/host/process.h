// The process's standard streams as the operating system hands them over: whether each was
// open when the program started, and whether it is a terminal; and the program's arguments.
#pragma once

#include <string>

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Makes sure the three standard streams are open, opening the null device on any that is not,
// so that no file the program opens ever takes the place of one, and that they carry bytes
// as they are (no line ends added). Call first thing in main().
void guardStandardStreams();
// Whether the stream was closed when the program started (and the null device stands in).
bool standardStreamWasClosed(StandardStream stream);

// Whether the stream is a terminal.
bool isTerminal(StandardStream stream);
// Whether both streams are the same terminal, where lines written to one show among the other's.
bool sameTerminal(StandardStream first, StandardStream second);

// The program's arguments in UTF-8, whatever the system hands over, so that any file name
// reaches the options as it is: where the system passes them in another encoding, argc and
// argv are replaced by the command line read again. Call after guardStandardStreams().
void argumentsInUtf8(int& argc, char**& argv);

// Whether the program was started with no console and no standard stream at all: on Windows,
// from the desktop (a double-click). Nobody reads what it prints then.
bool startedWithoutConsole();
// Shows the intro's console bytes (code page 437) and lines of the program's own (UTF-8) in a
// box on the screen, and waits until it is closed: where startedWithoutConsole(), the credit
// message is shown so. Nothing happens on systems without such a box.
void showConsoleBox(const std::string& console, const std::string& lines);
