#pragma once

// Persistent lists: observable lists whose items are made through the factory
// by class id and that load from and save to XML, copy and clone themselves.
//
// Layout of a saved list:
//   <?xml version="1.0" encoding="utf-8"?>   (files and document texts only)
//   <ListNodeName>                           GetXMLNodeName, no attributes
//     <ItemElement Class="class id" ...>     one per item, in order
//       <Metadata .../>                      last child, when saved with metadata
//     </ItemElement>
//   </ListNodeName>
// Files never carry metadata.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/object/factory_class.h"

#include "core/object/observable_list.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

inline constexpr const char* kClassAttribute = "Class";
inline constexpr const char* kClipboardFormatPrefix = "Korvandi ";
// Lists inside items inside lists (containers) load recursively; deeper
// nesting than this is refused rather than risking the stack.
inline constexpr int kMaxListNesting = 64;
inline constexpr const char* kListNestingTooDeep = "Lists nested too deeply";
inline constexpr std::string_view kNotAListItem = "Class {} does not make list items";

// Counts the list loads running inside each other on this thread while it
// lives; raises EXMLError kListNestingTooDeep past kMaxListNesting.
class TListNestingGuard {
public:
    TListNestingGuard();
    ~TListNestingGuard();
    TListNestingGuard(const TListNestingGuard&) = delete;
    TListNestingGuard& operator=(const TListNestingGuard&) = delete;
};

class IFactoryObjectList : public virtual IObservableList {
public:
    static constexpr TGUID IID = GUID("{9336B2EC-664D-4BAA-ABDB-F7A40D6F9AAA}");
    // The interface under which the classes of the items are registered with the factory.
    virtual TGUID GetItemGUID() = 0;
};

class IPersistentList : public virtual IFactoryObjectList {
public:
    static constexpr TGUID IID = GUID("{A84FE685-6D72-4429-948C-CDB6691CFC15}");
    virtual TRef<IPersistentListItem> GetPersistentListItem(int iIndex) = 0;
    // Null when the item has no persistent metadata.
    virtual TRef<IPersistentListItemMetadata> GetPersistentListItemMetadata(int iIndex) = 0;
    // Replaces the content by clones of iValue's items (deep copies).
    virtual void Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) = 0;
    virtual TRef<IPersistentList> Clone(bool iWithMetadata) = 0;
    // Replaces the content by the items of the list element iXML (its name is not checked).
    virtual void LoadFromXML(const TRef<IXMLNode>& iXML) = 0;
    // The list element, created in iDocument but not placed.
    virtual TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iWithMetadata) = 0;
    virtual TRef<IXMLElement> SaveAsXMLRenamed(const TRef<IXMLDocument>& iDocument,
                                               const std::string& iNodeName, bool iWithMetadata) = 0;
    // The file is parsed before the list changes: a broken file leaves it as it was.
    virtual void LoadFromFile(const std::string& iFilename) = 0;
    virtual void SaveToFile(const std::string& iFilename) = 0;
    // The list as a document text with its declaration.
    virtual std::string GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) = 0;
    virtual std::u16string GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) = 0;
    virtual std::string GetXMLNodeName() = 0;
    // The interface GUID of the list itself.
    virtual TGUID GetGUID() = 0;
    // "Korvandi " and the node name: the clipboard format of the list's XML.
    virtual std::string GetClipboardFormatName() = 0;
};

// Concrete classes define GetItemGUID.
class TFactoryObjectList : public TObservableList, public virtual IFactoryObjectList {
protected:
    explicit TFactoryObjectList(const TCreateArgs& iArgs) : TObservableList(iArgs) {}
};

// Concrete classes define GetItemGUID, GetXMLNodeName and GetGUID, and make
// their items' metadata with CreateOwnedMetadata.
class TPersistentList : public TFactoryObjectList, public virtual IPersistentList {
public:
    TRef<IPersistentListItem> GetPersistentListItem(int iIndex) override;
    TRef<IPersistentListItemMetadata> GetPersistentListItemMetadata(int iIndex) override;
    void Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) override;
    TRef<IPersistentList> Clone(bool iWithMetadata) override;
    void LoadFromXML(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iWithMetadata) override;
    TRef<IXMLElement> SaveAsXMLRenamed(const TRef<IXMLDocument>& iDocument, const std::string& iNodeName,
                                       bool iWithMetadata) override;
    void LoadFromFile(const std::string& iFilename) override;
    void SaveToFile(const std::string& iFilename) override;
    std::string GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) override;
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) override;
    std::string GetClipboardFormatName() override;
    // The list's metadata objects share its lock, so they follow a new one.
    void SetSharedLock(TRef<IMutex> iValue) override;

protected:
    explicit TPersistentList(const TCreateArgs& iArgs) : TFactoryObjectList(iArgs) {}

    // A metadata object of class T owned by this list and sharing its lock.
    template <class T> TRef<T> CreateOwnedMetadata() {
        TRef<T> result = CreateObjectWithLock<T>(GetInstance(), GetLock());
        static_cast<TPersistentListItemMetadata&>(*result).fOwner.store(this, std::memory_order_release);
        return result;
    }

    // The value of the item element's "Class" attribute.
    virtual std::string GetItemClassName(const TRef<IXMLElement>& iElement);
    // A new item of the class with the id iClassName among iClasses (exact
    // comparison); raises "Unknown class: %s" when none has it.
    virtual TRef<IPersistentListItem> CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                 const std::string& iClassName);
    // Reads the item elements, replacing the content. A failure ends the
    // load; the items read before it stay.
    virtual void LoadItems(const TRef<IXMLNode>& iXML);
    virtual TRef<IXMLElement> SaveItems(const TRef<IXMLDocument>& iDocument, const std::string& iNodeName,
                                        bool iWithMetadata);
    // Appends the metadata's element to the item's element.
    virtual void SaveItemMetadata(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iItemElement,
                                  const TRef<IPersistentListItemMetadata>& iMetadata,
                                  const TRef<IPersistentListItem>& iItem);
    // Reads the metadata from the item's first "Metadata" child; without one it keeps its defaults.
    virtual void LoadMetadata(const TRef<IXMLNode>& iItemNode, const TRef<IPersistentListItem>& iItem,
                              const TRef<IPersistentListItemMetadata>& iMetadata);
    // A copy in two steps, so that the source's locks and this list's are not
    // held together: ReadCopy reads what the copy takes from iSource (clones
    // of its items and of their metadata) under the source's own locks, and
    // the step it returns puts that into this list inside its bracket.
    // Overrides read their own fields and add them to the step.
    using TCopyStep = std::function<void()>;
    virtual TCopyStep ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata);

    // A removed item's metadata no longer reports to the list.
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    // Persistent metadata given with an item is copied into the list's own.
    void AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) override;
    void BeforeDestruction() override;

private:
    friend class TPersistentListItemMetadata;
    // A change reported by one of the list's metadata objects.
    void ReportMetadataChange(uint32_t iFlags, TObjectID iMetadataID);
    void ReleaseMetadataOwners();
};

} // namespace korvandi
