// Text from outside (an option, a file name, a library's message) as one line of a message
// shows it.
#pragma once

#include <string>
#include <string_view>

// The text with every control character as "?": the C0 ones (a line end, a tab, an escape),
// DEL, and the C1 ones, both as single bytes from 80h to 9Fh that are not part of valid UTF-8
// and as UTF-8 (U+0080 to U+009F). A message then stays one line and cannot drive the
// terminal. Valid UTF-8 is kept, and so are the bytes from A0h up that are not (letters in
// an 8-bit character set).
std::string oneLine(std::string_view text);

// The same in single quotes, as a message names a value: 'value'.
std::string quotedLine(std::string_view text);
