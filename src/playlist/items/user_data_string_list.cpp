/*
 * Converts the attribute lines to XML and back. Saving splits each line into a name and a value
 * element; loading joins them again with an equals sign. Loading replaces the former content and
 * ignores incomplete entries.
 */
#include "playlist/items/user_data_string_list.h"

#include <optional>

#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kItemNodeName = "Item";
constexpr const char* kNameNodeName = "Name";
constexpr const char* kValueNodeName = "Value";

} // namespace

TRef<IXMLElement> TUserDataStringList::SaveToXML(const TRef<IXMLDocument>& iDocument) const {
    TRef<IXMLElement> result = iDocument->CreateElement(kAttributesNodeName);
    for (int i = 0; i < Count(); ++i) {
        const std::string name = Name(i);
        if (name.empty()) continue;
        TRef<IXMLElement> item = iDocument->CreateElement(kItemNodeName);
        AddExactTextElement(item, kNameNodeName, name);
        // The value is fetched by index and not by name, so lines that share a name each keep
        // their own value.
        AddExactTextElement(item, kValueNodeName, ValueFromIndex(i));
        result->AppendChild(item);
    }
    return result;
}

void TUserDataStringList::LoadFromXML(const TRef<IXMLNode>& iNode) {
    // Clearing and refilling share one bracket, which has to be closed on both ways out.
    BeginUpdate();
    try {
        Clear();
        ForEachChildElement(iNode, [&](const std::string& iName, const TRef<IXMLNode>& iItem) {
            if (iName != kItemNodeName) return;
            // When a child occurs more than once, the last one counts.
            std::optional<std::string> name, value;
            ForEachChildElement(iItem, [&](const std::string& iChildName, const TRef<IXMLNode>& iChild) {
                if (iChildName == kNameNodeName)
                    name = iChild->GetText();
                else if (iChildName == kValueNodeName)
                    value = iChild->GetText();
            });
            // Both children must be present and the name not empty, but an empty value is
            // accepted. Name "Label" with value "Acme" gives "Label=Acme"; with an empty value
            // element it gives "Label=".
            if (name && value && !name->empty()) Add(*name + "=" + *value);
        });
    } catch (...) {
        // Without this the list would stay in its update state after a failed load. Lines added
        // before the failure are not taken out again.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

} // namespace korvandi
