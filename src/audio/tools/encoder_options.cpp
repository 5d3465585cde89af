/*
 * Splits an option text into words, matches them against a table of known options and reports what
 * could not be used. ApplyEncoderOptions walks the words with one cursor, which it shares with the
 * TOptionValue given to an option's Apply; words that Apply takes are thereby skipped by the main
 * loop. The number readers accept a text only as a whole, and also serve to tell negative numbers
 * from options.
 */
#include "audio/tools/encoder_options.h"

#include <charconv>
#include <cmath>

namespace korvandi {

namespace {

// Names are compared with their dashes, and the first match wins. The pointer refers into
// iOptions.
const TEncoderOption* Find(const std::vector<TEncoderOption>& iOptions, std::string_view iName) {
    for (const TEncoderOption& option : iOptions)
        if (option.Name == iName) return &option;
    return nullptr;
}

// "-5" or "-0.5" is a value, not an option.
bool IsNumber(const std::string& iWord) {
    // The limits are infinite, so only the form of the word decides.
    double value = 0;
    return ReadOptionNumber(iWord, -HUGE_VAL, HUGE_VAL, value);
}

} // namespace

// Quotes are dropped and may stand inside a word: a"b c"d becomes the single word ab cd. An
// unclosed quote runs to the end of the text.
std::vector<std::string> SplitEncoderOptions(const std::string& iText) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : iText) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word even if nothing follows, so that "" yields an empty word instead of
            // vanishing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

bool TOptionValue::TakeNext(std::string& oWord) {
    if (fNext >= fWords.size()) return false;
    // fNext refers to the caller's cursor, so advancing it here uses up the word for the caller
    // too.
    oWord = fWords[fNext++];
    return true;
}

std::vector<std::string> ApplyEncoderOptions(const std::vector<std::string>& iWords,
                                             const std::vector<TEncoderOption>& iOptions) {
    std::vector<std::string> ignored;
    // Index of the first word not yet used, moved on by the loop, by valueOf and by TakeNext.
    size_t next = 0;
    // Applies one option; iWritten is how it stood, for the list of the ignored.
    auto use = [&](const TEncoderOption& iOption, std::string iWritten, std::string iValue) {
        TOptionValue value(std::move(iValue), iWords, next);
        const size_t first = next;
        // With an Apply its answer decides; without one the option is reported unless marked
        // NoEffect.
        if (iOption.Apply ? !iOption.Apply(value) : !iOption.NoEffect) {
            // Adds the words Apply took beyond the value, so a refused "--preset fast standard" is
            // reported in full.
            for (size_t i = first; i < next; ++i)
                iWritten += " " + iWords[i];
            ignored.push_back(std::move(iWritten));
        }
    };
    // The value of an option that takes one: attached, or the next word.
    auto valueOf = [&](std::string iAttached, std::string& oValue) {
        // An empty attachment, as in "--abr=", also falls through to the next word. That word is
        // taken whatever it looks like, even with a leading dash.
        if (!iAttached.empty()) {
            oValue = std::move(iAttached);
            return true;
        }
        if (next >= iWords.size()) return false;
        oValue = iWords[next++];
        return true;
    };
    while (next < iWords.size()) {
        const std::string& word = iWords[next++];
        // A bare "--" is too short for this branch and ends up among the ignored through the
        // letter loop.
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            const TEncoderOption* option = Find(iOptions, name);
            if (!option) {
                ignored.push_back(word);
                continue;
            }
            std::string value;
            if (option->Kind == TEncoderOption::okValue) {
                if (!valueOf(equals == std::string::npos ? std::string() : word.substr(equals + 1), value)) {
                    ignored.push_back(word);
                    continue;
                }
                use(*option, equals == std::string::npos ? name + " " + value : word, value);
            } else {
                use(*option, word, {});
            }
        } else if (word.size() > 1 && word[0] == '-' && !IsNumber(word)) {
            // Letters may stand together ("-hc"); one that takes a value takes
            // the rest of the word or the next word.
            for (size_t at = 1; at < word.size(); ++at) {
                // With -h a flag and -q taking a value, "-hq2" applies -h, then -q with "2", and
                // stops because the value used up the rest.
                const std::string name = "-" + word.substr(at, 1);
                const TEncoderOption* option = Find(iOptions, name);
                if (!option) {
                    // The rest of the word is given up with the unknown letter: in "-hxz" with
                    // only -h known, -h is applied and "-xz" reported.
                    ignored.push_back("-" + word.substr(at));
                    break;
                }
                if (option->Kind == TEncoderOption::okFlag) {
                    use(*option, name, {});
                    continue;
                }
                const std::string attached = word.substr(at + 1);
                std::string value;
                if (!valueOf(attached, value))
                    ignored.push_back(name);
                else
                    use(*option, attached.empty() ? name + " " + value : name + attached, value);
                break;
            }
        } else {
            ignored.push_back(word); // a value without its option
        }
    }
    return ignored;
}

bool ReadOptionNumber(const std::string& iText, double iMin, double iMax, double& oValue) {
    // The same in every locale: a point before the decimals.
    double value = 0;
    const char* end = iText.data() + iText.size();
    const auto [at, error] = std::from_chars(iText.data(), end, value);
    // Text left over, as in "128k", fails through at != end. The finite test is needed for NaN,
    // which would pass both range comparisons. oValue is untouched on failure.
    if (iText.empty() || error != std::errc() || at != end || !std::isfinite(value) || value < iMin ||
        value > iMax)
        return false;
    oValue = value;
    return true;
}

bool ReadOptionInteger(const std::string& iText, long iMin, long iMax, long& oValue) {
    long value = 0;
    const char* end = iText.data() + iText.size();
    const auto [at, error] = std::from_chars(iText.data(), end, value);
    // "2.5" is refused because parsing stops at the point; a number too large for long sets error.
    if (iText.empty() || error != std::errc() || at != end || value < iMin || value > iMax) return false;
    oValue = value;
    return true;
}

} // namespace korvandi
