/*
 * Holds each action as an XML element in a private document: loading and assigning import the
 * element into it, and saving imports it into the caller's document.
 */
#include "playlist/action_list.h"

#include "playlist/xml_helpers.h"

namespace korvandi {

const TClassInfo TKeptAction::ClassInfo = TClassInfo::Of<TKeptAction>("TKeptAction");
const TClassInfo TKeptActionList::ClassInfo = TClassInfo::Of<TKeptActionList>("TKeptActionList");

void TKeptAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    auto* source = dynamic_cast<TKeptAction*>(iItem.Get());
    // An item of another class changes nothing here: the element already held stays.
    if (!source) return;
    // Dropped before the source's element is checked, so assigning from an empty action empties
    // this one too.
    fElement = nullptr;
    if (!source->fElement) return;
    // A copy of our own: the source may be read again while this one changes.
    fElement = CreateXMLDocument();
    fElement->SetDocumentElement(
        Supports<IXMLElement>(ImportXMLNode(fElement, source->fElement->GetDocumentElement())));
}

void TKeptAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    fElement = CreateXMLDocument();
    fElement->SetDocumentElement(Supports<IXMLElement>(ImportXMLNode(fElement, iXML)));
}

TRef<IXMLElement> TKeptAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    // Nothing loaded or assigned yet: the caller gets null instead of an element.
    if (!fElement) return nullptr;
    return Supports<IXMLElement>(ImportXMLNode(iDocument, fElement->GetDocumentElement()));
}

TRef<IActionList> CreateKeptActionList(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TKeptActionList>(iInstance);
}

TRef<IPersistentListItem> TKeptActionList::CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                      const std::string& iClassName) {
    // Neither argument is consulted, so an unknown class name cannot fail here; the item gets the
    // list's own instance and lock.
    return CreateObjectWithLock<TKeptAction>(GetInstance(), GetLock());
}

} // namespace korvandi
