// The process on Windows. The program is built for the window subsystem, so that a start from
// the desktop opens no console window; such a program is handed no console. Started from one
// (cmd, PowerShell, Windows Terminal), it attaches itself to its parent's console, and the
// standard streams that the shell did not redirect are that console. Started from the
// desktop, it has neither: the standard streams are the null device, and the credit message
// goes to a message box. Every stream carries bytes as they are: no CR is put before an LF.
#include "control/host/process_windows.h"
#include "control/host/process.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h:
#include <shellapi.h>

namespace {

bool StandardStreamClosed[3];
bool WithoutConsole;

constexpr DWORD StandardHandle[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Whether the handle is open: a stale number inherited from the parent is not.
bool usable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool console(HANDLE handle) {
    DWORD mode;
    return usable(handle) && GetConsoleMode(handle, &mode);
}

// Makes `fd` the C library's descriptor for `name`, and the system's standard handle too.
bool reopen(int fd, const char* name) {
    const int flags = fd == 0 ? _O_RDONLY : _O_WRONLY;
    const int opened = _open(name, flags | _O_BINARY);
    if (opened < 0) return false;
    if (opened != fd) {
        _dup2(opened, fd);
        _close(opened);
    }
    SetStdHandle(StandardHandle[fd], handleOf(fd));
    return true;
}

} // namespace

void guardStandardStreams() {
    bool anyGiven = false;
    for (int fd = 0; fd <= 2; ++fd)
        anyGiven = usable(handleOf(fd)) || usable(GetStdHandle(StandardHandle[fd])) || anyGiven;
    // The console of the shell the program was started from, if any: for the streams it did
    // not redirect, and for Ctrl+C. A program that has one already keeps it.
    const bool attached =
        AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED;
    WithoutConsole = !anyGiven && !attached;
    for (int fd = 0; fd <= 2; ++fd) {
        if (!usable(handleOf(fd))) {
            HANDLE given = GetStdHandle(StandardHandle[fd]);
            if (usable(given)) {
                // Handed over by the system but not known to the C library yet.
                const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(given),
                                                   fd == 0 ? _O_RDONLY : _O_WRONLY);
                if (opened >= 0 && opened != fd) {
                    _dup2(opened, fd);
                    _close(opened);
                }
            } else if (!(attached && reopen(fd, fd == 0 ? "CONIN$" : "CONOUT$"))) {
                StandardStreamClosed[fd] = true;
                reopen(fd, "NUL");
            }
        }
        _setmode(fd, _O_BINARY);
    }
}

bool standardStreamWasClosed(StandardStream stream) {
    return StandardStreamClosed[static_cast<int>(stream)];
}

bool isTerminal(StandardStream stream) {
    return console(handleOf(static_cast<int>(stream)));
}

// A process has one console at most: two streams that are consoles are the same one.
bool sameTerminal(StandardStream first, StandardStream second) {
    return isTerminal(first) && isTerminal(second);
}

void argumentsInUtf8(int& argc, char**& argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    arguments.clear();
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

bool startedWithoutConsole() {
    return WithoutConsole;
}

void showConsoleBox(const std::string& console, const std::string& lines) {
    constexpr UINT CodePage437 = 437;
    const int length = static_cast<int>(console.size());
    std::wstring text(console.size(), L'\0');
    text.resize(static_cast<size_t>(
        MultiByteToWideChar(CodePage437, 0, console.data(), length, text.data(), length)));
    if (!text.empty() && !lines.empty()) text += L"\n\n";
    text += utf16(lines);
    MessageBoxW(nullptr, text.c_str(), L"VorN QuELtA BBS",
                MB_OK | (lines.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

std::wstring utf16(std::string_view text) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return {};
    std::wstring wide(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(),
                        static_cast<int>(wide.size()));
    return wide;
}

std::string utf8(std::wstring_view text) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return {};
    std::string narrow(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), length,
                                                               nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

int errnoFor(unsigned long error) {
    static const struct {
        DWORD error;
        int number;
    } Meanings[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_DRIVE, ENOENT},     {ERROR_BAD_NETPATH, ENOENT},
        {ERROR_BAD_NET_NAME, ENOENT},      {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_WRITE_PROTECT, EACCES},     {ERROR_SHARING_VIOLATION, EBUSY},
        {ERROR_LOCK_VIOLATION, EBUSY},     {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_ALREADY_EXISTS, EEXIST},    {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},  {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_INVALID_NAME, EINVAL},      {ERROR_DIRECTORY, ENOTDIR},
        {ERROR_BROKEN_PIPE, EPIPE},        {ERROR_NO_DATA, EPIPE},
        {ERROR_PIPE_NOT_CONNECTED, EPIPE}, {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {ERROR_OUTOFMEMORY, ENOMEM},       {ERROR_INVALID_PARAMETER, EINVAL},
        {ERROR_NOT_SAME_DEVICE, EXDEV},    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
        {ERROR_CURRENT_DIRECTORY, EACCES}, {ERROR_NOT_SUPPORTED, ENOSYS},
        {ERROR_INVALID_HANDLE, EBADF},     {ERROR_PIPE_BUSY, EAGAIN},
    };
    for (const auto& meaning : Meanings)
        if (meaning.error == error) return meaning.number;
    return EIO;
}
