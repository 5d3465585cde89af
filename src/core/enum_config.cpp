/*
 * Turns option store texts into typed settings and back: sets of item types and cue positions,
 * player commands and default folders. The set functions hand over to shared comma list helpers,
 * and the readers take the caller's default instead of raising for a missing key. Nothing is
 * cached here, so each call goes to the store it is given.
 */
#include "core/enum_config.h"

#include "core/string_list.h"

namespace korvandi {

namespace {

// A default no stored value takes, to tell a missing key from any value.
constexpr const char* kMissingKeySentinel = "kronenexport";

} // namespace

// The parsing is left to TStringList's comma text rules, so quoting is handled as it is there;
// only the entry texts are copied out, in list order.
std::vector<std::string> SplitCommaList(std::string_view iText) {
    TStringList list;
    list.SetCommaText(iText);
    std::vector<std::string> items;
    for (const TStringList::TEntry& entry : list.Entries())
        items.push_back(entry.Text);
    return items;
}

std::optional<std::string> ReadOptionalString(IOptionStore& iConfig, const std::string& iCategory,
                                              const std::string& iSection, const std::string& iKey) {
    std::string text = iConfig.ReadString(iCategory, iSection, iKey, kMissingKeySentinel);
    // Getting the sentinel back means the store fell back to the default. An empty text differs
    // from it and is returned as a value, so callers can tell "set to nothing" from "not set".
    if (text == kMissingKeySentinel) return std::nullopt;
    return text;
}

TPlaylistItemTypes ReadPlaylistItemTypes(IOptionStore& iConfig, const std::string& iCategory,
                                         const std::string& iSection, TPlaylistItemTypes iDefault,
                                         const std::string& iKey) {
    return ReadCommaListSet(iConfig, iCategory, iSection, iDefault, iKey);
}

void WritePlaylistItemTypes(IOptionStore& iConfig, const std::string& iCategory, const std::string& iSection,
                            TPlaylistItemTypes iDefault, TPlaylistItemTypes iValue, const std::string& iKey) {
    // A value equal to the default is kept as a missing key, so the reader must pass the same
    // iDefault to get it back. Without the delete, an older differing value would stay in the
    // store and win.
    if (iValue == iDefault)
        iConfig.DeleteKey(iCategory, iSection, iKey);
    else
        WriteCommaListSet(iConfig, iCategory, iSection, iValue, iKey);
}

TCuePositionTypes ReadCuePositionTypes(IOptionStore& iConfig, const std::string& iCategory,
                                       const std::string& iSection, TCuePositionTypes iDefault,
                                       const std::string& iKey) {
    return ReadCommaListSet(iConfig, iCategory, iSection, iDefault, iKey);
}

void WriteCuePositionTypes(IOptionStore& iConfig, const std::string& iCategory, const std::string& iSection,
                           TCuePositionTypes iValue, const std::string& iKey) {
    // There is no default to compare with here, so the set is written even when it equals the one
    // a reader would assume.
    WriteCommaListSet(iConfig, iCategory, iSection, iValue, iKey);
}

TPlayerCommand ReadPlayerCommand(IOptionStore& iConfig, const std::string& iCategory,
                                 const std::string& iSection, TPlayerCommand iDefault,
                                 const std::string& iKey) {
    // iDefault goes to the text conversion and not to the store, because the store works on texts
    // and the default is an enum value.
    return StrToEnum(iConfig.ReadString(iCategory, iSection, iKey, ""), iDefault);
}

void WritePlayerCommand(IOptionStore& iConfig, const std::string& iCategory, const std::string& iSection,
                        TPlayerCommand iValue, const std::string& iKey) {
    iConfig.WriteString(iCategory, iSection, iKey, PlayerCommandToStr(iValue));
}

std::string ReadDefaultDirectory(IOptionStore& iConfig, TDefaultDirectory iKind,
                                 const std::string& iDefault) {
    // The folder kind's text serves as the key, so all kinds share one section; changing such a
    // text would lose the folder stored under it.
    return iConfig.ReadString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection,
                              DefaultDirectoryToStr(iKind), iDefault);
}

} // namespace korvandi
