/*
 * Adds copying, XML loading and saving, and ownership of item metadata to the factory object list.
 * Loading creates each item from the class its element names, fills it, adds it and then loads the
 * metadata that the list holds for it; saving walks the entries and nests each metadata element
 * inside its item's element, where loading looks for it. Changes to the content run inside an
 * update bracket, saving under the read lock. Metadata points back to its owning list and shares
 * its lock, so removal, a lock switch and destruction each have to keep that link right.
 */
#include "core/object/persistent_list.h"

#include <fmt/format.h>

#include "core/base/cached_cast.h"
#include "core/base/class_lookup.h"
#include "core/base/errors.h"
#include "core/base/read_cancel.h"
#include "core/object/factory.h"

namespace korvandi {

namespace {

// How many list loads run inside each other on this thread.
thread_local int tListNesting = 0;

} // namespace

TListNestingGuard::TListNestingGuard() {
    // Tested before counting: when a constructor throws, its destructor does not run, so a refused
    // level must not have been counted. The counter is per thread, so parallel loads do not use up
    // each other's depth.
    if (tListNesting >= kMaxListNesting) throw EXMLError(kListNestingTooDeep);
    ++tListNesting;
}

TListNestingGuard::~TListNestingGuard() {
    --tListNesting;
}

// --- reading -----------------------------------------------------------------

TRef<IPersistentListItem> TPersistentList::GetPersistentListItem(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IPersistentListItem>(ItemAt(iIndex));
}

TRef<IPersistentListItemMetadata> TPersistentList::GetPersistentListItemMetadata(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IPersistentListItemMetadata>(MetadataAt(iIndex));
}

std::string TPersistentList::GetClipboardFormatName() {
    return kClipboardFormatPrefix + GetXMLNodeName();
}

// --- copying -----------------------------------------------------------------

void TPersistentList::Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) {
    // Clearing first would empty the source too.
    if (iValue.Get() == static_cast<IPersistentList*>(this)) return;
    // The source is read before this list's bracket opens: two lists copying
    // from each other at once never hold both locks.
    const TCopyStep fill = ReadCopy(iValue, iWithMetadata);
    TUpdateBracket bracket(*this);
    // Clearing and refilling share one bracket, so observers are told of a finished copy and not
    // of the empty list in between.
    fill();
}

TRef<IPersistentList> TPersistentList::Clone(bool iWithMetadata) {
    TRef<IPersistentList> result = Supports<IPersistentList>(CreateEmpty());
    result->Copy(TRef<IPersistentList>(this), iWithMetadata);
    return result;
}

// Does the reading half of a copy and returns the writing half as a step. The clones are made
// under the source's read bracket, so they come from one state of the source. The metadata
// references taken there are replaced by clones afterwards.
TPersistentList::TCopyStep TPersistentList::ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata) {
    std::vector<std::pair<TRef<IPersistentListItem>, TRef<IInterface>>> items;
    {
        TReadBracket read(*iSource);
        const int count = iSource->GetCount();
        items.reserve(count);
        for (int i = 0; i < count; ++i)
            items.emplace_back(iSource->GetPersistentListItem(i)->Clone(),
                               iWithMetadata ? iSource->GetListItemMetadata(i) : nullptr);
    }
    // The source's metadata shares its lock and is copied in its own bracket,
    // after the read bracket: inside it the copy would have to give the read
    // side up while it waits for the write side, letting a change in midway.
    for (auto& [clone, metadata] : items)
        if (const auto persistent = Supports<IPersistentListItemMetadata>(metadata))
            metadata = persistent->Clone();
    // The step owns the clones but holds this list by plain pointer, so it must run while the list
    // exists. It is meant for one run, since a second would add the same clone objects again.
    return [this, items = std::move(items)] {
        Clear();
        for (const auto& [clone, metadata] : items)
            AddWithMetadata(clone, metadata);
    };
}

void TPersistentList::AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) {
    TFactoryObjectList::AssignMetadata(iSource, iTarget);
    // Most items come without metadata of their own.
    if (!iSource || !iTarget) return;
    // Metadata is carried over when both sides offer the persistent interface; otherwise the work
    // of the base class is all that happens.
    auto source = Supports<IPersistentListItemMetadata>(iSource);
    auto target = Supports<IPersistentListItemMetadata>(iTarget);
    if (source && target) target->Assign(source);
}

// --- loading -----------------------------------------------------------------

std::string TPersistentList::GetItemClassName(const TRef<IXMLElement>& iElement) {
    return iElement->GetAttribute(kClassAttribute);
}

TRef<IPersistentListItem> TPersistentList::CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                      const std::string& iClassName) {
    TRef<IInterface> object = CreateObjectByClassID(
        iClasses, iClassName, [&](const TRef<IFactoryClass>& c) { return c->CreateInstance(GetInstance()); });
    TRef<IPersistentListItem> item = Supports<IPersistentListItem>(object);
    // A class can be found and created and still not be a list item; raising here keeps such an
    // object from reaching the list.
    if (!item) throw EMessage(fmt::format(fmt::runtime(kNotAListItem), iClassName));
    return item;
}

void TPersistentList::LoadFromXML(const TRef<IXMLNode>& iXML) {
    TUpdateBracket bracket(*this);
    LoadItems(iXML);
}

void TPersistentList::LoadItems(const TRef<IXMLNode>& iXML) {
    TListNestingGuard nesting;
    // Fetched once for the whole load, since each item is looked up in the same set of classes.
    const std::vector<TRef<IFactoryClass>> classes = GetInstance()->GetFactory()->GetClasses(GetItemGUID());
    Clear();
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        // Comments, processing instructions and stray text between items carry no item.
        TRef<IXMLElement> element = Supports<IXMLElement>(child);
        if (!element || child->GetNodeType() != ELEMENT_NODE) continue;
        // Asked before each item is created, so a long load can be stopped between two items.
        CheckReadCanceled();
        TRef<IPersistentListItem> item = CreateItem(classes, GetItemClassName(element));
        // The item is filled before it is added, so the list receives it with its content in
        // place.
        item->LoadFromXML(child);
        const int index = Add(item);
        // The metadata belongs to the entry and is there only once Add has run, which is why it is
        // looked up by the index Add returned.
        if (auto metadata = Supports<IPersistentListItemMetadata>(MetadataAt(index)))
            LoadMetadata(child, item, metadata);
    }
}

void TPersistentList::LoadMetadata(const TRef<IXMLNode>& iItemNode, const TRef<IPersistentListItem>& iItem,
                                   const TRef<IPersistentListItemMetadata>& iMetadata) {
    for (const TRef<IXMLNode>& child : iItemNode->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE && child->GetNodeName() == kMetadataNodeName) {
            // The first matching child element counts and later ones are ignored. Without one, the
            // metadata stays as Add left it.
            iMetadata->LoadFromXML(child);
            return;
        }
}

void TPersistentList::LoadFromFile(const std::string& iFilename) {
    // Parsed before LoadFromXML opens its bracket, so the list is not held while the file is read.
    TRef<IXMLDocument> document = LoadXMLFromFile(iFilename);
    LoadFromXML(document->GetDocumentElement());
}

// --- saving ------------------------------------------------------------------

TRef<IXMLElement> TPersistentList::SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iWithMetadata) {
    return SaveAsXMLRenamed(iDocument, GetXMLNodeName(), iWithMetadata);
}

TRef<IXMLElement> TPersistentList::SaveAsXMLRenamed(const TRef<IXMLDocument>& iDocument,
                                                    const std::string& iNodeName, bool iWithMetadata) {
    // Held over the whole walk, so the element shows one state of the list. SaveItems takes no
    // lock itself and relies on this one.
    TReadLock lock(*fLock);
    return SaveItems(iDocument, iNodeName, iWithMetadata);
}

TRef<IXMLElement> TPersistentList::SaveItems(const TRef<IXMLDocument>& iDocument,
                                             const std::string& iNodeName, bool iWithMetadata) {
    TRef<IXMLElement> element = iDocument->CreateElement(iNodeName);
    ForEachEntry([&](const TRef<IInterface>& iEntry, const TRef<IInterface>& iEntryMetadata) {
        auto item = Supports<IPersistentListItem>(iEntry);
        TRef<IXMLElement> itemElement = item ? item->SaveAsXML(iDocument) : nullptr;
        // An entry that is no persistent item, or that returns no element, is left out together
        // with its metadata.
        if (!itemElement) return;
        if (iWithMetadata)
            if (auto metadata = Supports<IPersistentListItemMetadata>(iEntryMetadata))
                SaveItemMetadata(iDocument, itemElement, metadata, item);
        element->AppendChild(itemElement);
    });
    return element;
}

void TPersistentList::SaveItemMetadata(const TRef<IXMLDocument>& iDocument,
                                       const TRef<IXMLElement>& iItemElement,
                                       const TRef<IPersistentListItemMetadata>& iMetadata,
                                       const TRef<IPersistentListItem>& iItem) {
    // Metadata may return no element; the item is then saved without one.
    if (TRef<IXMLElement> element = iMetadata->SaveAsXML(iDocument)) iItemElement->AppendChild(element);
}

void TPersistentList::SaveToFile(const std::string& iFilename) {
    // Held until the file is written, and taken again inside SaveAsXML, so the lock has to admit
    // nested reads on one thread.
    TReadLock lock(*fLock);
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(SaveAsXML(document, false));
    SaveXMLToFile(document, iFilename, ofIndent);
}

std::string TPersistentList::GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(SaveAsXML(document, iWithMetadata));
    // Works on the finished document; the read lock taken by SaveAsXML has been released by then.
    return SaveXMLToUTF8(document, iOutputFormat);
}

std::u16string TPersistentList::GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(SaveAsXML(document, iWithMetadata));
    return SaveXMLToUTF16(document, iOutputFormat);
}

// --- metadata ----------------------------------------------------------------

void TPersistentList::ReportMetadataChange(uint32_t iFlags, TObjectID iMetadataID) {
    TUpdateBracket bracket(*this);
    // Takes the same path as a metadata message but by direct call. An id that matches no item
    // here is ignored, and reports for one item in the same outer bracket merge: flags 1 and then
    // 4 are kept as 5.
    HandleMetadataChange(iFlags, iMetadataID);
}

void TPersistentList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                  int iIndex, bool iClearing) {
    TFactoryObjectList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    // Only once the item is really gone: a removal that was refused keeps
    // its metadata reporting.
    if (auto* metadata = CachedCast<IPersistentListItemMetadata>(iMetadata.Get())) metadata->ReleaseOwner();
}

// Cuts the back pointers of all the entries' metadata. It takes no lock, so the caller must hold
// the write side, as BeforeDestruction does.
void TPersistentList::ReleaseMetadataOwners() {
    ForEachEntry([](const TRef<IInterface>&, const TRef<IInterface>& iMetadata) {
        if (auto* metadata = CachedCast<IPersistentListItemMetadata>(iMetadata.Get()))
            metadata->ReleaseOwner();
    });
}

void TPersistentList::SetSharedLock(TRef<IMutex> iValue) {
    if (!iValue) return;
    // Held by reference: the old lock may go with the last object that used it.
    const TRef<IMutex> old = GetLock();
    // The old lock is held for writing through the whole switch, so a thread working under it
    // cannot meet a list and metadata that use different locks.
    TWriteLock lock(*old);
    TFactoryObjectList::SetSharedLock(iValue);
    ForEachEntry([&](const TRef<IInterface>&, const TRef<IInterface>& iMetadata) {
        auto* metadata = dynamic_cast<TPersistentListItemMetadata*>(iMetadata.Get());
        // Metadata that names another owner, or none, keeps its lock; moving it would part it from
        // the list it belongs to.
        if (metadata && metadata->fOwner.load(std::memory_order_acquire) == this)
            metadata->SetSharedLock(iValue);
    });
}

void TPersistentList::BeforeDestruction() {
    // Metadata still referenced elsewhere must never report to a list that is gone.
    MarkDestroying();
    {
        TWriteLock lock(*GetLock());
        ReleaseMetadataOwners();
    }
    // Runs last because releasing the owners needs the entries still in the list.
    TFactoryObjectList::BeforeDestruction();
}

} // namespace korvandi
