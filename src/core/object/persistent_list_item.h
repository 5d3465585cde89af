#pragma once

// Persistent list items: update objects that copy themselves from another item
// of their class, clone themselves, read and write their own XML element and
// hash their XML. A persistent list's per-item metadata is such an item too: it
// belongs to the list, shares the list's lock, is saved as the item element's
// "Metadata" child and reports its changes to the list directly.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/base/xml_document.h"
#include "core/object/update_object.h"

namespace korvandi {

class TPersistentList;

inline constexpr const char* kMetadataNodeName = "Metadata";
// Every change flag: what copying or loading an item announces.
inline constexpr uint32_t kAllChangeFlags = 0xFFFFFFFF;

class IPersistentListItem : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{6175847B-B04D-4EC4-B6EC-D4E33179141D}");
    // Copies another item of the same class; announces every change flag once.
    virtual void Assign(const TRef<IPersistentListItem>& iItem) = 0;
    // A new item of the same class and instance with this one's content.
    virtual TRef<IPersistentListItem> Clone() = 0;
    virtual void LoadFromXML(const TRef<IXMLNode>& iXML) = 0;
    // The item's element, created in iDocument but not placed.
    virtual TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) = 0;
    // The item as a document text, with its declaration.
    virtual std::string GetXMLUTF8(TOutputFormat iOutputFormat) = 0;
    virtual std::u16string GetXMLUTF16(TOutputFormat iOutputFormat) = 0;
    // 32 upper-case hexadecimal digits of the MD5 of GetXMLUTF8(ofNone).
    virtual std::string GetHash() = 0;
};

class IPersistentListItemMetadata : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{E821AF87-ECE2-4BE8-935F-4ECE29E17B86}");
    // Detaches the metadata from its list: it no longer reports to it.
    virtual void ReleaseOwner() = 0;
};

class TPersistentListItem : public TUpdateObject, public virtual IPersistentListItem {
public:
    void Assign(const TRef<IPersistentListItem>& iItem) override;
    TRef<IPersistentListItem> Clone() override;
    void LoadFromXML(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) override;
    std::string GetXMLUTF8(TOutputFormat iOutputFormat) override;
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat) override;
    std::string GetHash() override;

protected:
    explicit TPersistentListItem(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

    // The derived classes' own fields. AssignContent gets an item of the same
    // class and runs inside both items' brackets; LoadXMLContent runs inside
    // the item's bracket; SaveXMLContent, under the read lock, creates the
    // item's element (named by the class, with its "Class" attribute) in
    // iDocument and returns it. The base copies, reads and creates nothing.
    virtual void AssignContent(const TRef<IPersistentListItem>& iItem) {}
    virtual void LoadXMLContent(const TRef<IXMLNode>& iXML) {}
    virtual TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) { return nullptr; }

private:
    // A new document holding the item's element.
    TRef<IXMLDocument> ToDocument();
};

// Metadata made by a persistent list for one of its items
// (TPersistentList::CreateOwnedMetadata). Its change message is "METADATA_CHANGE".
class TPersistentListItemMetadata : public TPersistentListItem, public virtual IPersistentListItemMetadata {
public:
    void ReleaseOwner() override { fOwner.store(nullptr, std::memory_order_release); }
    // The element name of metadata.
    virtual std::string GetXMLNodeName() { return kMetadataNodeName; }

protected:
    explicit TPersistentListItemMetadata(const TCreateArgs& iArgs);

    // Announces, then reports a change to the owning list, in this thread and
    // under the shared lock.
    void NotifyChange() override;
    // The change details the owning list is told of; the metadata's own
    // observers get them all.
    virtual uint32_t DetailsForOwner(uint32_t iFlags) { return iFlags; }
    // An element named by GetXMLNodeName; derived classes add their attributes.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    friend class TPersistentList;
    // A plain link: the list owns its metadata, not the other way round.
    // Written and read under the shared lock; atomic for readers that come
    // through another lock after a lock change.
    std::atomic<TPersistentList*> fOwner{nullptr};
};

} // namespace korvandi
