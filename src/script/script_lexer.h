#pragma once

// The tokens of the Pascal dialect. Identifiers compare without letter case
// (each token carries its lower-case form); string literals join quoted parts
// and character codes ('it''s'#13#10) into one value of UTF-8 bytes; comments
// { } (* *) and // are skipped, while {$...} comes out as a directive token for
// the preprocessor.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace korvandi {

enum class TTokenKind { End, Ident, Integer, Float, String, Symbol, Directive };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text;  // identifier as written, symbol, decoded string, or directive body after "$"
    std::string Lower; // identifiers and symbols: the lower-case form
    int64_t IntValue = 0;
    double FloatValue = 0;
    TScriptPos Pos;

    bool Is(std::string_view iLower) const
    {
        return (Kind == TTokenKind::Ident || Kind == TTokenKind::Symbol) && Lower == iLower;
    }
};

class TLexer {
public:
    TLexer(std::string_view iText, std::string iFile) : fText(iText), fFile(std::move(iFile)) {}

    // The next token; End at the end of the text. Raises TScriptSyntaxError.
    TToken Next();

private:
    void SkipBlanksAndComments();
    TToken ReadNumber();
    TToken ReadString();
    TToken ReadDirective(size_t iBodyStart, std::string_view iClose);
    TScriptPos Here() const { return {fFile, fRow, int(fPos - fLineStart) + 1}; }
    [[noreturn]] void Fail(const TScriptPos& iPos, const std::string& iText) const;
    void Advance(size_t iCount);

    std::string_view fText;
    std::string fFile;
    size_t fPos = 0;
    size_t fLineStart = 0;
    int fRow = 1;
};

} // namespace korvandi
