// A door's socket on POSIX systems: the descriptor the board passed on, read and written with
// MSG_DONTWAIT rather than O_NONBLOCK, whose flags the board shares; telnet's commands taken
// out on the way in and 0xFF doubled on the way out.
#include "control/terminal/tty_socket_posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>

#include "control/terminal/telnet.h"
#include "control/terminal/tty.h"

namespace {

int Socket = -1;
TelnetInput Telnet;
bool OweIac; // the second byte of a doubled 0xFF is still to be sent
volatile std::sig_atomic_t HungUp;

// The caller's end has gone: the program ends as for a terminal's hang-up.
void hangUp() {
    if (HungUp) return;
    HungUp = 1;
    raise(SIGHUP);
}

bool hangUpError(int error) {
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT;
}

// Sends without waiting: the count, 0 when the socket takes nothing now, -1 when it failed.
ssize_t sendSome(const void* bytes, size_t size) {
    for (;;) {
        ssize_t count = send(Socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count >= 0) return count;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (hangUpError(errno)) hangUp();
        return -1;
    }
}

const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device or terminal";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    return "no socket";
}

} // namespace

std::string checkTtySocket(intptr_t socket) {
    if (socket < 0 || socket > INT32_MAX) return "is no descriptor";
    const int fd = static_cast<int>(socket);
    struct stat status {};
    if (fstat(fd, &status) != 0) return "is not open";
    // A file or a device is never written to: only the caller's connection is.
    if (!S_ISSOCK(status.st_mode)) return std::string("is ") + kindOf(status.st_mode);
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return "is a socket, but no stream of bytes";
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return "is a socket, but connected to no caller";
    return {};
}

bool isDoorSocket(int fd) {
    return fd >= 0 && fd == Socket;
}

void takeDoorSocket(int fd) {
    Socket = fd;
    Telnet = {};
    OweIac = false;
    HungUp = 0;
}

ssize_t doorReceive(void* bytes, size_t size, size_t& data) {
    data = 0;
    for (;;) {
        ssize_t count = recv(Socket, bytes, size, MSG_DONTWAIT);
        if (count > 0) {
            data = Telnet.filter(static_cast<uint8_t*>(bytes), static_cast<size_t>(count));
            return count;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (count == 0 || hangUpError(errno)) hangUp();
        return -1;
    }
}

ssize_t doorSend(const void* bytes, size_t size) {
    if (OweIac) {
        ssize_t count = sendSome(&TelnetIac, 1);
        if (count <= 0) return count;
        OweIac = false;
    }
    if (size == 0) return 0;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const void* iac = std::memchr(data, TelnetIac, size);
    const size_t plain =
        iac == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(iac) - data);
    if (plain > 0) return sendSome(data, plain);
    // 0xFF as IAC IAC. If only the first goes, the second goes first next time.
    static const uint8_t doubled[2] = {TelnetIac, TelnetIac};
    ssize_t count = sendSome(doubled, 2);
    if (count <= 0) return count;
    OweIac = count == 1;
    return 1;
}

bool doorInCommand() {
    return Telnet.inCommand();
}

bool doorWindowSize(int& columns, int& rows) {
    if (Telnet.columns() <= 0 || Telnet.rows() <= 0) return false;
    columns = Telnet.columns();
    rows = Telnet.rows();
    return true;
}

bool doorResized() {
    return Telnet.takeResized();
}
