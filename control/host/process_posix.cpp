#include "control/host/process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool StandardStreamClosed[3];

int descriptor(StandardStream stream) {
    return static_cast<int>(stream);
}

} // namespace

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        StandardStreamClosed[fd] = true;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool standardStreamWasClosed(StandardStream stream) {
    return StandardStreamClosed[descriptor(stream)];
}

bool isTerminal(StandardStream stream) {
    return isatty(descriptor(stream));
}

bool sameTerminal(StandardStream first, StandardStream second) {
    int a = descriptor(first), b = descriptor(second);
    struct stat one, other;
    return isatty(a) && isatty(b) && fstat(a, &one) == 0 && fstat(b, &other) == 0 &&
           one.st_rdev == other.st_rdev;
}

// The arguments are bytes, passed on as they are: file names are bytes here too.
void argumentsInUtf8(int&, char**&) {}

// Started from a desktop, a program here still has its standard streams (the desktop's
// session log, or /dev/null).
bool startedWithoutConsole() {
    return false;
}

void showConsoleBox(const std::string&, const std::string&) {}
