// The process's standard streams as the operating system hands them over: whether each was
// open when the program started, and whether it is a terminal.
#pragma once

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Makes sure the three standard streams are open, opening the null device on any that is not,
// so that no file the program opens ever takes the place of one. Call first thing in main().
void guardStandardStreams();
// Whether the stream was closed when the program started (and the null device stands in).
bool standardStreamWasClosed(StandardStream stream);

// Whether the stream is a terminal.
bool isTerminal(StandardStream stream);
// Whether both streams are the same terminal, where lines written to one show among the other's.
bool sameTerminal(StandardStream first, StandardStream second);
