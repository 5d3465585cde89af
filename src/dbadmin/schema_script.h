#pragma once

// The schema scripts compiled into the music database (database/database_resources.h)
// run statement by statement on an SQL connection.

#include <string>
#include <string_view>
#include <vector>

namespace korvandi {

class ISQLConnection;

inline constexpr const char* kSQLError = "SQL Error: \"%s\". Query: \"%s\"";
inline constexpr const char* kResourceNotFound = "Resource %s not found";

// The statements of a script text: carriage returns go, a "--" comment runs to
// the end of its line, line breaks become blanks, and the text is cut at every
// ";" with the white space around it. Pieces that hold nothing but white space
// are left out, and each piece comes without white space at its ends. Script
// texts hold no ";" and no "--" inside a literal.
std::vector<std::string> SplitSQLScript(std::string_view iText);

// Runs the compiled-in script of that name (any letter case) one statement at a
// time. A missing script raises "Resource <name> not found"; a failing statement
// raises "SQL Error: "<message>". Query: "<statement>"", and those before it stay
// as they ran.
void ExecuteScript(ISQLConnection& iConnection, const std::string& iResourceName);

} // namespace korvandi
