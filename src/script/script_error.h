#pragma once

// Positions in script sources and the failures the script interpreter raises:
// compile messages (each with file, row and column) and run-time errors with
// the position of the failing statement.

#include <string>
#include <vector>

#include "platform/exception.h"

namespace korvandi {

struct TScriptPos {
    std::string File; // as the include named it; the main script has the host's file name
    int Row = 0;      // 1-based
    int Col = 0;      // 1-based, in bytes
};

struct TScriptMessage {
    TScriptPos Pos;
    std::string Text;
    // "[Error] main.pas(3:5): Unknown identifier 'x'"
    std::string Format() const;
};

// A script that did not compile: every message in order, the text of the
// exception being all of them, each followed by a line feed and a carriage return.
class EScriptCompileError : public Exception {
public:
    explicit EScriptCompileError(std::vector<TScriptMessage> iMessages);
    const std::vector<TScriptMessage>& Messages() const { return fMessages; }

private:
    std::vector<TScriptMessage> fMessages;
};

// Thrown inside the checker and parser at the first error; collected as a message.
struct TScriptSyntaxError {
    TScriptPos Pos;
    std::string Text;
};

// A script that failed while running: "Runtime error: (row,col) text".
class EScriptRuntimeError : public Exception {
public:
    EScriptRuntimeError(const TScriptPos& iPos, const std::string& iText);
    const TScriptPos& Pos() const { return fPos; }
    const std::string& ErrorText() const { return fText; }

private:
    TScriptPos fPos;
    std::string fText;
};

} // namespace korvandi
