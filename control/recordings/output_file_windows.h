// What output_file_windows.cpp and output_publish_windows.cpp share: the calls that keep a
// temporary file deleted until it is in place, and rename it by its open handle.
#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

inline HANDLE systemHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Whether the system deletes the file when its last handle is closed (or the process ends,
// however it ends). False, with GetLastError() set, if that cannot be set.
bool deleteOnClose(HANDLE file, bool deleted);

// Renames the open file to `path`, a full name: over a file that has it with `replace`,
// otherwise failing with ERROR_ALREADY_EXISTS if the name is taken. The file is no longer
// deleted on close once it has the name; if the rename fails, it still is. False, with
// GetLastError() set, on failure.
bool renameOpenFile(HANDLE file, const std::wstring& path, bool replace);

// Sets errno to what the last Windows error means, for OutputFile::fail().
void takeSystemError();
