#include "core/object/persistent_list_item.h"

#include <algorithm>

#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/persistent_list.h"

namespace korvandi {

// --- TPersistentListItem -----------------------------------------------------

void TPersistentListItem::Assign(const TRef<IPersistentListItem>& iItem) {
    // The source is held by its own bracket while it is read.
    TUpdateBracket self(*this);
    TUpdateBracket source(*iItem);
    AssignContent(iItem);
    AddChangeFlags(kAllChangeFlags);
}

TRef<IPersistentListItem> TPersistentListItem::Clone() {
    TRef<IPersistentListItem> result = Supports<IPersistentListItem>(GetClass().Create(GetInstance()));
    auto* fresh = dynamic_cast<TPersistentListItem*>(result.Get());
    if (!fresh) {
        result->Assign(TRef<IPersistentListItem>(this));
        return result;
    }
    // Nobody sees the new item yet, so this item's bracket is taken first:
    // a clone's lock always comes after the item it was read from, as
    // Assign's source comes after its target.
    TUpdateBracket source(*this);
    fresh->AssignContent(TRef<IPersistentListItem>(this));
    fresh->AddChangeFlags(kAllChangeFlags);
    return result;
}

void TPersistentListItem::LoadFromXML(const TRef<IXMLNode>& iXML) {
    TUpdateBracket bracket(*this);
    LoadXMLContent(iXML);
    AddChangeFlags(kAllChangeFlags);
}

TRef<IXMLElement> TPersistentListItem::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    TReadLock lock(*fLock);
    return SaveXMLContent(iDocument);
}

TRef<IXMLDocument> TPersistentListItem::ToDocument() {
    TRef<IXMLDocument> document = CreateXMLDocument();
    if (TRef<IXMLElement> element = SaveAsXML(document)) document->SetDocumentElement(element);
    return document;
}

std::string TPersistentListItem::GetXMLUTF8(TOutputFormat iOutputFormat) {
    return SaveXMLToUTF8(ToDocument(), iOutputFormat);
}

std::u16string TPersistentListItem::GetXMLUTF16(TOutputFormat iOutputFormat) {
    return SaveXMLToUTF16(ToDocument(), iOutputFormat);
}

std::string TPersistentListItem::GetHash() {
    return MD5OfStringUpper(GetXMLUTF8(ofNone));
}

// --- TPersistentListItemMetadata ---------------------------------------------

TPersistentListItemMetadata::TPersistentListItemMetadata(const TCreateArgs& iArgs)
    : TPersistentListItem(iArgs) {
    SetChangeMessageType(kMsgMetadataChange);
}

void TPersistentListItemMetadata::NotifyChange() {
    TPersistentListItem::NotifyChange();
    const uint32_t flags = GetChangeFlags();
    // The list is alive while the link is set: it clears the link under the
    // shared lock before it goes, and this runs under that lock.
    TPersistentList* owner = fOwner.load(std::memory_order_acquire);
    if (owner && flags != 0) owner->ReportMetadataChange(DetailsForOwner(flags), GetObjectID());
}

TRef<IXMLElement> TPersistentListItemMetadata::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    return iDocument->CreateElement(GetXMLNodeName());
}

} // namespace korvandi
