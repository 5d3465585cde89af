#pragma once

// The regular-expression class every parser of the system uses. Its matching
// rules are the same everywhere: letter case matters, "." also matches line
// breaks, "^" and "$" anchor at the start and end of the whole input only,
// quantifiers are greedy, "\d" is 0-9 and "\s" is blank, tab, line feed,
// carriage return and form feed. A group that took no part reads as "".
// An object is not shared between threads.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace korvandi {

// A pattern that does not compile.
class ERegExpr : public Exception {
public:
    using Exception::Exception;
};

class TKorvandiRegExpr {
public:
    TKorvandiRegExpr();
    explicit TKorvandiRegExpr(std::string_view iExpression);
    ~TKorvandiRegExpr();
    TKorvandiRegExpr(TKorvandiRegExpr&&) noexcept;
    TKorvandiRegExpr& operator=(TKorvandiRegExpr&&) noexcept;
    TKorvandiRegExpr(const TKorvandiRegExpr&) = delete;
    TKorvandiRegExpr& operator=(const TKorvandiRegExpr&) = delete;

    // The pattern; compiled when first used, raising ERegExpr when malformed.
    void SetExpression(std::string_view iExpression);

    void SetInputString(std::string_view iInput);

    // Per-object switches of the rules: match without regard to letter case,
    // and make all quantifiers lazy (greedy off).
    void SetModifierI(bool iIgnoreCase);
    void SetModifierG(bool iGreedy);

    // Searches the input from its start / the given input.
    bool Exec();
    bool Exec(std::string_view iInput);
    // Searches on after the previous match (an empty match moves on by one character).
    bool ExecNext();

    // Number of groups of the pattern (group 0, the whole match, not counted).
    int SubExprMatchCount() const;
    // Text of group iIndex of the last match; "" when it took no part or is out of range.
    std::string Match(int iIndex) const;
    // Byte offset of the group in the input (0-based), or std::string::npos.
    size_t MatchPos(int iIndex) const;
    size_t MatchLen(int iIndex) const;

    // Pieces of iText between the matches, the piece after the last match included.
    std::vector<std::string> Split(std::string_view iText);
    // iText with every match replaced. With iUseSubstitution, "$0" or "$&" stand for
    // the match, "$1".."$9" and "${nn}" for groups, and "\" takes the next character literally.
    std::string Replace(std::string_view iText, std::string_view iReplacement, bool iUseSubstitution = false);

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// Sets the pattern and matches it against the object's current input.
bool ExecRegExpr(TKorvandiRegExpr& ioRegExpr, std::string_view iPattern);
// Sets the pattern and matches it against iText (which becomes the input).
bool MatchRegExpr(TKorvandiRegExpr& ioRegExpr, std::string_view iPattern, std::string_view iText);
// Whether iPattern matches somewhere in iInput.
bool ExecRegExpr(std::string_view iPattern, std::string_view iInput);
// Pieces of iText between the matches of iPattern.
std::vector<std::string> SplitRegExpr(std::string_view iPattern, std::string_view iText);
// iText with the matches of iPattern replaced (see TKorvandiRegExpr::Replace).
std::string ReplaceRegExpr(std::string_view iPattern, std::string_view iText, std::string_view iReplacement,
                           bool iUseSubstitution = false);

} // namespace korvandi
