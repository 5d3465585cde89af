#pragma once

// Small XML helpers of the item documents.

#include <functional>
#include <string>
#include <string_view>

#include "core/base/xml_document.h"

namespace korvandi {

// Creates an element with the text, appends it to iParent and returns it.
// Documents are read without white-space-only text, so such a text is
// written as a CDATA section, which the reader keeps: the text reads back
// exactly.
TRef<IXMLElement> AddExactTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                      std::string_view iText);

// Calls iVisit with the name and the node of each child element of iNode, in
// document order.
void ForEachChildElement(const TRef<IXMLNode>& iNode,
                         const std::function<void(const std::string&, const TRef<IXMLNode>&)>& iVisit);

// iNode itself when no child element is refused by iKeep, else a detached deep
// copy without the refused child elements (for lists that read every child).
TRef<IXMLNode> KeepChildElements(const TRef<IXMLNode>& iNode,
                                 const std::function<bool(const TRef<IXMLElement>&)>& iKeep);

} // namespace korvandi

namespace korvandi {

// A deep copy of iNode (an element, text, CDATA section or comment, with its
// attributes and children) created in iDocument but not placed; other node
// kinds give null.
TRef<IXMLNode> ImportXMLNode(const TRef<IXMLDocument>& iDocument, const TRef<IXMLNode>& iNode);

} // namespace korvandi
