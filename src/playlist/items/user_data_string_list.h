#pragma once

// TUserDataStringList: an item's user attributes, free "name=value" lines in
// the order they were added, and their XML element:
//
//   <Attributes>
//     <Item><Name>Label</Name><Value>Acme</Value></Item>
//   </Attributes>
//
// Lines without a name are kept in the list but never written.

#include "core/base/xml_document.h"
#include "playlist/string_list_ex.h"

namespace korvandi {

inline constexpr const char* kAttributesNodeName = "Attributes";
// The element name older documents used for the attributes.
inline constexpr const char* kUserDataNodeName = "UserData";

class TUserDataStringList : public TStringListEx {
public:
    // The "Attributes" element, created in iDocument but not placed.
    TRef<IXMLElement> SaveToXML(const TRef<IXMLDocument>& iDocument) const;
    // Replaces the lines by those of an "Attributes" (or "UserData") element,
    // in one update bracket.
    void LoadFromXML(const TRef<IXMLNode>& iNode);
};

} // namespace korvandi
