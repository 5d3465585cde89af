#pragma once

// Reading and writing enumeration values and sets in the configuration store.
// Option sets keep one on/off key per value, named by the value's name text;
// item type and cue position sets are comma lists of name texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/enums.h"
#include "core/config/configuration.h"

namespace korvandi {

inline constexpr const char* kDefaultDirectoriesCategory = "defaultdirectories";
inline constexpr const char* kDefaultDirectoriesSection = "DefaultDirectories";

// The members of a stored comma list: split at commas and blanks, an item in
// double quotes may hold both (a doubled quote stands for one).
std::vector<std::string> SplitCommaList(std::string_view iText);
// Reads a key with a default that no stored value takes; nothing when the key is missing.
std::optional<std::string> ReadOptionalString(IConfiguration& iConfig, std::string_view iCategory,
                                              std::string_view iSection, std::string_view iKey);

// Every value whose name text (letter case ignored) is in the stored list;
// iDefault when the key is missing, the empty set when it is empty.
template <class TSetType>
TSetType ReadCommaListSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                          TSetType iDefault, std::string_view iKey) {
    using E = typename TSetType::TValue;
    const auto text = ReadOptionalString(iConfig, iCategory, iSection, iKey);
    if (!text) return iDefault;
    TSetType result;
    for (const std::string& item : SplitCommaList(*text))
        if (const auto value = FindEnumByName<E>(item, TNameMatch::IgnoreCase)) result.Include(*value);
    return result;
}

// The members' name texts in ordinal order, joined by ",".
template <class TSetType>
void WriteCommaListSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                       TSetType iValue, std::string_view iKey) {
    using E = typename TSetType::TValue;
    std::string text;
    for (int i = 0; i < EnumCount<E>; ++i) {
        if (!iValue.Contains(static_cast<E>(i))) continue;
        if (!text.empty()) text += ',';
        text += EnumToStr(static_cast<E>(i));
    }
    iConfig.WriteString(iCategory, iSection, iKey, text);
}

// One on/off key per value; a missing key keeps the value's membership of iDefault.
template <class TSetType>
TSetType ReadOnOffSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                      TSetType iDefault) {
    using E = typename TSetType::TValue;
    TSetType result;
    for (int i = 0; i < EnumCount<E>; ++i) {
        const E value = static_cast<E>(i);
        if (iConfig.ReadOnOff(iCategory, iSection, EnumToStr(value), iDefault.Contains(value)))
            result.Include(value);
    }
    return result;
}

// Writes every value's key, "on" for members and "off" for the others.
template <class TSetType>
void WriteOnOffSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                   TSetType iValue) {
    using E = typename TSetType::TValue;
    for (int i = 0; i < EnumCount<E>; ++i)
        iConfig.WriteOnOff(iCategory, iSection, EnumToStr(static_cast<E>(i)),
                           iValue.Contains(static_cast<E>(i)));
}

TPlaylistItemTypes ReadPlaylistItemTypes(IConfiguration& iConfig, std::string_view iCategory,
                                         std::string_view iSection, TPlaylistItemTypes iDefault,
                                         std::string_view iKey);
// Removes the key when the set equals the default.
void WritePlaylistItemTypes(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                            TPlaylistItemTypes iDefault, TPlaylistItemTypes iValue, std::string_view iKey);
TCuePositionTypes ReadCuePositionTypes(IConfiguration& iConfig, std::string_view iCategory,
                                       std::string_view iSection, TCuePositionTypes iDefault,
                                       std::string_view iKey);
void WriteCuePositionTypes(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                           TCuePositionTypes iValue, std::string_view iKey);

// The on/off sets under their own names. Engine options are only read.
inline constexpr auto ReadFeatures = &ReadOnOffSet<TKorvandiFeatures>;
inline constexpr auto WriteFeatures = &WriteOnOffSet<TKorvandiFeatures>;
inline constexpr auto ReadGlobalOptions = &ReadOnOffSet<TGlobalOptions>;
inline constexpr auto WriteGlobalOptions = &WriteOnOffSet<TGlobalOptions>;
inline constexpr auto ReadFileImportOptions = &ReadOnOffSet<TFileImportOptions>;
inline constexpr auto WriteFileImportOptions = &WriteOnOffSet<TFileImportOptions>;
inline constexpr auto ReadEngineOptions = &ReadOnOffSet<TEngineOptions>;
inline constexpr auto ReadPlayerControlOptions = &ReadOnOffSet<TPlayerControlOptions>;
inline constexpr auto WritePlayerControlOptions = &WriteOnOffSet<TPlayerControlOptions>;
inline constexpr auto ReadPlaybackControlOptions = &ReadOnOffSet<TPlaybackControlOptions>;
inline constexpr auto WritePlaybackControlOptions = &WriteOnOffSet<TPlaybackControlOptions>;
inline constexpr auto ReadCartwallControlOptions = &ReadOnOffSet<TCartwallControlOptions>;
inline constexpr auto WriteCartwallControlOptions = &WriteOnOffSet<TCartwallControlOptions>;
inline constexpr auto ReadFileManagementOptions = &ReadOnOffSet<TFileManagementOptions>;
inline constexpr auto WriteFileManagementOptions = &WriteOnOffSet<TFileManagementOptions>;
inline constexpr auto ReadLogCategories = &ReadOnOffSet<TLogCategories>;
inline constexpr auto WriteLogCategories = &WriteOnOffSet<TLogCategories>;

// The command whose name text equals the stored text exactly, else iDefault.
TPlayerCommand ReadPlayerCommand(IConfiguration& iConfig, std::string_view iCategory,
                                 std::string_view iSection, TPlayerCommand iDefault, std::string_view iKey);
void WritePlayerCommand(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                        TPlayerCommand iValue, std::string_view iKey);

// The folder stored for a kind of file dialog, or iDefault. The folder is
// handed to the dialog; the process's current directory is never changed.
std::string ReadDefaultDirectory(IConfiguration& iConfig, TDefaultDirectory iKind, std::string_view iDefault);

} // namespace korvandi
