/*
 * Writes a list of name=value entries as an XML element with one Item per entry, each with a Name
 * and a Value child, and reads such an element back. Entries with an empty name are dropped in
 * both directions.
 */
#include "playlist/user_data_string_list.h"

#include "playlist/xml_helpers.h"

#include <optional>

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
        // Names and values made only of blanks would be lost when the document is read, so both go
        // through the exact form.
        AddExactTextElement(item, kNameNodeName, name);
        AddExactTextElement(item, kValueNodeName, ValueFromIndex(i));
        result->AppendChild(item);
    }
    return result;
}

void TUserDataStringList::LoadFromXML(const TRef<IXMLNode>& iNode) {
    // Open until the method returns, so the clear and all the adds are reported as one change.
    TStringListUpdate bracket(*this);
    Clear();
    for (const TRef<IXMLNode>& item : iNode->GetChildNodes()) {
        if (item->GetNodeType() != ELEMENT_NODE || item->GetNodeName() != kItemNodeName) continue;
        // When a child occurs more than once, the last one counts.
        std::optional<std::string> name, value;
        for (const TRef<IXMLNode>& child : item->GetChildNodes()) {
            if (child->GetNodeType() != ELEMENT_NODE) continue;
            const std::string childName = child->GetNodeName();
            if (childName == kNameNodeName)
                name = child->GetText();
            else if (childName == kValueNodeName)
                value = child->GetText();
        }
        // The value must be present but may be empty: a Value element with empty text gives
        // "name=", while an Item without a Value element is skipped.
        if (name && value && !name->empty()) Add(*name + "=" + *value);
    }
}

} // namespace korvandi
