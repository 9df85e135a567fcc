// Output files on Windows: a hidden temporary file in the target's directory that the system
// deletes when the process ends, however it ends, until it is renamed into place (its delete
// disposition, cleared only for the rename); devices (NUL) and named pipes written into; the
// console refused as a terminal; and standard output, and one file under two names, known by
// volume serial number and file index. Names are UTF-16 full paths in the \\?\ form, so that
// any name works, however long. Putting a finished file in place is
// output_publish_windows.cpp.
#include "control/recordings/output_file_windows.h"
#include "control/recordings/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <io.h>
#include <mutex>
#include <thread>

#include "control/host/clock.h"
#include "control/host/process.h"
#include "control/host/process_windows.h"

namespace {

// After a stop request, how long a reader may take nothing before its output is abandoned.
constexpr int64_t StalledGrace = 1'000'000'000;
// The pieces a pipe is given, so that a slow reader that keeps taking bytes counts as reading.
constexpr DWORD PipePiece = 16 * 1024;
// The longest name a directory holds, in UTF-16 units (NTFS, FAT32, exFAT).
constexpr size_t LongestName = 255;

bool stopRequested() {
    return OutputStopRequested != nullptr && OutputStopRequested();
}

HANDLE standardHandle(StandardStream stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(stream)));
}

bool startsWith(std::wstring_view text, std::wstring_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// The name as the system reads it, in full: \\?\C:\... or \\?\UNC\server\share\... for a file,
// \\.\NAME for a device (NUL, CON, COM1, ...) or a named pipe (\\.\pipe\NAME).
std::wstring fullName(const std::string& path) {
    const std::wstring name = utf16(path);
    DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) return name;
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), length, full.data(), nullptr));
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool isDevice(const std::wstring& full) {
    return startsWith(full, L"\\\\.\\");
}

bool isPipe(const std::wstring& full) {
    return startsWith(full, L"\\\\.\\pipe\\");
}

// CON is the console, as CONOUT$ and CONIN$ are.
bool isConsole(const std::wstring& full) {
    for (const wchar_t* console : {L"\\\\.\\con", L"\\\\.\\conout$", L"\\\\.\\conin$"})
        if (full.size() == std::wcslen(console) && startsWith(full, console)) return true;
    return false;
}

// The volume serial number and file index of an open file on a disk.
bool identify(HANDLE file, uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information))
        return false;
    volume = information.dwVolumeSerialNumber;
    index = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return true;
}

// The same by name. Devices and pipes are not opened to ask: a pipe's server would take that
// for its reader.
bool identify(const std::wstring& full, uint64_t& volume, uint64_t& index) {
    if (isDevice(full)) return false;
    HANDLE file = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = identify(file, volume, index);
    CloseHandle(file);
    return known;
}

// Whether two standard streams, open as the program started, are one file on a disk.
bool sameFile(StandardStream first, StandardStream second) {
    uint64_t volume[2], index[2];
    return !standardStreamWasClosed(first) && !standardStreamWasClosed(second) &&
           identify(standardHandle(first), volume[0], index[0]) &&
           identify(standardHandle(second), volume[1], index[1]) && volume[0] == volume[1] &&
           index[0] == index[1];
}

// Whether `path` names standard output: "-", or another name of the file it is.
bool namesStandardOutput(const std::string& path) {
    if (path == "-") return true;
    uint64_t volume[2], index[2];
    return !standardStreamWasClosed(StandardStream::Output) &&
           identify(fullName(path), volume[0], index[0]) &&
           identify(standardHandle(StandardStream::Output), volume[1], index[1]) &&
           volume[0] == volume[1] && index[0] == index[1];
}

// The file a name ends at once symbolic links are followed, where it exists.
std::wstring followLinks(const std::wstring& full) {
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return full;
    HANDLE file = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return full;
    std::wstring target(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
    CloseHandle(file);
    if (length == 0 || length >= target.size()) return full;
    target.resize(length);
    return target;
}

// Writes into a pipe wait for its reader. Once a stop is requested, a watchdog cancels a write
// that has taken nothing for StalledGrace: it then fails with ERROR_OPERATION_ABORTED.
struct StallWatch {
    std::mutex lock;
    HANDLE writer = nullptr; // the thread writing, while it writes
    int64_t since = 0;       // when its piece began
    int64_t stopSeen = -1;   // when the watchdog first saw the stop request
};
StallWatch* Watch; // made once and never destroyed: the watchdog runs until the process ends

void watchStalls(StallWatch* watch) {
    for (;;) {
        Sleep(100);
        std::lock_guard<std::mutex> held(watch->lock);
        if (!stopRequested()) continue;
        const int64_t now = realNow();
        if (watch->stopSeen < 0) watch->stopSeen = now;
        if (watch->writer != nullptr &&
            now - std::max(watch->since, watch->stopSeen) >= StalledGrace)
            CancelSynchronousIo(watch->writer);
    }
}

void startWrite() {
    if (Watch == nullptr) {
        Watch = new StallWatch;
        std::thread(watchStalls, Watch).detach();
    }
    static thread_local HANDLE self = [] {
        HANDLE thread = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
        return thread;
    }();
    std::lock_guard<std::mutex> held(Watch->lock);
    Watch->writer = self;
    Watch->since = realNow();
}

void endWrite() {
    std::lock_guard<std::mutex> held(Watch->lock);
    Watch->writer = nullptr;
}

} // namespace

void takeSystemError() {
    errno = errnoFor(GetLastError());
}

bool deleteOnClose(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{deleted};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

FileIdentity fileIdentity(const std::string& path) {
    FileIdentity identity;
    if (path == "-") {
        identity.exists =
            identify(standardHandle(StandardStream::Output), identity.device, identity.inode);
        // A pipe or the console: "-" alone names it.
        if (!identity.exists) identity.path = path;
        return identity;
    }
    const std::wstring full = fullName(path);
    if (identify(full, identity.device, identity.inode)) {
        identity.exists = true;
        return identity;
    }
    // Names that differ only in case are one name to the file system.
    std::wstring lower = full;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    identity.path = utf8(lower);
    return identity;
}

bool nameTaken(const std::string& path) {
    return GetFileAttributesW(fullName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OutputFile::allowed(const std::string& path) {
    error_.clear();
    abandoned_ = false;
    // Binary frames would put the console into states nobody asked for.
    const char* terminal = "is a terminal; binary frames are not written to one";
    const char* shared = "standard error goes there too, and would mix its messages into the "
                         "frames; send one of them elsewhere";
    if (namesStandardOutput(path)) {
        name_ = "standard output";
        // A closed one fails when it is opened.
        if (standardStreamWasClosed(StandardStream::Output)) return true;
        if (isTerminal(StandardStream::Output)) return failWith(terminal);
        if (sameFile(StandardStream::Output, StandardStream::Error)) return failWith(shared);
        return true;
    }
    name_ = path;
    if (isConsole(fullName(path))) return failWith(terminal);
    return true;
}

bool OutputFile::open(const std::string& path) {
    discard();
    error_.clear();
    completed_ = staged_ = published_ = abandoned_ = false;
    buffer_.clear();
    if (namesStandardOutput(path)) {
        name_ = "standard output";
        if (standardStreamWasClosed(StandardStream::Output))
            return failWith("cannot write: it was closed");
        kind_ = Kind::StandardOutput;
        fd_ = _get_osfhandle(static_cast<int>(StandardStream::Output));
        mayStall_ = GetFileType(systemHandle(fd_)) == FILE_TYPE_PIPE;
        return true;
    }
    name_ = path;
    std::wstring full = fullName(path);
    if (isDevice(full))
        return openSpecial(path, isPipe(full) ? SpecialType::Fifo : SpecialType::Device);
    full = followLinks(full);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    const size_t separator = full.find_last_of(L"\\/");
    const std::wstring base = full.substr(separator + 1);
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
        base.empty() || base == L"." || base == L"..") {
        errno = EISDIR;
        return fail("cannot create");
    }
    return create(utf8(full.substr(0, separator + 1)), utf8(base));
}

// Devices and named pipes take the bytes as they come; they are never replaced. A pipe whose
// every instance is taken is waited for, as a FIFO waits for its reader, until a stop request.
bool OutputFile::openSpecial(const std::string& path, SpecialType type) {
    const std::wstring name = fullName(path);
    HANDLE file;
    for (;;) {
        file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
        if (stopRequested()) return abandon("abandoned: no reader opened it before the stop");
        WaitNamedPipeW(name.c_str(), 100);
    }
    if (file == INVALID_HANDLE_VALUE) {
        takeSystemError();
        return fail("cannot open");
    }
    fd_ = reinterpret_cast<intptr_t>(file);
    mayStall_ = type == SpecialType::Fifo;
    kind_ = Kind::Special;
    return true;
}

bool OutputFile::create(const std::string& directory, const std::string& base) {
    base_ = base;
    directoryName_ = fullName(directory);
    if (directoryName_.empty() || directoryName_.back() != L'\\') directoryName_ += L'\\';
    const DWORD attributes = GetFileAttributesW(directoryName_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        takeSystemError();
        return fail("cannot create");
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return fail("cannot create");
    }
    if (utf16(base_).size() > LongestName) {
        errno = ENAMETOOLONG;
        return fail("cannot create");
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary_ = temporaryName();
        file = CreateFileW((directoryName_ + utf16(temporary_)).c_str(), GENERIC_WRITE | DELETE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // Deleted when the process ends, however it ends, until it is renamed into place.
    if (file != INVALID_HANDLE_VALUE && !deleteOnClose(file, true)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW((directoryName_ + utf16(temporary_)).c_str());
        SetLastError(error);
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        takeSystemError();
        const int error = errno;
        temporary_.clear();
        discard();
        errno = error;
        return fail("cannot create");
    }
    fd_ = reinterpret_cast<intptr_t>(file);
    kind_ = Kind::Temporary;
    mayStall_ = false;
    return true;
}

// Writes every byte, or fails. A pipe gets them in pieces, each watched for a stalled reader.
bool OutputFile::writeOut(const uint8_t* bytes, size_t count) {
    const HANDLE file = systemHandle(fd_);
    while (count > 0) {
        const DWORD piece =
            static_cast<DWORD>(std::min<size_t>(count, mayStall_ ? PipePiece : 1u << 30));
        DWORD written = 0;
        if (mayStall_) startWrite();
        const BOOL ok = WriteFile(file, bytes, piece, &written, nullptr);
        const DWORD error = ok ? NO_ERROR : GetLastError();
        if (mayStall_) endWrite();
        if (!ok && error == ERROR_OPERATION_ABORTED && stopRequested())
            return abandon("abandoned: its reader took nothing for a second after the stop");
        if (!ok || written == 0) {
            errno = ok ? EIO : errnoFor(error);
            return fail("cannot write");
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool OutputFile::complete() {
    if (completed_) return error_.empty();
    if (fd_ < 0) return false;
    completed_ = true;
    if (error_.empty()) flushBuffer();
    if (error_.empty() && kind_ == Kind::Temporary && !FlushFileBuffers(systemHandle(fd_))) {
        takeSystemError();
        fail("cannot write");
    }
    return error_.empty();
}

// A temporary file is written no more, but its handle is kept: closing it would delete it.
void OutputFile::closeFile() {
    if (fd_ >= 0 && kind_ == Kind::Temporary)
        held_ = fd_;
    else if (fd_ >= 0 && kind_ != Kind::StandardOutput)
        CloseHandle(systemHandle(fd_));
    fd_ = -1;
    buffer_.clear();
}

void OutputFile::discard() {
    closeFile();
    if (held_ >= 0) {
        // Whatever its name now, it goes, unless it is in place.
        if (!published_) deleteOnClose(systemHandle(held_), true);
        CloseHandle(systemHandle(held_));
        held_ = -1;
    }
    temporary_.clear();
    backup_.clear();
    replaced_ = Replaced::Nothing;
    kind_ = Kind::None;
}
