#pragma once

// The extra options of a file encoder as a user stores them: the command-line
// options of the external encoder programs they were written for. Each is
// read as that program's parser reads it and applied to the in-process
// encoder's matching setting; what has no counterpart there is handed back
// to be named in a warning, never refused.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvandi {

// The words of an option text, split at blanks; double quotes keep blanks in
// a word ("--tt "Morning Show"").
std::vector<std::string> SplitEncoderOptions(const std::string& iText);

// The value of an option, and what follows it for an option that reads more
// than one word ("--preset fast standard").
class TOptionValue {
public:
    TOptionValue(std::string iValue, const std::vector<std::string>& iWords, size_t& ioNext)
        : fValue(std::move(iValue)), fWords(iWords), fNext(ioNext) {}
    const std::string& Text() const { return fValue; }
    // The next word, taken; false when there is none.
    bool TakeNext(std::string& oWord);

private:
    std::string fValue;
    const std::vector<std::string>& fWords;
    size_t& fNext;
};

struct TEncoderOption {
    enum TKind {
        okFlag,  // no value
        okValue, // a value: "-q 2", "-q2", "--abr 128", "--abr=128"
    };
    std::string_view Name; // "-q", "--abr"
    TKind Kind = okFlag;
    // Applies the option; false when its value is not one the setting takes.
    // Null: the in-process encoder has no counterpart.
    std::function<bool(TOptionValue&)> Apply;
    // Without a counterpart yet without consequence here (console output,
    // the naming of files the caller names anyway): accepted without a word.
    bool NoEffect = false;
};

// Applies iWords in their order (a later option overrides an earlier one, as
// on a command line) and answers what was ignored, as written: options
// without a counterpart or with a value they cannot take, and stray words.
std::vector<std::string> ApplyEncoderOptions(const std::vector<std::string>& iWords,
                                             const std::vector<TEncoderOption>& iOptions);

// Number readers for option values: false when the text is not a number in range.
bool ReadOptionNumber(const std::string& iText, double iMin, double iMax, double& oValue);
bool ReadOptionInteger(const std::string& iText, long iMin, long iMax, long& oValue);

} // namespace korvandi
