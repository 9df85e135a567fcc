#include "control/desktop/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool OutputFile::fail(const std::string& what) {
    return failWith(what + ": " + std::strerror(errno));
}

bool OutputFile::failWith(const std::string& what) {
    if (error_.empty()) error_ = name_ + ": " + what;
    return false;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_.clear();
    completed_ = false;
    standardOutput_ = path == "-";
    if (standardOutput_) {
        name_ = "standard output";
        stream_ = stdout;
        return true;
    }
    name_ = path;
    std::string pattern = path + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return fail("cannot create");
    // mkstemp makes the file private; give it the usual mode for new files.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        close(fd);
        unlink(pattern.c_str());
        return fail("cannot create");
    }
    temporary_ = pattern;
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
    bool ok = error_.empty();
    if (ok && std::fflush(stream_) != 0) ok = fail("cannot write");
    if (standardOutput_) {
        stream_ = nullptr;
        return ok;
    }
    if (ok && fsync(fileno(stream_)) != 0) ok = fail("cannot write");
    if (std::fclose(stream_) != 0 && ok) ok = fail("cannot write");
    stream_ = nullptr;
    if (!ok) discard();
    return ok;
}

bool OutputFile::commit(bool replace) {
    if (!complete()) return false;
    if (standardOutput_) return true;
    bool ok = publish(replace);
    if (!ok) discard();
    temporary_.clear();
    return ok;
}

bool OutputFile::publish(bool replace) {
    if (replace)
        return std::rename(temporary_.c_str(), path_.c_str()) == 0 || fail("cannot rename");
    // A hard link fails, rather than replaces, when the name is taken. Where the file system
    // has no hard links, a rename after a last look is the best there is.
    if (link(temporary_.c_str(), path_.c_str()) == 0) {
        unlink(temporary_.c_str());
        return true;
    }
    if (errno == EEXIST) return fail("cannot rename");
    struct stat existing;
    if (lstat(path_.c_str(), &existing) == 0) {
        errno = EEXIST;
        return fail("cannot rename");
    }
    return std::rename(temporary_.c_str(), path_.c_str()) == 0 || fail("cannot rename");
}

void OutputFile::discard() {
    if (stream_ != nullptr && !standardOutput_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
