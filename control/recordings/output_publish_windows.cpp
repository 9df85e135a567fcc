// Putting a finished output file in place on Windows: renamed by its open handle, so that it is
// deleted with the process until the rename is done; over the target with the file replaced
// kept under a second name (a hard link, or where the file system has none, the file moved
// aside), so that it can be put back until the whole set is in place.
#include "control/recordings/output_file.h"
#include "control/recordings/output_file_windows.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "control/host/process_windows.h"

namespace {

bool nameExists(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the file may be deleted or replaced now: no program holds it open without letting
// it go.
bool mayBeDeleted(const std::wstring& name) {
    HANDLE file =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool nameTakenError() {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

bool renameOpenFile(HANDLE file, const std::wstring& path, bool replace) {
    const DWORD bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = bytes;
    std::memcpy(rename->FileName, path.data(), bytes);
    if (!deleteOnClose(file, false)) return false;
    if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        return true;
    const DWORD error = GetLastError();
    deleteOnClose(file, true);
    SetLastError(error);
    return false;
}

uint64_t OutputFile::temporarySeed() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return GetCurrentProcessId() * 1'000'003ull + static_cast<unsigned long long>(now.QuadPart);
}

// The file was written hidden. In place it shows as the file it replaces did (hidden, a
// system file, ...); a new name is an ordinary file. Its permissions are the folder's, as
// every new file's.
void OutputFile::takeAttributes(const std::string& replaced) {
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = 0;
    if (!replaced.empty()) {
        const DWORD old = GetFileAttributesW((directoryName_ + utf16(replaced)).c_str());
        if (old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY))
            attributes = old & Kept;
    }
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(systemHandle(fd_ >= 0 ? fd_ : held_), FileBasicInfo, &basic,
                               sizeof basic);
}

// Every file has a name of its own from the start here: its temporary one.
bool OutputFile::nameUnnamed() {
    return true;
}

OutputFile::Claim OutputFile::claim(const std::string& name) {
    if (published_) return Claim::Failed;
    if (base_.empty()) name_ = name;
    bool ok = complete() && kind_ == Kind::Temporary;
    if (ok) takeAttributes("");
    bool taken = false;
    if (ok) {
        ok = renameOpenFile(systemHandle(fd_ >= 0 ? fd_ : held_), directoryName_ + utf16(name),
                            false);
        taken = !ok && nameTakenError();
        if (!ok) takeSystemError();
    }
    if (ok) {
        name_ = name;
        temporary_.clear();
        staged_ = published_ = true;
        closeFile();
        CloseHandle(systemHandle(held_));
        held_ = -1;
        return Claim::Done;
    }
    if (taken && error_.empty()) return Claim::Taken;
    fail("cannot create");
    discard();
    return Claim::Failed;
}

bool OutputFile::targetIsDirectory() const {
    const DWORD attributes = GetFileAttributesW((directoryName_ + utf16(base_)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Renames the staged file over its target, keeping what it replaces under a second name until
// the whole set is in place. temporary_ keeps the name the file had, for putting it back.
bool OutputFile::replaceTarget() {
    replaced_ = Replaced::Nothing;
    if (held_ < 0 || temporary_.empty()) {
        published_ = true; // written in place, or named already
        return true;
    }
    const HANDLE file = systemHandle(held_);
    const std::wstring target = directoryName_ + utf16(base_);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (renameOpenFile(file, target, false)) {
            replaced_ = Replaced::Created;
            published_ = true;
            return true;
        }
        if (!nameTakenError()) {
            takeSystemError();
            return fail("cannot rename");
        }
        // Something took the name meanwhile: it is replaced as a file that was there.
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        // Windows replaces no read-only file: say so before anything is moved.
        errno = EACCES;
        return fail("cannot rename");
    } else if (!mayBeDeleted(target)) {
        // Nor one that a program holds open without letting it go (an image viewer, say).
        takeSystemError();
        return fail("cannot rename");
    }
    backup_.clear();
    for (int attempt = 0; backup_.empty() && attempt < 100; ++attempt) {
        const std::string name = temporaryName();
        if (CreateHardLinkW((directoryName_ + utf16(name)).c_str(), target.c_str(), nullptr)) {
            backup_ = name;
        } else if (!nameTakenError()) {
            // No hard links here (FAT): the file itself is moved aside.
            if (MoveFileExW(target.c_str(), (directoryName_ + utf16(name)).c_str(),
                            MOVEFILE_WRITE_THROUGH))
                backup_ = name;
            else if (!nameTakenError())
                break;
        }
    }
    if (!renameOpenFile(file, target, true)) {
        const DWORD error = GetLastError();
        if (!backup_.empty()) {
            // The way it was: a second name dropped, or the file moved back.
            const std::wstring backup = directoryName_ + utf16(backup_);
            if (nameExists(target))
                DeleteFileW(backup.c_str());
            else
                MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
            backup_.clear();
        }
        SetLastError(error);
        takeSystemError();
        return fail("cannot rename");
    }
    replaced_ = backup_.empty() ? Replaced::Overwritten : Replaced::BackedUp;
    published_ = true;
    return true;
}

// Undoes replaceTarget(): the file replaced under its name again, or the name free again.
void OutputFile::putBack() {
    const HANDLE file = systemHandle(held_);
    switch (replaced_) {
    case Replaced::Created:
        // The name is free again once the file is closed, when the set is discarded.
        deleteOnClose(file, true);
        break;
    case Replaced::BackedUp:
        // The new file out of the way, under its temporary name again; then the old one back.
        // Should that fail, the replaced file keeps its second name.
        if (renameOpenFile(file, directoryName_ + utf16(temporary_), false)) {
            deleteOnClose(file, true);
            MoveFileExW((directoryName_ + utf16(backup_)).c_str(),
                        (directoryName_ + utf16(base_)).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        } else {
            deleteOnClose(file, true);
        }
        backup_.clear();
        break;
    case Replaced::Nothing:
    case Replaced::Exchanged:
    case Replaced::Overwritten:
        break;
    }
    replaced_ = Replaced::Nothing;
    published_ = false;
}

// The whole set is in place: the files it replaced go, and the new ones are no longer ours.
void OutputFile::dropReplaced() {
    if (replaced_ == Replaced::BackedUp) DeleteFileW((directoryName_ + utf16(backup_)).c_str());
    backup_.clear();
    replaced_ = Replaced::Nothing;
    if (held_ >= 0 && published_) {
        CloseHandle(systemHandle(held_));
        held_ = -1;
        temporary_.clear();
    }
}
