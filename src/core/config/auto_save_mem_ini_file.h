#pragma once

// One configuration category held in memory: an INI file of sections and
// name=value lines, read once and written back when asked. Section and key
// names ignore letter case; a key that occurs twice is found at its first
// line. Not thread-safe: the configuration store serialises all access.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/text.h"

namespace korvandi {

class TAutoSaveMemIniFile {
public:
    // Loads the file when it exists; a missing file is an empty category.
    // A file that exists but cannot be read raises EOSError.
    explicit TAutoSaveMemIniFile(std::string iFileName);
    ~TAutoSaveMemIniFile();
    TAutoSaveMemIniFile(const TAutoSaveMemIniFile&) = delete;
    TAutoSaveMemIniFile& operator=(const TAutoSaveMemIniFile&) = delete;

    const std::string& GetFileName() const { return fFileName; }
    // Set by every change, cleared when the file is written.
    bool GetChanged() const { return fChanged; }

    // The value after "="; one pair of enclosing double quotes is removed unless
    // the value equals iDefault. iDefault when the section or key is missing.
    std::string ReadString(std::string_view iSection, std::string_view iKey, std::string_view iDefault) const;
    // Replaces the key's line in place or appends it to its section (a new
    // section goes to the end). Values with outer blanks or enclosing quotes
    // are stored in one more pair of quotes, so that they survive the trimming
    // of lines on loading.
    void WriteString(std::string_view iSection, std::string_view iKey, std::string_view iValue);
    // Whether the section exists and holds at least one line.
    bool SectionExists(std::string_view iSection) const;
    // The section's lines exactly as held.
    std::vector<std::string> ReadSectionValues(std::string_view iSection) const;
    std::vector<std::string> GetSections() const;
    void EraseSection(std::string_view iSection);
    void DeleteKey(std::string_view iSection, std::string_view iKey);

    // Replaces the whole content by parsing UTF-8 text; the changed flag is cleared.
    void SetText(std::string_view iText);
    // The content as written to disk: sections with their lines and an empty
    // line after each, CR LF line ends.
    std::string GetText() const;
    // Writes the file (atomically) unless it already holds this content, and
    // clears the changed flag; raises EOSError.
    void UpdateFile();

private:
    struct TLine {
        std::string text;
        size_t separator; // position of the first "=", or npos
    };
    struct TSection {
        std::string name;
        std::vector<TLine> lines;
        // Key name to its first line; rebuilt after lines are removed.
        mutable std::unordered_map<std::string, size_t, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> keys;
        mutable bool indexed = false;
        const TLine* Find(std::string_view iKey) const;
        void AddLine(std::string iText);
    };

    TSection* FindSection(std::string_view iSection) const;
    TSection& AddSection(std::string_view iSection);
    void Clear();

    std::string fFileName;
    bool fChanged = false;
    // The content as the file held it when it was read or last written.
    std::optional<std::string> fDiskText;
    std::vector<std::unique_ptr<TSection>> fSections;
    std::unordered_map<std::string, TSection*, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> fSectionIndex;
};

} // namespace korvandi
