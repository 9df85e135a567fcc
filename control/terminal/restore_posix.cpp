#include "control/terminal/restore_posix.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "control/terminal/timing.h"
#include "control/terminal/tty_socket_posix.h"

namespace {

int Fd = -1;
bool Socket; // Fd is a door's socket: no modes, and telnet on it
termios Saved;
// What is written to put the picture away: prepared whenever it changes, written as it is.
char Bytes[PutBackMost];
volatile std::sig_atomic_t Length;
volatile std::sig_atomic_t Owed;
volatile std::sig_atomic_t WaitMs = AnswerTimeout / 1'000'000;
volatile std::sig_atomic_t Question; // a StatusQuestion
volatile std::sig_atomic_t Lost;
volatile std::sig_atomic_t Done;

// Signals whose default action ends the process, besides the three that end the intro
// through its shutdown. Real-time signals are added to them below.
constexpr int Fatal[] = {
    SIGQUIT,   SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// A crash from a stack overflow needs a stack of its own for the handler.
alignas(16) char HandlerStack[64 * 1024];

int64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Waits until `fd` is ready for `events` or the deadline passes; false then.
bool await(short events, int64_t deadline) {
    for (;;) {
        int64_t left = deadline - now();
        if (left <= 0) return false;
        pollfd ready{Fd, events, 0};
        int result = poll(&ready, 1, static_cast<int>((left + 999'999) / 1'000'000));
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
}

bool writeBefore(const char* bytes, size_t length, int64_t deadline) {
    while (length > 0) {
        ssize_t written = Socket ? doorSend(bytes, length) : write(Fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if ((written < 0 && errno == EAGAIN) || (Socket && written == 0)) {
            if (!await(POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads what is there without waiting: the count of data bytes, 0 when none now (a socket's
// telnet commands are read past), -1 at the end or on an error.
ssize_t readSome(char* bytes, size_t size) {
    for (;;) {
        if (!Socket) {
            ssize_t count = read(Fd, bytes, size);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
            return count > 0 ? count : -1;
        }
        size_t data = 0;
        ssize_t count = doorReceive(bytes, size, data);
        if (count <= 0 || data > 0) return count <= 0 ? count : static_cast<ssize_t>(data);
    }
}

// A door's socket: what the caller typed meanwhile is read and dropped, and a telnet command
// cut off is read to its end, so that the board gets none of it.
void dropTyped(int64_t deadline) {
    char bytes[256];
    size_t data = 0;
    for (;;) {
        ssize_t count = doorReceive(bytes, sizeof bytes, data);
        if (count > 0) continue;
        if (count < 0 || !doorInCommand() || !await(POLLIN, deadline)) return;
    }
}

// Reads until `answers` answers (ESC [ numbers `final`: ESC [ 0 n, ESC [ 24 ; 80 R) have come
// in, or the deadline.
void readAnswers(int answers, char final, int64_t deadline) {
    int matched = 0; // of the answer being read: 1 after ESC, 2 after ESC [, 3 after a digit
    while (answers > 0 && await(POLLIN, deadline)) {
        char bytes[256];
        ssize_t count = readSome(bytes, sizeof bytes);
        if (count == 0) continue;
        if (count < 0) return;
        for (ssize_t i = 0; i < count; ++i) {
            const char byte = bytes[i];
            if (byte == '\033') {
                matched = 1;
            } else if (matched == 1 && byte == '[') {
                matched = 2;
            } else if (matched >= 2 && ((byte >= '0' && byte <= '9') || byte == ';')) {
                matched = 3;
            } else if (matched == 3 && byte == final) {
                matched = 0;
                --answers;
            } else {
                matched = 0;
            }
        }
    }
}

void fatalSignal(int signal) {
    putTerminalBack();
    // Then the signal's own default action: it is blocked while this handler runs, so it
    // waits until unblocked here.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal); // not reached
}

// Every fatal signal whose handler is ours, blocked or not.
void fatalSet(sigset_t& set) {
    sigemptyset(&set);
    for (int signal : Fatal)
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
}

} // namespace

void guardTerminal(int fd, const termios& saved) {
    Fd = fd;
    Socket = false;
    Saved = saved;
    Length = 0;
    Owed = 0;
    Lost = 0;
    Done = 0;

    // A stack for the handler, unless one is set already (a sanitizer sets its own).
    stack_t stack{};
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) != 0) {
        stack.ss_sp = HandlerStack;
        stack.ss_size = sizeof HandlerStack;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }

    struct sigaction action = {};
    action.sa_handler = fatalSignal;
    fatalSet(action.sa_mask); // one at a time: the first one ends the program
    action.sa_flags = SA_ONSTACK;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (!sigismember(&action.sa_mask, signal)) continue;
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0) continue;
        // One started ignored stays ignored (the program ignores SIGPIPE and SIGXFSZ
        // itself, to report a failed write); one with a handler keeps it.
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
        sigaction(signal, &action, nullptr);
    }
}

void guardDoorSocket(int fd) {
    guardTerminal(fd, termios{});
    Socket = true;
}

void setPutBack(const char* bytes, size_t length) {
    Length = 0;
    if (length > PutBackMost) length = 0;
    for (size_t i = 0; i < length; ++i)
        Bytes[i] = bytes[i];
    Length = static_cast<std::sig_atomic_t>(length);
}

void setAnswersOwed(int owed, int64_t wait, StatusQuestion question) {
    Owed = owed;
    WaitMs = static_cast<std::sig_atomic_t>(wait / 1'000'000);
    Question = static_cast<std::sig_atomic_t>(question);
}

void setTerminalLost() {
    Lost = 1;
}

void putTerminalBack() {
    if (Fd < 0) return;
    // The usual shutdown is not cut short by a fatal signal: that one waits until the
    // terminal is back, then ends the program as it would have.
    sigset_t fatal, before;
    fatalSet(fatal);
    sigprocmask(SIG_BLOCK, &fatal, &before);
    if (Done) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    Done = 1;
    const int64_t deadline = now() + static_cast<int64_t>(WaitMs) * 1'000'000;
    if (!Lost && Length > 0) {
        // The question once more: once it is answered, every answer asked for before it is in.
        const auto question = static_cast<StatusQuestion>(Question);
        const char* text = questionText(question);
        size_t length = 0;
        while (text[length] != '\0')
            ++length;
        if (writeBefore(Bytes, static_cast<size_t>(Length), deadline) && length > 0 &&
            writeBefore(text, length, deadline))
            readAnswers(Owed + 1, question == StatusQuestion::Cursor ? 'R' : 'n', deadline);
    }
    if (Socket) {
        if (!Lost) dropTyped(deadline);
    } else {
        tcsetattr(Fd, TCSANOW, &Saved);
        tcflush(Fd, TCIFLUSH);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}
