// Output files on POSIX systems (Linux first): unnamed files (O_TMPFILE) or hidden temporary
// names in the target's directory, FIFOs, sockets and devices written without blocking, and
// standard output recognised by its device and inode. Putting a finished file in place is
// output_publish_posix.cpp.
#include "control/recordings/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "control/host/clock.h"
#include "control/host/process.h"

namespace {

// After a stop request, how long a reader may take nothing before its output is abandoned.
constexpr int64_t StalledGrace = 1'000'000'000;
// How often a wait for a reader looks at the stop request. A stop signal ends the wait at
// once where it is delivered to the waiting thread; this bounds it where it is not.
constexpr int WaitMilliseconds = 100;

bool stopRequested() {
    return OutputStopRequested != nullptr && OutputStopRequested();
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name ends at once its symbolic links are followed, whether or not that file
// exists yet (a dangling link names the file it would create). A loop is left to the open
// that follows, which reports it.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) break;
        std::string link(target, static_cast<size_t>(length));
        current = link[0] == '/' ? link : directoryOf(current) + "/" + link;
    }
    return current;
}

// Whether a file of this type keeps the bytes written to it for someone to read: a regular
// file, a pipe or FIFO, a socket. Devices (/dev/null) do not count.
bool keepsBytes(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// Whether a standard stream, open as the program started, is the file, pipe or socket that
// `status` describes.
bool isStandardStream(int fd, const struct stat& status) {
    struct stat stream;
    return !standardStreamWasClosed(static_cast<StandardStream>(fd)) && fstat(fd, &stream) == 0 &&
           keepsBytes(stream.st_mode) && stream.st_dev == status.st_dev &&
           stream.st_ino == status.st_ino;
}

// Whether `path` names standard output: "-", or another name of its file, pipe or socket.
bool namesStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat status;
    return stat(path.c_str(), &status) == 0 && isStandardStream(STDOUT_FILENO, status);
}

void pause(int milliseconds) {
    timespec wait{0, milliseconds * 1'000'000L};
    nanosleep(&wait, nullptr);
}

} // namespace

FileIdentity fileIdentity(const std::string& path) {
    FileIdentity identity;
    struct stat status;
    if (path == "-" ? fstat(STDOUT_FILENO, &status) == 0 : stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        return identity;
    }
    std::string target = followLinks(path);
    char* directory = realpath(directoryOf(target).c_str(), nullptr);
    identity.path = directory != nullptr ? std::string(directory) + "/" + baseOf(target) : target;
    std::free(directory);
    return identity;
}

bool nameTaken(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool OutputFile::allowed(const std::string& path) {
    error_.clear();
    abandoned_ = false;
    // Binary frames would put the terminal into states nobody asked for, as compressors know.
    const char* terminal = "is a terminal; binary frames are not written to one";
    const char* shared = "standard error goes there too, and would mix its messages into the "
                         "frames; send one of them elsewhere";
    if (namesStandardOutput(path)) {
        name_ = "standard output";
        // A closed one fails when it is opened.
        if (standardStreamWasClosed(StandardStream::Output)) return true;
        if (isatty(STDOUT_FILENO)) return failWith(terminal);
        struct stat status;
        if (fstat(STDOUT_FILENO, &status) == 0 && isStandardStream(STDERR_FILENO, status))
            return failWith(shared);
        return true;
    }
    name_ = path;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return true;
    if (S_ISCHR(status.st_mode)) {
        // Opening a device without waiting or taking it as the controlling terminal is the
        // only way to ask it; one that cannot be opened fails when it is opened for the frames.
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool isTerminal = fd >= 0 && isatty(fd);
        if (fd >= 0) close(fd);
        if (isTerminal) return failWith(terminal);
    } else if (!S_ISREG(status.st_mode) && isStandardStream(STDERR_FILENO, status)) {
        // A regular file is replaced, not written into: only a FIFO or socket is shared.
        return failWith(shared);
    }
    return true;
}

bool OutputFile::open(const std::string& path) {
    discard();
    error_.clear();
    completed_ = staged_ = published_ = abandoned_ = false;
    stalledSince_ = -1;
    buffer_.clear();
    if (namesStandardOutput(path)) {
        name_ = "standard output";
        if (standardStreamWasClosed(StandardStream::Output))
            return failWith("cannot write: it was closed");
        struct stat status;
        kind_ = Kind::StandardOutput;
        fd_ = STDOUT_FILENO;
        mayStall_ =
            fstat(fd_, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
        return true;
    }
    name_ = path;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return fail("cannot create");
        }
        if (!S_ISREG(status.st_mode)) {
            const SpecialType type = S_ISFIFO(status.st_mode)   ? SpecialType::Fifo
                                     : S_ISSOCK(status.st_mode) ? SpecialType::Socket
                                                                : SpecialType::Device;
            return openSpecial(path, type);
        }
    }
    std::string target = followLinks(path);
    std::string base = baseOf(target);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return fail("cannot create");
    }
    return create(directoryOf(target), base);
}

// Devices, FIFOs and sockets take the bytes as they come; they are never replaced. The
// descriptor is ours alone and never blocks: a FIFO with no reader yet, a socket with a full
// backlog, a slow device make the writes wait for them where a stop request can end it.
bool OutputFile::openSpecial(const std::string& path, SpecialType type) {
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO || type != SpecialType::Fifo) break;
        if (stopRequested()) return abandon("abandoned: no reader opened it before the stop");
        pause(20);
    }
    if (fd < 0 && type == SpecialType::Socket) {
        // A socket is connected to, not opened.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return fail("cannot open");
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        while (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            int error = errno;
            if (error == EAGAIN && !stopRequested()) {
                pause(20); // the listener's backlog is full
                continue;
            }
            close(fd);
            fd = -1;
            if (error == EAGAIN) return abandon("abandoned: it took no connection before the stop");
            errno = error;
        }
    }
    if (fd < 0) return fail("cannot open");
    fd_ = fd;
    mayStall_ = true;
    kind_ = Kind::Special;
    return true;
}

bool OutputFile::create(const std::string& directory, const std::string& base) {
    base_ = base;
    directory_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) return fail("cannot create");
    long longest = fpathconf(directory_, _PC_NAME_MAX);
    if (base_.size() > static_cast<size_t>(longest > 0 ? longest : NAME_MAX)) {
        errno = ENAMETOOLONG;
        return fail("cannot create");
    }
    int fd = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        kind_ = Kind::Unnamed;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // No unnamed files here: a hidden temporary name, removed if the run fails. Only its
        // owner may read it until it takes the mode it is to have.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary_ = temporaryName();
            fd = openat(directory_, temporary_.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) temporary_.clear();
        kind_ = Kind::Temporary;
    }
    if (fd < 0) {
        int error = errno;
        discard();
        errno = error;
        return fail("cannot create");
    }
    fd_ = fd;
    mayStall_ = false;
    return true;
}

// Writes every byte, or fails. A file that may stall is given only what it takes at once:
// its own descriptor does not block, and standard output, which it shares, gets at most
// PIPE_BUF bytes when poll() says there is room (a pipe then takes them whole).
bool OutputFile::writeOut(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written;
        if (!mayStall_ || kind_ != Kind::StandardOutput) {
            written = ::write(fd_, bytes, count);
        } else {
            pollfd room{static_cast<int>(fd_), POLLOUT, 0};
            int ready = poll(&room, 1, 0);
            if (ready < 0 && errno != EINTR) return fail("cannot write");
            if (ready <= 0) {
                written = -1;
                errno = EAGAIN;
            } else {
                written = ::write(fd_, bytes, std::min<size_t>(count, PIPE_BUF));
            }
        }
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            stalledSince_ = -1;
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!awaitReader()) return false;
        } else {
            if (written == 0) errno = EIO;
            return fail("cannot write");
        }
    }
    return true;
}

// Waits a little for the file to take bytes. Once a stop is requested, a reader that takes
// nothing for StalledGrace is given up on; a slow one that keeps taking bytes is waited for.
bool OutputFile::awaitReader() {
    if (stopRequested()) {
        int64_t now = realNow();
        if (stalledSince_ < 0) stalledSince_ = now;
        if (now - stalledSince_ >= StalledGrace)
            return abandon("abandoned: its reader took nothing for a second after the stop");
    }
    pollfd room{static_cast<int>(fd_), POLLOUT, 0};
    poll(&room, 1, WaitMilliseconds);
    return true;
}

bool OutputFile::complete() {
    if (completed_) return error_.empty();
    if (fd_ < 0) return false;
    completed_ = true;
    if (error_.empty()) flushBuffer();
    if (error_.empty() && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary) && fsync(fd_) != 0)
        fail("cannot write");
    return error_.empty();
}

void OutputFile::closeFile() {
    if (fd_ >= 0 && kind_ != Kind::StandardOutput) close(fd_);
    fd_ = -1;
    buffer_.clear();
}

void OutputFile::discard() {
    closeFile();
    if (!temporary_.empty()) {
        unlinkat(directory_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    backup_.clear();
    if (directory_ >= 0) close(directory_);
    directory_ = -1;
    replaced_ = Replaced::Nothing;
    kind_ = Kind::None;
}
