/*
 * Copies, loads and saves the settings of a database template item and converts its fix time to
 * and from text. Saving writes a setting only when it differs from its default, and loading turns
 * most absent attributes back into that default. Loading also accepts Fixed and Optional as child
 * elements, which take precedence over the attributes.
 */
#include "playlist/items/db_template_item.h"

#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"

namespace korvandi {

namespace {

constexpr const char* kFixedAttribute = "Fixed";
constexpr const char* kOptionalAttribute = "Optional";
constexpr const char* kTimingAttribute = "Timing";
constexpr const char* kFixTimeAttribute = "FixTime";
constexpr const char* kOpenerAttribute = "Opener";
constexpr const char* kCloserAttribute = "Closer";
constexpr const char* kOpenerCloserContainerAttribute = "OpenerCloserContainer";
constexpr const char* kFixTimeFormat = "hh:nn:ss";

// Only the exact text "1" counts as set; a missing attribute or a text such as "true" reads as
// false.
bool IsSet(const TRef<IXMLNode>& iXML, const char* iName) {
    return GetElementAttribute(iXML, iName) == "1";
}

} // namespace

// Invariant settings keep the stored text independent of the user's locale. Any date part is
// dropped: 0.25 of a day becomes "06:00:00".
std::string DBTemplateFixTimeToStr(TDateTime iValue) {
    return FormatDateTime(kFixTimeFormat, iValue, InvariantFormatSettings());
}

// Tries the invariant format first, then the user's locale. Empty text and text that neither can
// read give 0, which is the same as midnight. A value of 45000.25 is reduced to 0.25, that is
// 06:00.
TDateTime StrToDBTemplateFixTime(const std::string& iText) {
    if (iText.empty()) return 0;
    for (const TFormatSettings* settings : {&InvariantFormatSettings(), &LocaleFormatSettings()}) {
        try {
            const TDateTime value = StrToDateTime(iText, *settings);
            // A time of day only: a date in the text is no offset into the hour.
            return value - std::floor(value);
        } catch (const EConvertError&) {
        }
    }
    return 0;
}

void TBaseDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItem::AssignContent(iItem);
    auto source = Supports<IDBTemplateItem>(iItem);
    // An item of another kind has no template settings to give, so the fields here keep their
    // values.
    if (!source) return;
    fFixed = source->GetFixed();
    fOptional = source->GetOptional();
    fTiming = source->GetTiming();
    fFixTime = source->GetFixTime();
    fOpener = source->GetOpener();
    fCloser = source->GetCloser();
    fOpenerCloserContainer = source->GetOpenerCloserContainer();
}

void TBaseDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPersistentListItem::LoadXMLContent(iXML);
    fFixed = IsSet(iXML, kFixedAttribute);
    fOptional = IsSet(iXML, kOptionalAttribute);
    fTiming = StrToTiming(GetElementAttribute(iXML, kTimingAttribute), fTiming);
    fFixTime = StrToDBTemplateFixTime(GetElementAttribute(iXML, kFixTimeAttribute));
    fOpener = StrToIntSafe(GetElementAttribute(iXML, kOpenerAttribute), 0);
    fCloser = StrToIntSafe(GetElementAttribute(iXML, kCloserAttribute), 0);
    fOpenerCloserContainer = IsSet(iXML, kOpenerCloserContainerAttribute);
    // Runs after the attributes, so a child element has the last word: a Fixed child whose text is
    // not kOn clears the flag even if the attribute was "1". Nodes other than elements, such as
    // white space, are passed over.
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        if (child->GetNodeName() == kFixedAttribute) fFixed = child->GetText() == kOn;
        if (child->GetNodeName() == kOptionalAttribute) fOptional = child->GetText() == kOn;
    }
}

TRef<IXMLElement> TBaseDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kDBTemplateItemNodeName);
    element->SetAttribute(kClassAttribute, GetClass().GetClassID());
    if (fFixed) element->SetAttribute(kFixedAttribute, "1");
    if (fOptional) element->SetAttribute(kOptionalAttribute, "1");
    if (fTiming != timNormal) element->SetAttribute(kTimingAttribute, TimingToStr(fTiming));
    // The fix time is written only for hard and soft timing. With any other timing a fix time held
    // in memory is lost on saving and comes back as 0.
    if (fTiming == timHard || fTiming == timSoft)
        element->SetAttribute(kFixTimeAttribute, DBTemplateFixTimeToStr(fFixTime));
    // Zero and negative values are not written; on loading, 0 is the fallback for both numbers.
    if (fOpener > 0) element->SetAttribute(kOpenerAttribute, std::to_string(fOpener));
    if (fCloser > 0) element->SetAttribute(kCloserAttribute, std::to_string(fCloser));
    if (fOpenerCloserContainer) element->SetAttribute(kOpenerCloserContainerAttribute, "1");
    return element;
}

} // namespace korvandi
