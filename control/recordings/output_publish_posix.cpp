// Putting a finished output file in place on POSIX systems: its mode, owner and group, its
// name by a hard link or a rename that refuses to replace, and the renames over the targets
// that can be undone until the whole set is in place (renameat2's RENAME_EXCHANGE, or a
// second name for the file replaced).
#include "control/recordings/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode bits a new file is not given, read once before main() starts any thread.
const mode_t CreationMask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

} // namespace

uint64_t OutputFile::temporarySeed() {
    return static_cast<uint64_t>(getpid()) * 1'000'003u + static_cast<unsigned>(random());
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
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", static_cast<int>(fd_));
    if (linkat(AT_FDCWD, self, directory_, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the same by the descriptor itself, which needs more rights.
    return linkat(fd_, "", directory_, name, AT_EMPTY_PATH) == 0;
}

bool OutputFile::nameUnnamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName();
        if (linkTo(name.c_str())) {
            temporary_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return fail("cannot create");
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

bool OutputFile::targetIsDirectory() const {
    struct stat status;
    return fstatat(directory_, base_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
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
