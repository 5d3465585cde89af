/*
 * Keeps settings in INI files, one per category, and works on copies held in memory. Typed values
 * are turned into text and pass through ReadString and WriteString, which take the lock and ask
 * GetCategory for the file; the first such request for a category loads it. Flush and the
 * destructor write back the files that report a change. The typed readers that take a list of
 * sections repeat the single-section read, feeding each result into the next as its default.
 */
#include "core/config/ini_file_configuration.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "core/config/auto_save_mem_ini_file.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Never a real value: tells "missing" apart from "stored equal to the default".
constexpr std::string_view kIniExtension = ".ini";
constexpr std::string_view kTrue = "true";

// The "Ex" readers: each section is read with the result so far as its
// default, so the last section in the list that holds the key wins.
template <class T, class TRead>
T FoldSections(const std::vector<std::string>& iSections, T iResult, TRead&& iRead) {
    // An empty list returns iResult untouched. With a default of 5, section A holding 7 and
    // section B without the key, the calls are iRead(A, 5) = 7 and iRead(B, 7) = 7; if B held 9,
    // the result would be 9.
    for (const std::string& section : iSections)
        iResult = iRead(section, iResult);
    return iResult;
}

// Callers pass the temporary string on as a string_view, which is valid only until the end of that
// full expression.
std::string FontKey(std::string_view iFontID, std::string_view iSuffix) {
    return std::string(iFontID).append(iSuffix);
}

} // namespace

TIniFileConfiguration::TIniFileConfiguration(std::string iConfigFolder)
    : fConfigFolder(std::move(iConfigFolder)) {
    // FileNameOf appends the category directly, so the folder must end in "/". Emptiness is tested
    // first because back() on an empty string is undefined.
    if (fConfigFolder.empty() || fConfigFolder.back() != '/') fConfigFolder += '/';
}

TIniFileConfiguration::~TIniFileConfiguration() {
    // The last chance to keep changes: write every changed category, each on its own,
    // so one unwritable file does not cost the others.
    for (TAutoSaveMemIniFile* file : fCategoryOrder) {
        if (!file->GetChanged()) continue;
        try {
            file->UpdateFile();
        } catch (const std::exception& e) {
            // An exception leaving a destructor would end the program, so a failed save is
            // reported here and the loop goes on. Flush lets the exception reach its caller
            // instead.
            std::fprintf(stderr, "Configuration not saved: %s\n", e.what());
        }
    }
}

std::string TIniFileConfiguration::FileNameOf(std::string_view iCategory) const {
    // The folder "/data/cfg" and the category "Audio" give "/data/cfg/Audio.ini"; the constructor
    // has added the slash between them.
    return std::string(fConfigFolder).append(iCategory).append(kIniExtension);
}

TAutoSaveMemIniFile& TIniFileConfiguration::GetCategory(std::string_view iCategory) {
    const auto found = fCategories.find(iCategory);
    if (found != fCategories.end()) return *found->second;
    // A file that cannot be read raises here and is not cached, so a later call
    // tries again and nothing ever overwrites a file we could not read.
    auto file = std::make_unique<TAutoSaveMemIniFile>(FileNameOf(iCategory));
    // Taken before the move, since file is null afterwards. The object keeps its address when the
    // map grows, so this reference and the pointer in fCategoryOrder hold until EraseCategory
    // removes the entry.
    TAutoSaveMemIniFile& result = *file;
    fCategories.emplace(std::string(iCategory), std::move(file));
    fCategoryOrder.push_back(&result);
    return result;
}

bool TIniFileConfiguration::ConfigExists(std::string_view iCategory) {
    std::error_code error;
    // Asks the disk, not the cache: a category that so far exists only in memory gives false. The
    // overload with an error code does not throw, so a failed query also gives false.
    return std::filesystem::is_regular_file(FileNameOf(iCategory), error);
}

bool TIniFileConfiguration::SectionExists(std::string_view iCategory, std::string_view iSection) {
    std::lock_guard lock(fLock);
    return GetCategory(iCategory).SectionExists(iSection);
}

std::string TIniFileConfiguration::ReadString(std::string_view iCategory, std::string_view iSection,
                                              std::string_view iKey, std::string_view iDefault) {
    std::lock_guard lock(fLock);
    return GetCategory(iCategory).ReadString(iSection, iKey, iDefault);
}

std::string TIniFileConfiguration::ReadStringEx(std::string_view iCategory,
                                                const std::vector<std::string>& iSections,
                                                std::string_view iKey, std::string_view iDefault) {
    return FoldSections(iSections, std::string(iDefault),
                        [&](const std::string& iSection, const std::string& iSoFar) {
                            return ReadString(iCategory, iSection, iKey, iSoFar);
                        });
}

std::string TIniFileConfiguration::ReadStringSafe(std::string_view iCategory, std::string_view iSection,
                                                  std::string_view iKey, std::string_view iDefault) {
    // The sentinel goes in as the default, so getting it back means the key is missing. A stored
    // value equal to the sentinel would be taken for a missing key too.
    std::string result = ReadString(iCategory, iSection, iKey, kMissingKeySentinel);
    if (result == kMissingKeySentinel) return std::string(iDefault);
    return result;
}

void TIniFileConfiguration::WriteString(std::string_view iCategory, std::string_view iSection,
                                        std::string_view iKey, std::string_view iValue) {
    std::lock_guard lock(fLock);
    GetCategory(iCategory).WriteString(iSection, iKey, iValue);
}

int32_t TIniFileConfiguration::ReadInteger(std::string_view iCategory, std::string_view iSection,
                                           std::string_view iKey, int32_t iDefault) {
    // TryStrToInt takes decimal and both hexadecimal forms, "0x" and "$".
    int32_t value;
    // Both a missing key and a text the parser refuses end in iDefault, without an exception. A
    // stored "$1F" or "0x1F" gives 31.
    return TryStrToInt(ReadString(iCategory, iSection, iKey, ""), value) ? value : iDefault;
}

int32_t TIniFileConfiguration::ReadIntegerEx(std::string_view iCategory,
                                             const std::vector<std::string>& iSections, std::string_view iKey,
                                             int32_t iDefault) {
    // A later section whose text is no number does not undo an earlier one: with "12" in the first
    // and "abc" in the second, the second read has 12 as its default and returns it.
    return FoldSections(iSections, iDefault, [&](const std::string& iSection, int32_t iSoFar) {
        return ReadInteger(iCategory, iSection, iKey, iSoFar);
    });
}

void TIniFileConfiguration::WriteInteger(std::string_view iCategory, std::string_view iSection,
                                         std::string_view iKey, int32_t iValue) {
    WriteString(iCategory, iSection, iKey, std::to_string(iValue));
}

std::string TIniFileConfiguration::ReadPassword(std::string_view iCategory, std::string_view iSection,
                                                std::string_view iKey, std::string_view iDefault) {
    return DecodeBase64Value(ReadString(iCategory, iSection, iKey, iDefault));
}

void TIniFileConfiguration::WritePassword(std::string_view iCategory, std::string_view iSection,
                                          std::string_view iKey, std::string_view iValue) {
    WriteString(iCategory, iSection, iKey, EncodeBase64Value(iValue));
}

bool TIniFileConfiguration::ReadOnOff(std::string_view iCategory, std::string_view iSection,
                                      std::string_view iKey, bool iDefault) {
    const std::string text = ReadString(iCategory, iSection, iKey, iDefault ? kOn : kOff);
    // The match is exact, and a stored text that equals neither word reads as false, not as
    // iDefault. In ReadOnOffEx such a text in a later section therefore replaces an earlier true.
    return text == kOn || text == kTrue;
}

bool TIniFileConfiguration::ReadOnOffEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                                        std::string_view iKey, bool iDefault) {
    return FoldSections(iSections, iDefault, [&](const std::string& iSection, bool iSoFar) {
        return ReadOnOff(iCategory, iSection, iKey, iSoFar);
    });
}

void TIniFileConfiguration::WriteOnOff(std::string_view iCategory, std::string_view iSection,
                                       std::string_view iKey, bool iValue) {
    WriteString(iCategory, iSection, iKey, BoolToOnOff(iValue));
}

TColor TIniFileConfiguration::ReadColor(std::string_view iCategory, std::string_view iSection,
                                        std::string_view iKey, TColor iDefault) {
    const std::string text = ReadString(iCategory, iSection, iKey, "");
    // A key stored with empty text counts as missing, so in ReadColorEx the colour from an earlier
    // section stays.
    if (text.empty()) return iDefault;
    return StrToColorSafe(text, iDefault);
}

TColor TIniFileConfiguration::ReadColorEx(std::string_view iCategory,
                                          const std::vector<std::string>& iSections, std::string_view iKey,
                                          TColor iDefault) {
    return FoldSections(iSections, iDefault, [&](const std::string& iSection, TColor iSoFar) {
        return ReadColor(iCategory, iSection, iKey, iSoFar);
    });
}

void TIniFileConfiguration::WriteColor(std::string_view iCategory, std::string_view iSection,
                                       std::string_view iKey, TColor iValue) {
    WriteString(iCategory, iSection, iKey, ColorToHTMLStr(iValue));
}

void TIniFileConfiguration::ReadFont(std::string_view iCategory, std::string_view iSection,
                                     std::string_view iFontID, TFontDesc& ioFont) {
    // Held across all four reads so that no write from another thread can mix two fonts. The
    // nested readers lock again, which needs the recursive mutex.
    std::lock_guard lock(fLock);
    ioFont.Name = ReadString(iCategory, iSection, FontKey(iFontID, kFontNameKey), ioFont.Name);
    ioFont.Size = ReadInteger(iCategory, iSection, FontKey(iFontID, kFontSizeKey), ioFont.Size);
    ioFont.Style = ReadInteger(iCategory, iSection, FontKey(iFontID, kFontStyleKey), ioFont.Style);
    ioFont.Color = ReadColor(iCategory, iSection, FontKey(iFontID, kFontColorKey), ioFont.Color);
}

void TIniFileConfiguration::ReadFontEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                                       std::string_view iFontID, TFontDesc& ioFont) {
    // Sections override part by part: if the first holds name and size and the second only a size,
    // the font ends with the first's name and the second's size.
    for (const std::string& section : iSections)
        ReadFont(iCategory, section, iFontID, ioFont);
}

void TIniFileConfiguration::WriteFont(std::string_view iCategory, std::string_view iSection,
                                      std::string_view iFontID, const TFontDesc& iFont) {
    std::lock_guard lock(fLock);
    WriteString(iCategory, iSection, FontKey(iFontID, kFontNameKey), iFont.Name);
    WriteInteger(iCategory, iSection, FontKey(iFontID, kFontSizeKey), iFont.Size);
    WriteInteger(iCategory, iSection, FontKey(iFontID, kFontStyleKey), iFont.Style);
    WriteColor(iCategory, iSection, FontKey(iFontID, kFontColorKey), iFont.Color);
}

std::vector<std::string> TIniFileConfiguration::ReadSectionValues(std::string_view iCategory,
                                                                  std::string_view iSection) {
    std::lock_guard lock(fLock);
    return GetCategory(iCategory).ReadSectionValues(iSection);
}

void TIniFileConfiguration::WriteSectionValues(std::string_view iCategory, std::string_view iSection,
                                               const std::vector<std::string>& iValues) {
    std::lock_guard lock(fLock);
    // This merges into the section: keys that iValues does not name are left alone, and of two
    // lines with the same name the later one is written last.
    for (const std::string& line : iValues) {
        const size_t separator = line.find('=');
        if (separator == std::string::npos) continue; // not a name=value line
        // Only the first "=" separates, so "Title=a=b" writes the value "a=b" under the key
        // "Title".
        WriteString(iCategory, iSection, std::string_view(line).substr(0, separator),
                    std::string_view(line).substr(separator + 1));
    }
}

std::vector<std::string>
TIniFileConfiguration::ReadSectionValuesEx(std::string_view iCategory,
                                           const std::vector<std::string>& iSections) {
    std::lock_guard lock(fLock);
    std::vector<std::string> result;
    for (const std::string& section : iSections) {
        std::vector<std::string> lines = GetCategory(iCategory).ReadSectionValues(section);
        // Lines are appended in section order and not merged, so a key held by two sections
        // appears twice, unlike in the typed readers, where one value wins.
        result.insert(result.end(), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
    }
    return result;
}

std::vector<std::string> TIniFileConfiguration::GetSections(std::string_view iCategory) {
    std::lock_guard lock(fLock);
    return GetCategory(iCategory).GetSections();
}

void TIniFileConfiguration::EraseSection(std::string_view iCategory, std::string_view iSection) {
    std::lock_guard lock(fLock);
    GetCategory(iCategory).EraseSection(iSection);
}

void TIniFileConfiguration::EraseCategory(std::string_view iCategory) {
    // Held until the file is gone, so that no other thread can load the category again between
    // dropping the copy and deleting the file.
    std::lock_guard lock(fLock);
    std::string fileName = FileNameOf(iCategory);
    const auto found = fCategories.find(iCategory);
    if (found != fCategories.end()) {
        fileName = found->second->GetFileName(); // the name as first used
        // The plain pointer must leave the list before the map destroys the object, or Flush and
        // the destructor would follow a dangling pointer.
        std::erase(fCategoryOrder, found->second.get());
        fCategories.erase(found);
    }
    // A file that does not exist counts as deleted, since a category may never have been written
    // to disk.
    if (std::remove(fileName.c_str()) != 0 && errno != ENOENT) {
        // Copied at once, because the formatting calls below may change errno.
        const int error = errno;
        throw EOSError(error, fmt::format("Cannot delete file \"{}\". {}", fileName, std::strerror(error)));
    }
}

void TIniFileConfiguration::DeleteKey(std::string_view iCategory, std::string_view iSection,
                                      std::string_view iKey) {
    std::lock_guard lock(fLock);
    GetCategory(iCategory).DeleteKey(iSection, iKey);
}

void TIniFileConfiguration::Flush() {
    std::lock_guard lock(fLock);
    // An exception from UpdateFile ends the loop, so the categories after that one are not written
    // by this call.
    for (TAutoSaveMemIniFile* file : fCategoryOrder)
        if (file->GetChanged()) file->UpdateFile();
}

} // namespace korvandi
