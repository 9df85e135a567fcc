// The terminal on POSIX systems: a descriptor of its own, non-blocking, termios for its modes,
// TIOCGWINSZ for its size and SIGWINCH for its resizes. A door's socket is read and written by
// tty_socket_posix.cpp instead.
#include "control/terminal/tty.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "control/terminal/restore_posix.h"
#include "control/terminal/tty_socket_posix.h"

namespace {

termios SavedModes; // put back on the way out
volatile std::sig_atomic_t Resized;
struct sigaction SavedResize;
bool Resizes; // SIGWINCH is ours

void resized(int) {
    Resized = 1;
}

int descriptor(TtyHandle tty) {
    return static_cast<int>(tty);
}

int openTerminal() {
    // The controlling terminal, opened anew so that non-blocking mode stays ours; failing
    // that, the terminal on standard input or output.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    for (int standard : {STDIN_FILENO, STDOUT_FILENO}) {
        if (fd >= 0) break;
        if (isatty(standard) && ttyname(standard) != nullptr)
            fd = open(ttyname(standard), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd >= 0 && !isatty(fd)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

TtyHandle openTty() {
    int tty = openTerminal();
    if (tty < 0 || tcgetattr(tty, &SavedModes) != 0) {
        if (tty >= 0) close(tty);
        return NoTty;
    }
    // From here on, any signal that ends the program puts the terminal back first.
    guardTerminal(tty, SavedModes);
    // Raw: no echo, bytes as they come, nothing translated on the way in. Ctrl+C still raises
    // SIGINT (without flushing what is on its way to the screen); Ctrl+Z and Ctrl+\ are plain
    // keys. On the way out a line end still returns the carriage, so that any line printed
    // meanwhile starts at the left; the program's own bytes hold no line end.
    termios raw = SavedModes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag = OPOST | ONLCR;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(tty, TCSANOW, &raw);
    tcflush(tty, TCIFLUSH); // keys typed before the program started

    // A resize while the terminal is asked is seen too: the first frame is laid out for the
    // size then.
    struct sigaction action = {};
    action.sa_handler = resized;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &SavedResize);
    Resizes = true;
    return tty;
}

TtyHandle openTtySocket(intptr_t socket) {
    const int fd = static_cast<int>(socket);
    takeDoorSocket(fd);
    // From here on, any signal that would end the program puts the caller's screen back.
    guardDoorSocket(fd);
    return fd;
}

void closeTty(TtyHandle tty) {
    // A door's socket is the board's: it stays open, and the credit message still goes there.
    if (isDoorSocket(descriptor(tty))) return;
    close(descriptor(tty));
    if (Resizes) sigaction(SIGWINCH, &SavedResize, nullptr);
    Resizes = false;
}

ptrdiff_t ttyRead(TtyHandle tty, void* bytes, size_t size) {
    if (isDoorSocket(descriptor(tty))) {
        // Bytes that were telnet commands only are read past, up to the data after them.
        for (;;) {
            size_t data = 0;
            ssize_t count = doorReceive(bytes, size, data);
            if (count <= 0 || data > 0) return count <= 0 ? count : static_cast<ptrdiff_t>(data);
        }
    }
    for (;;) {
        ssize_t count = read(descriptor(tty), bytes, size);
        if (count > 0) return count;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return 0;
        return -1; // end of file or EIO: the terminal hung up
    }
}

ptrdiff_t ttyWrite(TtyHandle tty, const void* bytes, size_t size) {
    if (isDoorSocket(descriptor(tty))) return doorSend(bytes, size);
    for (;;) {
        ssize_t count = write(descriptor(tty), bytes, size);
        if (count > 0) return count;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return 0;
        return -1;
    }
}

TtyReady ttyWait(TtyHandle tty, bool input, bool output, int64_t timeout) {
    pollfd ready{descriptor(tty), static_cast<short>((input ? POLLIN : 0) | (output ? POLLOUT : 0)),
                 0};
    if (timeout < 0) timeout = 0;
    timespec wait{static_cast<time_t>(timeout / 1'000'000'000),
                  static_cast<long>(timeout % 1'000'000'000)};
    TtyReady result;
    int count = ppoll(&ready, 1, &wait, nullptr);
    if (count < 0 && errno != EINTR) result.failed = true;
    if (count <= 0) return result;
    result.input = (ready.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    result.output = (ready.revents & POLLOUT) != 0;
    return result;
}

bool ttyScreenSize(TtyHandle tty, TtySize& size) {
    winsize kernel{};
    size = {};
    if (isDoorSocket(descriptor(tty))) return doorWindowSize(size.columns, size.rows);
    // A pseudo-terminal whose size nobody set (telnet without NAWS) says 0 x 0.
    if (ioctl(descriptor(tty), TIOCGWINSZ, &kernel) != 0 || kernel.ws_col == 0 ||
        kernel.ws_row == 0)
        return false;
    size.columns = kernel.ws_col;
    size.rows = kernel.ws_row;
    size.width = kernel.ws_xpixel;
    size.height = kernel.ws_ypixel;
    return true;
}

bool ttyResized() {
    const bool reported = doorResized(); // a window size in the door's telnet
    if (!Resized) return reported;
    Resized = 0;
    return true;
}
