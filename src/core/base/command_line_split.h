#pragma once

// The command-line splitter: the C run-time's quoting and backslash rules.
// The program reads its own arguments with it and starts other programs
// with their parameters split by it.

#include <string>
#include <string_view>
#include <vector>

namespace korvandi {

// Advances iCursor past the next argument of a command-line text and, when
// oParam is given, stores the argument there. Returns false when no argument
// is left; the cursor is then at the end of the text. A NUL character ends the
// text, as it would a C string.
bool GetNextParam(std::string_view& ioCursor, std::string* oParam = nullptr);
// Every argument of a command-line text.
std::vector<std::string> SplitCommandLine(std::string_view iText);

} // namespace korvandi
