#include "control/recordings/output_file.h"

#include "control/host/clock.h"
#include "control/host/one_line.h"
#include "control/host/process.h"

#include <algorithm>
#include <atomic>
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

bool (*OutputStopRequested)() = nullptr;

namespace {

// The mode bits a new file is not given, read once before main() starts any thread.
const mode_t CreationMask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// Bytes gathered before they are written: giflib hands them over a few at a time.
constexpr size_t BufferSize = 64 * 1024;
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

// A name of ours in the target's directory: short, whatever the target's length, and hidden.
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long value = static_cast<unsigned long long>(getpid()) * 1'000'003u +
                               counter.fetch_add(1) * 7'919u + static_cast<unsigned>(random());
    std::string name = ".vorn-intro-";
    for (int i = 0; i < 8; ++i, value /= 36)
        name += digits[value % 36];
    return name;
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

bool FileIdentity::operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : path == other.path;
}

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

bool OutputFile::fail(const std::string& what) {
    return failWith(what + ": " + std::strerror(errno));
}

bool OutputFile::failWith(const std::string& what) {
    if (!error_.empty()) return false;
    error_ = oneLine(name_) + ": " + what;
    return false;
}

bool OutputFile::abandon(const std::string& what) {
    if (error_.empty()) abandoned_ = true;
    return failWith(what);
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
        if (!S_ISREG(status.st_mode)) return openSpecial(path, status.st_mode & S_IFMT);
    }
    std::string target = followLinks(path);
    std::string base = baseOf(target);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return fail("cannot create");
    }
    return create(directoryOf(target), base);
}

bool OutputFile::openUnnamed(const std::string& directory, const std::string& shownName) {
    discard();
    error_.clear();
    completed_ = staged_ = published_ = abandoned_ = false;
    buffer_.clear();
    name_ = shownName;
    return create(directory, "");
}

// Devices, FIFOs and sockets take the bytes as they come; they are never replaced. The
// descriptor is ours alone and never blocks: a FIFO with no reader yet, a socket with a full
// backlog, a slow device make the writes wait for them where a stop request can end it.
bool OutputFile::openSpecial(const std::string& path, mode_t type) {
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO || type != S_IFIFO) break;
        if (stopRequested()) return abandon("abandoned: no reader opened it before the stop");
        pause(20);
    }
    if (fd < 0 && type == S_IFSOCK) {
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

bool OutputFile::write(const void* bytes, size_t count) {
    if (fd_ < 0 || !error_.empty()) return false;
    const auto* from = static_cast<const uint8_t*>(bytes);
    if (buffer_.size() + count > BufferSize) {
        if (!flushBuffer()) return false;
        // A large piece, such as a frame, goes out as it is.
        if (count >= BufferSize) return writeOut(from, count);
    }
    buffer_.insert(buffer_.end(), from, from + count);
    return true;
}

bool OutputFile::flushBuffer() {
    bool ok = writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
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
            pollfd room{fd_, POLLOUT, 0};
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
    pollfd room{fd_, POLLOUT, 0};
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

// The file takes the mode of the regular file it replaces, and its owner and group where that
// is allowed (only root may give a file away; others may give it one of their own groups), as
// editors keep them. A new file has the usual mode: 0666 less the umask.
void OutputFile::takeAttributes(const std::string& replaced) {
    struct stat old, own;
    if (!replaced.empty() &&
        fstatat(directory_, replaced.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && fstat(fd_, &own) == 0) {
        if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
            fchown(fd_, old.st_uid, old.st_gid) != 0 && fchown(fd_, -1, old.st_gid) != 0) {
        }
        // After the owner: a change of owner clears the set-user-ID bit.
        if (fchmod(fd_, old.st_mode & 07777) != 0) {
        }
    } else if (kind_ == Kind::Temporary && fchmod(fd_, 0666 & ~CreationMask) != 0) {
    }
}

// Links the unnamed file under `name` in the target's directory; fails if the name is taken.
bool OutputFile::linkTo(const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, self, directory_, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the same by the descriptor itself, which needs more rights.
    return linkat(fd_, "", directory_, name, AT_EMPTY_PATH) == 0;
}

bool OutputFile::stage(bool replace) {
    if (staged_) return error_.empty();
    staged_ = true;
    bool ok = complete();
    if (kind_ == Kind::None) return false;
    if (ok && !replace && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary))
        return claimOrFail();
    if (ok && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary)) takeAttributes(base_);
    // An unnamed file gets a temporary name beside its target, for publish() to rename;
    // a temporary one has its name already.
    if (ok && kind_ == Kind::Unnamed) {
        ok = false;
        for (int attempt = 0; !ok && attempt < 100; ++attempt) {
            std::string name = temporaryName();
            ok = linkTo(name.c_str());
            if (ok) temporary_ = name;
            if (!ok && errno != EEXIST) break;
        }
        if (!ok) fail("cannot create");
    }
    closeFile();
    if (!ok) discard();
    return ok;
}

bool OutputFile::claimOrFail() {
    switch (claim(base_)) {
    case Claim::Done:
        return true;
    case Claim::Taken:
        errno = EEXIST;
        fail("cannot create");
        discard();
        return false;
    case Claim::Failed:
        break;
    }
    return false;
}

OutputFile::Claim OutputFile::claim(const std::string& name) {
    if (published_) return Claim::Failed;
    if (base_.empty()) name_ = name;
    bool ok = complete() && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary);
    if (ok) takeAttributes("");
    if (ok && kind_ == Kind::Unnamed) {
        ok = linkTo(name.c_str());
    } else if (ok) {
        // A hard link fails, rather than replaces, when the name is taken; where the file
        // system has no hard links, a rename that refuses to replace does the same.
        ok = linkat(directory_, temporary_.c_str(), directory_, name.c_str(), 0) == 0;
        if (!ok && errno != EEXIST)
            ok = renameat2(directory_, temporary_.c_str(), directory_, name.c_str(),
                           RENAME_NOREPLACE) == 0;
        else if (ok)
            unlinkat(directory_, temporary_.c_str(), 0);
        if (ok) temporary_.clear();
    }
    if (ok) {
        name_ = name;
        staged_ = published_ = true;
        closeFile();
        return Claim::Done;
    }
    if (errno == EEXIST && error_.empty()) return Claim::Taken;
    fail("cannot create");
    discard();
    return Claim::Failed;
}

bool OutputFile::publish() {
    OutputFile* self = this;
    return publishAll(&self, 1);
}

bool OutputFile::publishAll(OutputFile* const* files, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (files[i]->failed()) return false;
    // A directory where a file is to go would stop the renames part way: it stops them
    // before the first.
    for (size_t i = 0; i < count; ++i) {
        OutputFile& file = *files[i];
        struct stat status;
        if (file.temporary_.empty() ||
            fstatat(file.directory_, file.base_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode))
            continue;
        errno = EISDIR;
        file.fail("cannot replace");
        for (size_t j = 0; j < count; ++j)
            files[j]->discard();
        return false;
    }
    size_t done = 0;
    while (done < count && files[done]->replaceTarget())
        ++done;
    if (done < count) {
        // What else can stop a rename (an immutable file, another user's file in a sticky
        // directory) is found only by trying: the files replaced so far are put back.
        for (size_t i = done; i-- > 0;)
            files[i]->putBack();
        for (size_t i = 0; i < count; ++i)
            files[i]->discard();
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        files[i]->dropReplaced();
    return true;
}

// Renames the staged file over its target, keeping what it replaces until the whole set is in
// place: exchanged with the temporary name where the file system can exchange two names,
// under a second name of its own where it cannot.
bool OutputFile::replaceTarget() {
    replaced_ = Replaced::Nothing;
    if (temporary_.empty()) {
        published_ = true; // written in place, or named already
        return true;
    }
    const char* from = temporary_.c_str();
    const char* to = base_.c_str();
    struct stat status;
    if (fstatat(directory_, to, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        int result = renameat2(directory_, from, directory_, to, RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) result = renameat(directory_, from, directory_, to);
        if (result == 0) {
            temporary_.clear();
            replaced_ = Replaced::Created;
            published_ = true;
            return true;
        }
        if (errno != EEXIST) return fail("cannot rename");
        // Something took the name meanwhile: it is replaced as a file that was there.
    }
    if (renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) == 0) {
        replaced_ = Replaced::Exchanged; // temporary_ now names the replaced file
        published_ = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail("cannot rename");
    backup_.clear();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName();
        if (linkat(directory_, to, directory_, name.c_str(), 0) == 0) {
            backup_ = name;
            break;
        }
        if (errno != EEXIST) break;
    }
    if (renameat(directory_, from, directory_, to) != 0) {
        int error = errno;
        if (!backup_.empty()) unlinkat(directory_, backup_.c_str(), 0);
        backup_.clear();
        errno = error;
        return fail("cannot rename");
    }
    temporary_.clear();
    replaced_ = backup_.empty() ? Replaced::Overwritten : Replaced::BackedUp;
    published_ = true;
    return true;
}

// Undoes replaceTarget(): the replaced file under its name again, or the name free again.
void OutputFile::putBack() {
    const char* to = base_.c_str();
    switch (replaced_) {
    case Replaced::Created:
        unlinkat(directory_, to, 0);
        break;
    case Replaced::Exchanged:
        // Should the way back fail, the replaced file keeps the temporary name: it is not
        // removed with the new one.
        if (renameat2(directory_, temporary_.c_str(), directory_, to, RENAME_EXCHANGE) != 0)
            temporary_.clear();
        break;
    case Replaced::BackedUp:
        // Should this fail, the replaced file keeps its second name.
        renameat(directory_, backup_.c_str(), directory_, to);
        backup_.clear();
        break;
    case Replaced::Nothing:
    case Replaced::Overwritten:
        break;
    }
    replaced_ = Replaced::Nothing;
    published_ = false;
}

// The whole set is in place: the files it replaced go.
void OutputFile::dropReplaced() {
    if (replaced_ == Replaced::Exchanged) unlinkat(directory_, temporary_.c_str(), 0);
    if (replaced_ == Replaced::BackedUp) unlinkat(directory_, backup_.c_str(), 0);
    if (replaced_ == Replaced::Exchanged) temporary_.clear();
    backup_.clear();
    replaced_ = Replaced::Nothing;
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
