/*
 * Parses INI text into sections of lines, answers lookups from it and writes it back as normalised
 * text. Sections keep their file order in a vector, while a name index points into it; each
 * section builds its own key index on the first lookup. Reading and changing work in memory, and
 * UpdateFile decides by comparing text, not by the changed flag, whether the disk is touched.
 * Comment lines and lines before the first section are not kept, so they vanish at the next write.
 */
#include "core/config/auto_save_mem_ini_file.h"

#include "core/base/text_file.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

bool IsQuoted(std::string_view iValue) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing quote.
    return iValue.size() >= 2 && iValue.front() == '"' && iValue.back() == '"';
}

} // namespace

const TAutoSaveMemIniFile::TLine* TAutoSaveMemIniFile::TSection::Find(std::string_view iKey) const {
    // The index is built on demand, so loading many lines costs nothing until a key is looked up.
    // Lines without "=" are left out; they are kept and written back, but no key finds them.
    if (!indexed) {
        keys.clear();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].separator != std::string::npos)
                keys.emplace(lines[i].text.substr(0, lines[i].separator), i); // the first line wins
        indexed = true;
    }
    const auto found = keys.find(iKey);
    return found == keys.end() ? nullptr : &lines[found->second];
}

void TAutoSaveMemIniFile::TSection::AddLine(std::string iText) {
    // Must be taken before iText is moved into the new line.
    const size_t separator = iText.find('=');
    lines.push_back({std::move(iText), separator});
    // An existing index is extended instead of rebuilt; emplace leaves an earlier line with the
    // same key in place.
    if (indexed && separator != std::string::npos)
        keys.emplace(lines.back().text.substr(0, separator), lines.size() - 1);
}

TAutoSaveMemIniFile::TAutoSaveMemIniFile(std::string iFileName) : fFileName(std::move(iFileName)) {
    if (auto text = ReadTextFileIfExists(fFileName)) {
        SetText(*text);
        // Keeps the normalised form rather than the raw file text, so that a file differing only
        // in comments or spacing is not rewritten until its content changes.
        fDiskText = GetText();
    }
}

TAutoSaveMemIniFile::~TAutoSaveMemIniFile() = default;

TAutoSaveMemIniFile::TSection* TAutoSaveMemIniFile::FindSection(std::string_view iSection) const {
    const auto found = fSectionIndex.find(iSection);
    return found == fSectionIndex.end() ? nullptr : found->second;
}

TAutoSaveMemIniFile::TSection& TAutoSaveMemIniFile::AddSection(std::string_view iSection) {
    if (TSection* existing = FindSection(iSection)) return *existing;
    // Each section is allocated on its own, so the pointers in fSectionIndex stay valid when
    // fSections grows.
    auto section = std::make_unique<TSection>();
    section->name = std::string(iSection);
    TSection& result = *section;
    fSectionIndex.emplace(result.name, &result);
    fSections.push_back(std::move(section));
    return result;
}

void TAutoSaveMemIniFile::Clear() {
    fSectionIndex.clear();
    fSections.clear();
}

std::string TAutoSaveMemIniFile::ReadString(std::string_view iSection, std::string_view iKey,
                                            std::string_view iDefault) const {
    const TSection* section = FindSection(iSection);
    const TLine* line = section ? section->Find(iKey) : nullptr;
    if (!line) return std::string(iDefault);
    const std::string_view value = std::string_view(line->text).substr(line->separator + 1);
    // A stored line k=" a " gives back the value with its blanks. If iDefault itself is the quoted
    // text, the value is returned with its quotes.
    if (value != iDefault && IsQuoted(value)) return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

void TAutoSaveMemIniFile::WriteString(std::string_view iSection, std::string_view iKey,
                                      std::string_view iValue) {
    // Quotes are added when trimming would shorten the value or when ReadString would strip quotes
    // belonging to it: "x" is stored as ""x"" and read back as "x".
    const bool quote = TrimControl(iValue).size() != iValue.size() || IsQuoted(iValue);
    std::string text;
    // The 3 extra characters are the "=" and the two quotes.
    text.reserve(iKey.size() + iValue.size() + 3);
    text.append(iKey).append("=");
    if (quote)
        text.append("\"").append(iValue).append("\"");
    else
        text.append(iValue);

    TSection& section = AddSection(iSection);
    if (const TLine* line = section.Find(iKey)) {
        // Find returns a const line, so its position is used to reach the writable one. The line
        // keeps its position and its key still compares equal, so the key index stays valid; the
        // spelling of the key becomes that of iKey.
        TLine& target = section.lines[line - section.lines.data()];
        target.text = std::move(text);
        target.separator = target.text.find('=');
        if (iKey.find('=') != std::string_view::npos) section.indexed = false;
    } else {
        section.AddLine(std::move(text));
    }
    fChanged = true;
}

bool TAutoSaveMemIniFile::SectionExists(std::string_view iSection) const {
    const TSection* section = FindSection(iSection);
    return section && !section->lines.empty();
}

std::vector<std::string> TAutoSaveMemIniFile::ReadSectionValues(std::string_view iSection) const {
    std::vector<std::string> result;
    if (const TSection* section = FindSection(iSection)) {
        result.reserve(section->lines.size());
        for (const TLine& line : section->lines)
            result.push_back(line.text);
    }
    return result;
}

std::vector<std::string> TAutoSaveMemIniFile::GetSections() const {
    std::vector<std::string> result;
    result.reserve(fSections.size());
    for (const auto& section : fSections)
        result.push_back(section->name);
    return result;
}

void TAutoSaveMemIniFile::EraseSection(std::string_view iSection) {
    if (TSection* section = FindSection(iSection)) {
        // Goes first, because the name used for the lookup belongs to the section freed by the
        // next statement.
        fSectionIndex.erase(section->name);
        std::erase_if(fSections, [&](const auto& s) { return s.get() == section; });
    }
    fChanged = true;
}

void TAutoSaveMemIniFile::DeleteKey(std::string_view iSection, std::string_view iKey) {
    if (TSection* section = FindSection(iSection)) {
        if (const TLine* line = section->Find(iKey)) {
            section->lines.erase(section->lines.begin() + (line - section->lines.data()));
            // The lines behind the erased one moved up, so the stored positions are stale. After
            // the rebuild a second line with the same key, hidden until now, is the one found.
            section->indexed = false;
        }
    }
    // Set even if nothing was found; UpdateFile then sees equal text and does not write.
    fChanged = true;
}

void TAutoSaveMemIniFile::SetText(std::string_view iText) {
    Clear();
    TSection* current = nullptr; // lines before the first section are dropped
    size_t pos = 0;
    while (pos < iText.size()) {
        size_t end = iText.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = iText.size();
        const std::string_view line = TrimControl(iText.substr(pos, end - pos));
        pos = end;
        // CR LF counts as one line end, and a lone CR or LF also ends a line.
        if (pos < iText.size() && iText[pos] == '\r') ++pos;
        if (pos < iText.size() && iText[pos] == '\n') ++pos;

        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section name that occurs again, in any letter case, continues the first section,
            // so its lines are merged there.
            current = &AddSection(TrimControl(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current) continue;
        const size_t separator = line.find('=');
        if (separator == std::string_view::npos) {
            current->AddLine(std::string(line));
        } else {
            // Blanks around the first "=" go, so " a = b=c " becomes "a=b=c".
            std::string text(TrimControl(line.substr(0, separator)));
            text.append("=").append(TrimControl(line.substr(separator + 1)));
            current->AddLine(std::move(text));
        }
    }
    fChanged = false;
}

std::string TAutoSaveMemIniFile::GetText() const {
    std::string text;
    for (const auto& section : fSections) {
        text.append("[").append(section->name).append("]\r\n");
        for (const TLine& line : section->lines)
            text.append(line.text).append("\r\n");
        text.append("\r\n");
    }
    return text;
}

void TAutoSaveMemIniFile::UpdateFile() {
    std::string text = GetText();
    // Changes that ended where the file stands (a section erased and written
    // again with the same lines) leave the file alone.
    if (fDiskText && *fDiskText == text && FileExists(fFileName)) {
        fChanged = false;
        return;
    }
    // If this raises, fDiskText and fChanged keep their old state, and a later call tries again.
    WriteFileAtomic(fFileName, text);
    fDiskText = std::move(text);
    fChanged = false;
}

} // namespace korvandi
