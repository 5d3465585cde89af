#include "core/base/enum_text.h"

#include "core/base/text.h"
#include "core/base/translate.h"

namespace korvandi {

namespace {

std::string TranslateDisplayText(const char* iText) {
    // The empty key would fetch the catalogue's header.
    return *iText ? Translate(iText) : std::string();
}

} // namespace

namespace detail {

std::string NameText(const TEnumTypeInfo& iInfo, unsigned iOrdinal) {
    return iOrdinal < iInfo.Values.size() ? iInfo.Values[iOrdinal].Name : "";
}

std::string DisplayText(const TEnumTypeInfo& iInfo, unsigned iOrdinal) {
    if (iOrdinal >= iInfo.Values.size()) return TranslateDisplayText(iInfo.UnknownDisplay);
    const TEnumValueText& value = iInfo.Values[iOrdinal];
    if (!value.Display) return "";
    if (value.Fixed) return value.Display;
    std::string text = TranslateDisplayText(value.Display);
    if (value.Number > 0) {
        // Replaced by hand: a translated format must not be able to ask for
        // arguments we do not pass.
        const size_t at = text.find("%d");
        if (at != std::string::npos) text.replace(at, 2, std::to_string(value.Number));
    }
    return text;
}

int FindNameText(const TEnumTypeInfo& iInfo, std::string_view iText, TNameMatch iMatch) {
    for (size_t i = 0; i < iInfo.Values.size(); ++i) {
        const std::string_view name = iInfo.Values[i].Name;
        if (iMatch == TNameMatch::Exact ? name == iText : SameText(name, iText)) return static_cast<int>(i);
    }
    return -1;
}

} // namespace detail

} // namespace korvandi
