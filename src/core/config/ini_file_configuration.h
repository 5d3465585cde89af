/*
 * Declares a settings store whose operations name a category, a section and a key, and in which
 * the category selects the file. Simple operations lock and go to the category's cached file;
 * compound ones, such as those for fonts, call the simple ones while already holding the lock. The
 * map owns the cached files, and a second list of plain pointers records the order in which they
 * were first used, so both must change together.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/base/text.h"
#include "core/config/configuration.h"

namespace korvandi {

// A forward declaration is enough here, since the header uses the class only through pointers and
// references.
class TAutoSaveMemIniFile;

// The configuration store over INI files in one folder. Each category is read
// from disk once, on first use, and served from memory afterwards; changed
// categories are written on Flush and when the store is released. One lock
// serialises every operation but ConfigExists.
class TIniFileConfiguration : public TInterfacedObject, public IConfiguration {
public:
    // iConfigFolder: the folder of the category files (a trailing "/" is added).
    explicit TIniFileConfiguration(std::string iConfigFolder);
    // Must be defined where TAutoSaveMemIniFile is complete, because destroying the map deletes
    // the files through unique_ptr.
    ~TIniFileConfiguration() override;

    // Needs no lock, as the folder is not changed after construction. The reference is valid as
    // long as the store.
    const std::string& GetConfigFolder() const { return fConfigFolder; }

    bool ConfigExists(std::string_view iCategory) override;
    bool SectionExists(std::string_view iCategory, std::string_view iSection) override;
    std::string ReadString(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                           std::string_view iDefault) override;
    // List the sections from general to specific: a value in a later one overrides those before
    // it. The same holds for the other typed "Ex" readers.
    std::string ReadStringEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                             std::string_view iKey, std::string_view iDefault) override;
    std::string ReadStringSafe(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                               std::string_view iDefault) override;
    void WriteString(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                     std::string_view iValue) override;
    int32_t ReadInteger(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                        int32_t iDefault) override;
    int32_t ReadIntegerEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                          std::string_view iKey, int32_t iDefault) override;
    void WriteInteger(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                      int32_t iValue) override;
    std::string ReadPassword(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                             std::string_view iDefault) override;
    void WritePassword(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                       std::string_view iValue) override;
    bool ReadOnOff(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                   bool iDefault) override;
    bool ReadOnOffEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                     std::string_view iKey, bool iDefault) override;
    void WriteOnOff(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                    bool iValue) override;
    TColor ReadColor(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                     TColor iDefault) override;
    TColor ReadColorEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                       std::string_view iKey, TColor iDefault) override;
    void WriteColor(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                    TColor iValue) override;
    // Fill ioFont with the defaults before the call: each part serves as the default of its own
    // read, so a part whose key is missing keeps its value.
    void ReadFont(std::string_view iCategory, std::string_view iSection, std::string_view iFontID,
                  TFontDesc& ioFont) override;
    void ReadFontEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                    std::string_view iFontID, TFontDesc& ioFont) override;
    void WriteFont(std::string_view iCategory, std::string_view iSection, std::string_view iFontID,
                   const TFontDesc& iFont) override;
    std::vector<std::string> ReadSectionValues(std::string_view iCategory,
                                               std::string_view iSection) override;
    void WriteSectionValues(std::string_view iCategory, std::string_view iSection,
                            const std::vector<std::string>& iValues) override;
    std::vector<std::string> ReadSectionValuesEx(std::string_view iCategory,
                                                 const std::vector<std::string>& iSections) override;
    std::vector<std::string> GetSections(std::string_view iCategory) override;
    void EraseSection(std::string_view iCategory, std::string_view iSection) override;
    // Drops the cached copy and deletes the file. A later use of the category goes through loading
    // again.
    void EraseCategory(std::string_view iCategory) override;
    void DeleteKey(std::string_view iCategory, std::string_view iSection, std::string_view iKey) override;
    void Flush() override;

private:
    // The category's in-memory file, loaded on first use. Call with fLock held.
    TAutoSaveMemIniFile& GetCategory(std::string_view iCategory);
    // Uses the caller's spelling of the category, while a cached file keeps the name it was first
    // opened with.
    std::string FileNameOf(std::string_view iCategory) const;

    // Recursive because public methods call each other while holding it, for example WriteFont
    // calling WriteString.
    std::recursive_mutex fLock;
    std::string fConfigFolder;
    // Owns the files. Each sits behind a unique_ptr, so its address survives a rehash. Spellings
    // that differ only in case share one entry, and with it one file.
    std::unordered_map<std::string, std::unique_ptr<TAutoSaveMemIniFile>, TTextIgnoreCaseHash,
                       TTextIgnoreCaseEqual>
        fCategories;
    // Does not own its entries: GetCategory adds one with each new map entry, and EraseCategory
    // takes it out before the object is destroyed. The destructor walks this list too.
    std::vector<TAutoSaveMemIniFile*> fCategoryOrder; // order of first use, for Flush
};

} // namespace korvandi
