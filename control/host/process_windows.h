// What the rooms' Windows files share from the process layer: names and text in the UTF-16
// that the system takes and gives, and its error codes as the errno values the messages use.
#pragma once

#include <string>
#include <string_view>

std::wstring utf16(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

// The errno value that a Windows error code (GetLastError()) means, for strerror(): the same
// words as on other systems ("No such file or directory", "No space left on device"). EIO
// for the ones without one.
int errnoFor(unsigned long error);
