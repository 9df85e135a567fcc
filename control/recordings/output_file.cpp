#include "control/recordings/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "control/host/one_line.h"

bool (*OutputStopRequested)() = nullptr;

namespace {

// Bytes gathered before they are written: giflib hands them over a few at a time.
constexpr size_t BufferSize = 64 * 1024;

} // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : path == other.path;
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

bool OutputFile::openUnnamed(const std::string& directory, const std::string& shownName) {
    discard();
    error_.clear();
    completed_ = staged_ = published_ = abandoned_ = false;
    buffer_.clear();
    name_ = shownName;
    return create(directory, "");
}

// A name of ours in the target's directory: short, whatever the target's length, and hidden
// where a leading dot hides it.
std::string OutputFile::temporaryName() {
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t value = temporarySeed() + counter.fetch_add(1) * 7'919u;
    std::string name = ".vorn-intro-";
    for (int i = 0; i < 8; ++i, value /= 36)
        name += digits[value % 36];
    return name;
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
    if (ok && kind_ == Kind::Unnamed) ok = nameUnnamed();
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
        if (file.temporary_.empty() || !file.targetIsDirectory()) continue;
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
