/*
 * Adds text elements that survive reading, visits child elements, and filters them without
 * touching the original node. Filtering collects the refused positions on the original first, then
 * removes them from a deep clone, so a node with nothing to refuse costs no copy.
 */
#include "playlist/xml_helpers.h"

#include <vector>

namespace korvandi {

TRef<IXMLElement> AddExactTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                      std::string_view iText) {
    // Two spaces count as blank; an empty text and " a " do not and take the plain path.
    const bool blankOnly = !iText.empty() && iText.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blankOnly) return AddXMLTextElement(iParent, iName, iText);
    // Created with empty text so that the CDATA section alone carries the blanks.
    TRef<IXMLElement> element = AddXMLTextElement(iParent, iName, {});
    element->AppendChild(element->GetOwnerDocument()->CreateCDATASection(iText));
    return element;
}

void ForEachChildElement(const TRef<IXMLNode>& iNode,
                         const std::function<void(const std::string&, const TRef<IXMLNode>&)>& iVisit) {
    for (const TRef<IXMLNode>& child : iNode->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE) iVisit(child->GetNodeName(), child);
}

namespace {

// Returns positions, not nodes, because the clone has other node objects in the same places. Other
// node kinds count too: among a text and two elements, refusing the last element gives 2.
std::vector<size_t> RefusedChildren(const std::vector<TRef<IXMLNode>>& iChildren,
                                    const std::function<bool(const TRef<IXMLElement>&)>& iKeep) {
    std::vector<size_t> result;
    for (size_t i = 0; i < iChildren.size(); ++i) {
        TRef<IXMLElement> element = Supports<IXMLElement>(iChildren[i]);
        if (element && iChildren[i]->GetNodeType() == ELEMENT_NODE && !iKeep(element)) result.push_back(i);
    }
    return result;
}

} // namespace

TRef<IXMLNode> KeepChildElements(const TRef<IXMLNode>& iNode,
                                 const std::function<bool(const TRef<IXMLElement>&)>& iKeep) {
    const std::vector<size_t> refused = RefusedChildren(iNode->GetChildNodes(), iKeep);
    if (refused.empty()) return iNode;
    TRef<IXMLNode> copy = iNode->CloneNode(true);
    // Listed once before any removal, so the later indexes still point at the right nodes.
    const std::vector<TRef<IXMLNode>> children = copy->GetChildNodes();
    for (size_t index : refused)
        copy->RemoveChild(children[index]);
    return copy;
}

} // namespace korvandi
