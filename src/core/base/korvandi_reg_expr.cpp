/*
 * Matches, splits and replaces text with regular expressions, using PCRE2 on UTF-8. Setting an
 * expression or modifier only marks the compiled code as stale; the next match translates the
 * pattern, compiles it and keeps the code for reuse. A successful match leaves its group offsets
 * in TImpl, where Match, MatchPos and MatchLen read them and ExecNext finds its starting point.
 * Split and Replace are loops over Exec and ExecNext, so they overwrite the object's input and
 * last match. The free functions at the end wrap this for single calls.
 */
#include "core/base/korvandi_reg_expr.h"

#include <pcre2.h>

#include <fmt/format.h>

namespace korvandi {

namespace {

// PCRE2's \s also takes the vertical tab; ours is exactly these five.
constexpr std::string_view kSpaceClassBody = " \\t\\n\\r\\f";
// The complement written as ranges, because a negated class cannot stand inside another class. The
// gaps are exactly tab (09), line feed (0a), form feed (0c), carriage return (0d) and space (20).
constexpr std::string_view kNonSpaceClassBody = "\\x00-\\x08\\x0b\\x0e-\\x1f\\x21-\\x{10ffff}";

// Rewrites \s and \S into explicit classes, leaving escapes, \Q...\E quotes and
// the rest of the pattern untouched.
std::string TranslatePattern(std::string_view iPattern) {
    // One pass that tracks whether it is inside a class, as the replacement differs: \s+ becomes [
    // \t\n\r\f]+, while [\s,] becomes [ \t\n\r\f,] without a second pair of brackets.
    std::string result;
    result.reserve(iPattern.size() + 16);
    bool inClass = false;
    size_t classStart = 0; // position just after "[" or "[^"
    for (size_t i = 0; i < iPattern.size(); ++i) {
        const char c = iPattern[i];
        if (c == '\\' && i + 1 < iPattern.size()) {
            const char next = iPattern[i + 1];
            if (next == 'Q') { // literal up to \E: copy as it stands
                const size_t end = iPattern.find("\\E", i + 2);
                // A quote without \E runs to the end of the pattern, as in PCRE2. Skipping it
                // whole keeps a "[" or \s inside it from being taken for syntax.
                const size_t stop = end == std::string_view::npos ? iPattern.size() : end + 2;
                result.append(iPattern.substr(i, stop - i));
                i = stop - 1;
                continue;
            }
            if (next == 's' || next == 'S') {
                const std::string_view body = next == 's' ? kSpaceClassBody : kNonSpaceClassBody;
                if (inClass) {
                    result.append(body);
                } else {
                    result += next == 's' ? "[" : "[^";
                    result.append(kSpaceClassBody);
                    result += ']';
                }
                ++i;
                continue;
            }
            // Any other escape is copied as a pair, so \[ opens no class, \] closes none, and in
            // \\s the s stays a plain letter after an escaped backslash.
            result += c;
            result += next;
            ++i;
            continue;
        }
        if (!inClass && c == '[') {
            inClass = true;
            result += c;
            if (i + 1 < iPattern.size() && iPattern[i + 1] == '^') {
                result += '^';
                ++i;
            }
            classStart = i + 1;
            continue;
        }
        if (inClass) {
            // Copied whole, since the "]" of [:alpha:] must not end the class around it: in
            // [[:alpha:]\s] the \s still counts as inside.
            if (c == '[' && i + 1 < iPattern.size() && iPattern[i + 1] == ':') { // POSIX class [:name:]
                const size_t end = iPattern.find(":]", i + 2);
                if (end != std::string_view::npos) {
                    result.append(iPattern.substr(i, end + 2 - i));
                    i = end + 1;
                    continue;
                }
            }
            if (c == ']' && i != classStart) inClass = false; // a "]" first in the class is literal
        }
        result += c;
    }
    return result;
}

} // namespace

// The state behind one expression object. It owns code and matchData, and offsets is non-empty
// only while it describes a match of the current expression in the current input.
struct TKorvandiRegExpr::TImpl {
    std::string expression;
    std::string input;
    bool ignoreCase = false;
    bool greedy = true;

    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    bool compiled = false;
    // Offsets of the last match (pairs per group); empty when it did not match.
    std::vector<size_t> offsets;
    int groupCount = 0;

    ~TImpl() { FreeCode(); }

    void FreeCode() {
        if (matchData) pcre2_match_data_free(matchData);
        if (code) pcre2_code_free(code);
        matchData = nullptr;
        code = nullptr;
        compiled = false;
    }

    // Does nothing while the code is up to date. After a failure code stays null and compiled
    // false, so the next use tries again and raises again.
    void Compile() {
        if (compiled) return;
        FreeCode();
        const std::string pattern = TranslatePattern(expression);
        // Invalid UTF-8 in the input raises no error but simply cannot match. The dot also matches
        // line breaks, and "$" matches only at the very end, not before a final line break.
        uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;
        if (ignoreCase) options |= PCRE2_CASELESS;
        if (!greedy) options |= PCRE2_UNGREEDY;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                             &errorCode, &errorOffset, nullptr);
        if (!code) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(errorCode, buffer, sizeof(buffer));
            throw ERegExpr(fmt::format("Regular expression error: {} at offset {} in \"{}\"",
                                       reinterpret_cast<const char*>(buffer), errorOffset, expression));
        }
        uint32_t captures = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
        groupCount = static_cast<int>(captures);
        // Sized for this pattern's groups, so it must be made anew with each compiled code.
        matchData = pcre2_match_data_create_from_pattern(code, nullptr);
        compiled = true;
    }

    // Matches at or after iStart of the input.
    bool MatchFrom(size_t iStart) {
        Compile();
        // Cleared first, so a failed or raising match leaves no old groups to read.
        offsets.clear();
        if (iStart > input.size()) return false;
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), iStart, 0,
                                   matchData, nullptr);
        if (rc < 0) {
            // No match is an ordinary answer; other negative codes, such as an exceeded match
            // limit, raise.
            if (rc == PCRE2_ERROR_NOMATCH) return false;
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(rc, buffer, sizeof(buffer));
            throw ERegExpr(
                fmt::format("Regular expression error: {}", reinterpret_cast<const char*>(buffer)));
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData);
        // Copied because the next match overwrites PCRE2's vector. Pair 0 is the whole match and
        // pair n is group n, so two groups give six offsets.
        offsets.assign(ovector, ovector + 2 * (groupCount + 1));
        return true;
    }

    // The guard for each read of offsets: false with no match, for an index out of range, and for
    // a group the match passed by, such as the second in (a)|(b) on "a".
    bool GroupTookPart(int i) const {
        return !offsets.empty() && i >= 0 && i <= groupCount && offsets[2 * i] != PCRE2_UNSET;
    }
};

TKorvandiRegExpr::TKorvandiRegExpr() : fImpl(std::make_unique<TImpl>()) {}
TKorvandiRegExpr::TKorvandiRegExpr(std::string_view iExpression) : TKorvandiRegExpr() {
    SetExpression(iExpression);
}
TKorvandiRegExpr::~TKorvandiRegExpr() = default;
// A moved-from object has lost its fImpl, so it may only be destroyed or assigned to.
TKorvandiRegExpr::TKorvandiRegExpr(TKorvandiRegExpr&&) noexcept = default;
TKorvandiRegExpr& TKorvandiRegExpr::operator=(TKorvandiRegExpr&&) noexcept = default;

void TKorvandiRegExpr::SetExpression(std::string_view iExpression) {
    // Setting the same compiled expression again is free and also keeps the last match, so
    // ExecNext can go on from it.
    if (fImpl->expression == iExpression && fImpl->compiled) return;
    fImpl->expression = std::string(iExpression);
    fImpl->compiled = false;
    fImpl->offsets.clear();
}

void TKorvandiRegExpr::SetInputString(std::string_view iInput) {
    // The object keeps its own copy, so the caller's text need not outlive the call. Old offsets
    // would point into the wrong text and are dropped.
    fImpl->input = std::string(iInput);
    fImpl->offsets.clear();
}

void TKorvandiRegExpr::SetModifierI(bool iIgnoreCase) {
    // The modifier is a compile option, so only a real change forces a new compilation.
    if (fImpl->ignoreCase != iIgnoreCase) fImpl->compiled = false;
    fImpl->ignoreCase = iIgnoreCase;
}
void TKorvandiRegExpr::SetModifierG(bool iGreedy) {
    if (fImpl->greedy != iGreedy) fImpl->compiled = false;
    fImpl->greedy = iGreedy;
}

bool TKorvandiRegExpr::Exec() {
    return fImpl->MatchFrom(0);
}

bool TKorvandiRegExpr::Exec(std::string_view iInput) {
    SetInputString(iInput);
    return Exec();
}

bool TKorvandiRegExpr::ExecNext() {
    // Continues from a match only; it does not start a search by itself.
    if (fImpl->offsets.empty()) return false;
    size_t start = fImpl->offsets[1];
    // Searching again from the same place would find the same empty match for ever.
    if (start == fImpl->offsets[0]) { // empty match: step over one character
        if (start >= fImpl->input.size()) {
            fImpl->offsets.clear();
            return false;
        }
        ++start;
        // Skips UTF-8 continuation bytes (binary 10xxxxxx), so the search does not start inside a
        // character: from a two-byte character at 0, start goes to 1 and then to 2.
        while (start < fImpl->input.size() &&
               (static_cast<unsigned char>(fImpl->input[start]) & 0xC0) == 0x80)
            ++start;
    }
    return fImpl->MatchFrom(start);
}

int TKorvandiRegExpr::SubExprMatchCount() const {
    // The count comes from the compiled code, so this call may compile and can raise ERegExpr for
    // a bad pattern.
    fImpl->Compile();
    return fImpl->groupCount;
}

std::string TKorvandiRegExpr::Match(int iIndex) const {
    // Empty text comes back both for a group that took no part and for one that matched nothing;
    // MatchPos tells them apart, giving npos only for the first.
    if (!fImpl->GroupTookPart(iIndex)) return {};
    const size_t begin = fImpl->offsets[2 * iIndex], end = fImpl->offsets[2 * iIndex + 1];
    return fImpl->input.substr(begin, end - begin);
}

size_t TKorvandiRegExpr::MatchPos(int iIndex) const {
    // Positions and lengths are in bytes, not characters.
    return fImpl->GroupTookPart(iIndex) ? fImpl->offsets[2 * iIndex] : std::string::npos;
}

size_t TKorvandiRegExpr::MatchLen(int iIndex) const {
    if (!fImpl->GroupTookPart(iIndex)) return std::string::npos;
    return fImpl->offsets[2 * iIndex + 1] - fImpl->offsets[2 * iIndex];
}

std::vector<std::string> TKorvandiRegExpr::Split(std::string_view iText) {
    std::vector<std::string> pieces;
    size_t previous = 0;
    if (Exec(iText)) {
        do {
            const size_t pos = MatchPos(0);
            if (pos >= previous) pieces.push_back(fImpl->input.substr(previous, pos - previous));
            previous = pos + MatchLen(0);
        } while (ExecNext());
    }
    // The rest after the last match is added even when empty: "," splits "a,b," into "a", "b" and
    // "", and text without a match comes back as one piece.
    pieces.push_back(fImpl->input.substr(std::min(previous, fImpl->input.size())));
    return pieces;
}

std::string TKorvandiRegExpr::Replace(std::string_view iText, std::string_view iReplacement,
                                      bool iUseSubstitution) {
    std::string result;
    size_t previous = 0;
    if (Exec(iText)) {
        const std::string& input = fImpl->input;
        do {
            const size_t pos = MatchPos(0);
            // In a do-while loop, continue goes to the condition, so ExecNext still moves on.
            if (pos < previous) continue;
            result.append(input, previous, pos - previous);
            if (!iUseSubstitution) {
                result.append(iReplacement);
            } else {
                for (size_t i = 0; i < iReplacement.size(); ++i) {
                    const char c = iReplacement[i];
                    if (c == '\\' && i + 1 < iReplacement.size()) {
                        // A backslash makes the next character literal: \$1 yields the text $1,
                        // and \n yields the letter n.
                        result += iReplacement[++i];
                    } else if (c == '$' && i + 1 < iReplacement.size() && iReplacement[i + 1] == '&') {
                        result += Match(0);
                        ++i;
                    } else if (c == '$' && i + 1 < iReplacement.size() && iReplacement[i + 1] >= '0' &&
                               iReplacement[i + 1] <= '9') {
                        // Takes one digit only: $12 is group 1 followed by "2", while ${12} is
                        // group 12.
                        result += Match(iReplacement[++i] - '0');
                    } else if (c == '$' && i + 1 < iReplacement.size() && iReplacement[i + 1] == '{') {
                        const size_t close = iReplacement.find('}', i + 2);
                        int group = 0;
                        bool digits = close != std::string_view::npos && close > i + 2;
                        for (size_t k = i + 2; digits && k < close; ++k) {
                            // Another digit after the number has passed 1000 makes the reference
                            // plain text, which keeps group from overflowing.
                            if (iReplacement[k] < '0' || iReplacement[k] > '9' || group > 1000)
                                digits = false;
                            else
                                group = group * 10 + (iReplacement[k] - '0');
                        }
                        if (digits) {
                            // A group the pattern does not have, or that took no part, inserts
                            // nothing.
                            result += Match(group);
                            i = close;
                        } else {
                            // Only the "$" is copied here; the loop then handles what follows it
                            // as ordinary replacement text, so ${x} comes out unchanged.
                            result += c;
                        }
                    } else {
                        result += c;
                    }
                }
            }
            previous = pos + MatchLen(0);
        } while (ExecNext());
    }
    // Adds the text after the last match, or the whole input when nothing matched.
    if (previous < fImpl->input.size()) result.append(fImpl->input, previous);
    return result;
}

bool ExecRegExpr(TKorvandiRegExpr& ioRegExpr, std::string_view iPattern) {
    // Runs on the input set earlier. With a reused object the pattern is compiled again only when
    // it changes.
    ioRegExpr.SetExpression(iPattern);
    return ioRegExpr.Exec();
}

bool MatchRegExpr(TKorvandiRegExpr& ioRegExpr, std::string_view iPattern, std::string_view iText) {
    ioRegExpr.SetExpression(iPattern);
    return ioRegExpr.Exec(iText);
}

bool ExecRegExpr(std::string_view iPattern, std::string_view iInput) {
    // Compiles the pattern on each call; for repeated use, the overloads that take an object avoid
    // that.
    TKorvandiRegExpr regExpr(iPattern);
    return regExpr.Exec(iInput);
}

std::vector<std::string> SplitRegExpr(std::string_view iPattern, std::string_view iText) {
    TKorvandiRegExpr regExpr(iPattern);
    return regExpr.Split(iText);
}

std::string ReplaceRegExpr(std::string_view iPattern, std::string_view iText, std::string_view iReplacement,
                           bool iUseSubstitution) {
    TKorvandiRegExpr regExpr(iPattern);
    return regExpr.Replace(iText, iReplacement, iUseSubstitution);
}

} // namespace korvandi
