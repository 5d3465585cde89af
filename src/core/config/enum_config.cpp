/*
 * Stores enumeration values and sets as text and reads them back. The typed set functions pass
 * their arguments to the header's templates, whose comma list reader calls back into this code:
 * first to tell a missing key from an empty one, then to split the text into names. Only a missing
 * key gives the default set.
 */
#include "core/config/enum_config.h"

#include "core/base/string_list.h"

namespace korvandi {

// For example, the text a,"b,c" gives the two items a and b,c.
std::vector<std::string> SplitCommaList(std::string_view iText) {
    TStringList list;
    list.SetCommaText(iText);
    std::vector<std::string> items;
    for (const TStringList::TEntry& entry : list.Entries())
        items.push_back(entry.Text);
    return items;
}

std::optional<std::string> ReadOptionalString(IConfiguration& iConfig, std::string_view iCategory,
                                              std::string_view iSection, std::string_view iKey) {
    // The sentinel goes in as the default, so getting it back means that the key is missing. A
    // stored empty text is returned as an empty string, which the set readers take as an empty
    // set.
    std::string text = iConfig.ReadString(iCategory, iSection, iKey, kMissingKeySentinel);
    if (text == kMissingKeySentinel) return std::nullopt;
    return text;
}

TPlaylistItemTypes ReadPlaylistItemTypes(IConfiguration& iConfig, std::string_view iCategory,
                                         std::string_view iSection, TPlaylistItemTypes iDefault,
                                         std::string_view iKey) {
    return ReadCommaListSet(iConfig, iCategory, iSection, iDefault, iKey);
}

void WritePlaylistItemTypes(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                            TPlaylistItemTypes iDefault, TPlaylistItemTypes iValue, std::string_view iKey) {
    // A deleted key reads back as the reader's default, so reader and writer must be given the
    // same iDefault or the set changes between saving and loading.
    if (iValue == iDefault)
        iConfig.DeleteKey(iCategory, iSection, iKey);
    else
        WriteCommaListSet(iConfig, iCategory, iSection, iValue, iKey);
}

TCuePositionTypes ReadCuePositionTypes(IConfiguration& iConfig, std::string_view iCategory,
                                       std::string_view iSection, TCuePositionTypes iDefault,
                                       std::string_view iKey) {
    return ReadCommaListSet(iConfig, iCategory, iSection, iDefault, iKey);
}

void WriteCuePositionTypes(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                           TCuePositionTypes iValue, std::string_view iKey) {
    // Written even when the set is empty, since a missing key would bring back the reader's
    // default instead.
    WriteCommaListSet(iConfig, iCategory, iSection, iValue, iKey);
}

TPlayerCommand ReadPlayerCommand(IConfiguration& iConfig, std::string_view iCategory,
                                 std::string_view iSection, TPlayerCommand iDefault, std::string_view iKey) {
    // A missing key and a stored empty text look the same here, unlike in the comma list readers;
    // StrToEnum gets iDefault for text that names no command.
    return StrToEnum(iConfig.ReadString(iCategory, iSection, iKey, ""), iDefault);
}

void WritePlayerCommand(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                        TPlayerCommand iValue, std::string_view iKey) {
    iConfig.WriteString(iCategory, iSection, iKey, PlayerCommandToStr(iValue));
}

std::string ReadDefaultDirectory(IConfiguration& iConfig, TDefaultDirectory iKind,
                                 std::string_view iDefault) {
    // The name text of the dialog kind serves as the key, so renaming a kind would lose sight of
    // the folder stored for it.
    return iConfig.ReadString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection,
                              DefaultDirectoryToStr(iKind), iDefault);
}

} // namespace korvandi
