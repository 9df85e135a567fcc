#include "control/desktop/output_file.h"

#include "control/desktop/one_line.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool StandardOutputClosed;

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

} // namespace

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) StandardOutputClosed = true;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool standardOutputWasClosed() {
    return StandardOutputClosed;
}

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

bool OutputFile::open(const std::string& path) {
    discard();
    error_.clear();
    completed_ = staged_ = published_ = false;
    if (path == "-") {
        name_ = "standard output";
        if (StandardOutputClosed) return failWith("cannot write: it was closed");
        kind_ = Kind::StandardOutput;
        stream_ = stdout;
        return true;
    }
    name_ = path;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return fail("cannot create");
        }
        if (!S_ISREG(status.st_mode)) return openSpecial(path);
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
    completed_ = staged_ = published_ = false;
    name_ = shownName;
    return create(directory, "");
}

// Devices, FIFOs and sockets take the bytes as they come; they are never replaced.
bool OutputFile::openSpecial(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
        // A socket is connected to, not opened.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return fail("cannot open");
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            int error = errno;
            close(fd);
            errno = error;
            fd = -1;
        }
    }
    if (fd < 0) return fail("cannot open");
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        close(fd);
        return fail("cannot open");
    }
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
        // No unnamed files here: a hidden temporary name, removed if the run fails.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary_ = temporaryName();
            fd = openat(directory_, temporary_.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        int error = errno;
        close(fd);
        discard();
        errno = error;
        return fail("cannot create");
    }
    return true;
}

bool OutputFile::write(const void* bytes, size_t count) {
    if (stream_ == nullptr || !error_.empty()) return false;
    if (std::fwrite(bytes, 1, count, stream_) != count) return fail("cannot write");
    return true;
}

bool OutputFile::complete() {
    if (completed_) return error_.empty();
    if (stream_ == nullptr) return false;
    completed_ = true;
    if (error_.empty() && std::fflush(stream_) != 0) fail("cannot write");
    if (error_.empty() && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary) &&
        fsync(fileno(stream_)) != 0)
        fail("cannot write");
    return error_.empty();
}

// Links the unnamed file under `name` in the target's directory; fails if the name is taken.
bool OutputFile::linkTo(const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fileno(stream_));
    if (linkat(AT_FDCWD, self, directory_, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the same by the descriptor itself, which needs more rights.
    return linkat(fileno(stream_), "", directory_, name, AT_EMPTY_PATH) == 0;
}

bool OutputFile::stage(bool replace) {
    if (staged_) return error_.empty();
    staged_ = true;
    bool ok = complete();
    if (kind_ == Kind::None) return false;
    if (ok && !replace && (kind_ == Kind::Unnamed || kind_ == Kind::Temporary))
        return claimOrFail();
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
    closeStream();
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
        closeStream();
        return Claim::Done;
    }
    if (errno == EEXIST && error_.empty()) return Claim::Taken;
    fail("cannot create");
    discard();
    return Claim::Failed;
}

bool OutputFile::publish() {
    if (!error_.empty()) return false;
    if (!temporary_.empty()) {
        if (renameat(directory_, temporary_.c_str(), directory_, base_.c_str()) != 0) {
            fail("cannot rename");
            discard();
            return false;
        }
        temporary_.clear();
    }
    published_ = true;
    return true;
}

void OutputFile::closeStream() {
    if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
    stream_ = nullptr;
}

void OutputFile::discard() {
    closeStream();
    if (!temporary_.empty()) {
        unlinkat(directory_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    if (directory_ >= 0) close(directory_);
    directory_ = -1;
    kind_ = Kind::None;
}
