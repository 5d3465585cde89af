#include "core/enum_config.h"

namespace korvandi {

namespace {

// A default no stored value takes, to tell a missing key from any value.
constexpr const char* kMissingKeySentinel = "kronenexport";

bool IsBlank(char c) {
    return c > 0 && c <= ' ';
}

} // namespace

std::vector<std::string> SplitCommaList(std::string_view iText) {
    std::vector<std::string> items;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < iText.size() && IsBlank(iText[i]))
            ++i;
    };
    skipBlanks();
    while (i < iText.size()) {
        std::string item;
        if (iText[i] == '"') {
            // Up to the closing quote; a doubled quote is one quote.
            for (++i; i < iText.size(); ++i) {
                if (iText[i] != '"') {
                    item += iText[i];
                } else if (i + 1 < iText.size() && iText[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < iText.size() && !IsBlank(iText[i]) && iText[i] != ',')
                item += iText[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < iText.size() && iText[i] == ',') {
            if (i + 1 == iText.size()) items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

std::optional<std::string> ReadOptionalString(IOptionStore& iConfig, const std::string& iCategory,
                                              const std::string& iSection, const std::string& iKey) {
    std::string text = iConfig.ReadString(iCategory, iSection, iKey, kMissingKeySentinel);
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
    WriteCommaListSet(iConfig, iCategory, iSection, iValue, iKey);
}

TPlayerCommand ReadPlayerCommand(IOptionStore& iConfig, const std::string& iCategory,
                                 const std::string& iSection, TPlayerCommand iDefault,
                                 const std::string& iKey) {
    return StrToEnum(iConfig.ReadString(iCategory, iSection, iKey, ""), iDefault);
}

void WritePlayerCommand(IOptionStore& iConfig, const std::string& iCategory, const std::string& iSection,
                        TPlayerCommand iValue, const std::string& iKey) {
    iConfig.WriteString(iCategory, iSection, iKey, PlayerCommandToStr(iValue));
}

std::string ReadDefaultDirectory(IOptionStore& iConfig, TDefaultDirectory iKind,
                                 const std::string& iDefault) {
    return iConfig.ReadString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection,
                              DefaultDirectoryToStr(iKind), iDefault);
}

} // namespace korvandi
