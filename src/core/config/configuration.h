#pragma once

// The configuration store: every setting of the system, addressed by
// category (one INI file each in the config folder), section and key.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/value_conversions.h"

namespace korvandi {

class IInstanceData;

// The folder of the category files inside the data folder.
inline constexpr const char* kConfigFolderName = "config";

// The main category, named after the product: file "Korvandi.ini".
inline constexpr std::string_view ccMain = "Korvandi";

// The default readers pass to tell a missing key from a stored value.
inline constexpr std::string_view kMissingKeySentinel = "kronenexport";

// Font style bits as stored under "...FontStyle".
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// What the store keeps of a font; the GUI maps it onto its own font type.
struct TFontDesc {
    std::string Name;
    int Size = 0;  // points
    int Style = 0; // TFontStyle bits
    TColor Color = 0;

    friend bool operator==(const TFontDesc&, const TFontDesc&) = default;
};

// Key suffixes of the four keys that store a font under its identifier.
inline constexpr std::string_view kFontNameKey = "FontName";
inline constexpr std::string_view kFontSizeKey = "FontSize";
inline constexpr std::string_view kFontStyleKey = "FontStyle";
inline constexpr std::string_view kFontColorKey = "FontColor";

// Lists of lines and names are returned as vectors of strings.
class IConfiguration : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{76548E84-3866-4225-BBE5-091CBFD802E2}");

    // Whether the category's file exists on disk; the memory copy is not asked.
    virtual bool ConfigExists(std::string_view iCategory) = 0;
    // Whether the section exists and holds at least one line.
    virtual bool SectionExists(std::string_view iCategory, std::string_view iSection) = 0;

    virtual std::string ReadString(std::string_view iCategory, std::string_view iSection,
                                   std::string_view iKey, std::string_view iDefault) = 0;
    // Folds over the sections in order: the last section that holds the key wins.
    virtual std::string ReadStringEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                                     std::string_view iKey, std::string_view iDefault) = 0;
    // Like ReadString, but a stored value always comes back without its quotes.
    virtual std::string ReadStringSafe(std::string_view iCategory, std::string_view iSection,
                                       std::string_view iKey, std::string_view iDefault) = 0;
    virtual void WriteString(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                             std::string_view iValue) = 0;

    // Decimal, or hexadecimal after "0x" or "$"; anything else gives iDefault.
    virtual int32_t ReadInteger(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                                int32_t iDefault) = 0;
    virtual int32_t ReadIntegerEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                                  std::string_view iKey, int32_t iDefault) = 0;
    virtual void WriteInteger(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                              int32_t iValue) = 0;

    // Stored as "base64:" and the Base64 text; plain text without the prefix still reads.
    virtual std::string ReadPassword(std::string_view iCategory, std::string_view iSection,
                                     std::string_view iKey, std::string_view iDefault) = 0;
    virtual void WritePassword(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                               std::string_view iValue) = 0;

    // "on" or "off"; only "on" and "true" (exactly) read as on.
    virtual bool ReadOnOff(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                           bool iDefault) = 0;
    virtual bool ReadOnOffEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                             std::string_view iKey, bool iDefault) = 0;
    virtual void WriteOnOff(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                            bool iValue) = 0;

    // "#RRGGBB" or a decimal colour number; a malformed "#" text raises EConvertError.
    virtual TColor ReadColor(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                             TColor iDefault) = 0;
    virtual TColor ReadColorEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                               std::string_view iKey, TColor iDefault) = 0;
    virtual void WriteColor(std::string_view iCategory, std::string_view iSection, std::string_view iKey,
                            TColor iValue) = 0;

    // Each of the four font keys defaults to the font's current property.
    virtual void ReadFont(std::string_view iCategory, std::string_view iSection, std::string_view iFontID,
                          TFontDesc& ioFont) = 0;
    virtual void ReadFontEx(std::string_view iCategory, const std::vector<std::string>& iSections,
                            std::string_view iFontID, TFontDesc& ioFont) = 0;
    virtual void WriteFont(std::string_view iCategory, std::string_view iSection, std::string_view iFontID,
                           const TFontDesc& iFont) = 0;

    // The section's lines as held (name=value, quotes kept); empty for a missing section.
    virtual std::vector<std::string> ReadSectionValues(std::string_view iCategory,
                                                       std::string_view iSection) = 0;
    // WriteString for each name=value line in order; other keys of the section stay.
    virtual void WriteSectionValues(std::string_view iCategory, std::string_view iSection,
                                    const std::vector<std::string>& iValues) = 0;
    // The lines of all the sections, section after section, in one list.
    virtual std::vector<std::string> ReadSectionValuesEx(std::string_view iCategory,
                                                         const std::vector<std::string>& iSections) = 0;
    // Section names in file order.
    virtual std::vector<std::string> GetSections(std::string_view iCategory) = 0;

    virtual void EraseSection(std::string_view iCategory, std::string_view iSection) = 0;
    // Drops the category from memory and deletes its file.
    virtual void EraseCategory(std::string_view iCategory) = 0;
    virtual void DeleteKey(std::string_view iCategory, std::string_view iSection, std::string_view iKey) = 0;
    // Writes every category changed since it was last written; raises EOSError
    // on the first file that cannot be written (that one stays changed).
    virtual void Flush() = 0;
};

// The instance's configuration store; raises EAssertionFailed once it is gone
// (after Finalize), where a null reference would crash the caller.
IConfiguration& ConfigOf(IInstanceData& iInstance);

} // namespace korvandi
