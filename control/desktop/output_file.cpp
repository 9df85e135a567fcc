#include "control/desktop/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool OutputFile::fail(const std::string& what) {
    if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(errno);
    return false;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_.clear();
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

bool OutputFile::commit() {
    if (stream_ == nullptr) return false;
    bool ok = error_.empty();
    if (ok && std::fflush(stream_) != 0) ok = fail("cannot write");
    if (ok && fsync(fileno(stream_)) != 0) ok = fail("cannot write");
    if (std::fclose(stream_) != 0 && ok) ok = fail("cannot write");
    stream_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) ok = fail("cannot rename");
    if (!ok) unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
