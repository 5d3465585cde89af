/*
 * Gives tests a list whose items and metadata go to XML and back. TNoteList names the interface
 * its items answer to, RegisterNoteClasses files the item classes under that same interface, and
 * the list makes one TNoteMetadata for an item through CreateMetadata. Saving leaves out empty and
 * zero values, and loading turns what is missing back into them, so the two directions must change
 * together. A box owns a TNoteList and hands the work of copying, loading and saving on to it,
 * which is how the nesting comes about. Tests steer refusals by filling the list's public set of
 * busy items.
 */
#pragma once

// A small persistent list family for tests, the fuzz target and the benchmark:
// notes (a title and a number) with a mark as metadata, and boxes, items that
// hold a list of their own, so documents can nest lists in items in lists.
//
//   <Notes>
//     <Note Class="TNoteItem" Title="a" Number="1"><Metadata Mark="2"/></Note>
//     <Box Class="TBoxItem"><Notes>...</Notes></Box>
//   </Notes>

#include <set>
#include <string>

#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "core/object/persistent_list.h"

namespace korvandi::test {

// The interface under which note and box classes are registered.
class INoteItem : public virtual IPersistentListItem {
public:
    // TNoteList::GetItemGUID answers this id and RegisterNoteClasses registers under it, so both
    // must go on using the same constant.
    static constexpr TGUID IID = GUID("{0C5E2A10-3B4D-4E5F-8A6B-7C8D9E0F1A21}");
};

// The result of TryStrToInt is not looked at. The value starts at 0, so a conversion that writes
// nothing gives 0, the number that the save methods leave out.
inline int32_t IntAttribute(const TRef<IXMLNode>& iNode, const char* iName) {
    int32_t value = 0;
    TryStrToInt(GetElementAttribute(iNode, iName), value);
    return value;
}

// The setters pass a bit of their own to the change helpers: 0x1 for the title, 0x2 for the
// number, and 0x4 for the mark in TNoteMetadata. A new property needs a bit that none of these
// uses.
class TNoteItem : public TPersistentListItem, public virtual INoteItem {
public:
    static const TClassInfo ClassInfo;
    explicit TNoteItem(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}
    std::string GetTitle() { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) { SetStringChanged(fTitle, iValue, 0x1); }
    int32_t GetNumber() { return GetIntegerLocked(fNumber); }
    void SetNumber(int32_t iValue) { SetIntegerChanged(fNumber, iValue, 0x2); }

protected:
    // The source must be a TNoteItem. Sharing INoteItem is not enough: a TBoxItem has neither of
    // these fields. The fields are written directly, so a copy does not go through the setters and
    // their change bits.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        auto* source = dynamic_cast<TNoteItem*>(iItem.Get());
        fTitle = source->fTitle;
        fNumber = source->fNumber;
    }
    // Assigns both fields whatever they held before, so loading into a used note leaves nothing of
    // its old title or number.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override {
        fTitle = GetElementAttribute(iXML, "Title");
        fNumber = IntAttribute(iXML, "Number");
    }
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override {
        TRef<IXMLElement> element = iDocument->CreateElement("Note");
        // The class id goes into the document because notes and boxes can stand side by side in
        // one list, and it tells which class an element came from.
        element->SetAttribute(kClassAttribute, GetObjectClassID());
        // Defaults are left out: a note titled "a" with number 0 gives an element with Class and
        // Title only, and a number of -1 is written because only 0 is skipped.
        if (!fTitle.empty()) element->SetAttribute("Title", fTitle);
        if (fNumber != 0) element->SetAttribute("Number", std::to_string(fNumber));
        return element;
    }

private:
    std::string fTitle;
    int32_t fNumber = 0;
};
// Defined after the class because only here is TNoteItem a complete type. Being inline, the
// definition may reach several source files through this header without clashing at link time.
inline const TClassInfo TNoteItem::ClassInfo = TClassInfo::Of<TNoteItem>("TNoteItem");

class TNoteMetadata final : public TPersistentListItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TNoteMetadata(const TCreateArgs& iArgs) : TPersistentListItemMetadata(iArgs) {}
    int32_t GetMark() { return GetIntegerLocked(fMark); }
    // Uses a bit apart from the two of TNoteItem, so a change of the mark can be told from a
    // change of the note itself.
    void SetMark(int32_t iValue) { SetIntegerChanged(fMark, iValue, 0x4); }

protected:
    // The source must be metadata of this same class, which holds between two TNoteList objects
    // because CreateMetadata makes no other kind.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        fMark = dynamic_cast<TNoteMetadata*>(iItem.Get())->fMark;
    }
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override { fMark = IntAttribute(iXML, "Mark"); }
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override {
        // The element comes from the base class, unlike in the items, which create theirs by name.
        // This method adds only the mark, and leaves it out when it is 0.
        TRef<IXMLElement> element = TPersistentListItemMetadata::SaveXMLContent(iDocument);
        if (fMark != 0) element->SetAttribute("Mark", std::to_string(fMark));
        return element;
    }

private:
    int32_t fMark = 0;
};
inline const TClassInfo TNoteMetadata::ClassInfo = TClassInfo::Of<TNoteMetadata>("TNoteMetadata");

// Refuses to let go of the items in `busy`.
class TNoteList final : public TPersistentList {
public:
    static const TClassInfo ClassInfo;
    // Differs from INoteItem::IID in its last digit only (22 against 21). One identifies the list,
    // the other its items, so they must not be swapped.
    static constexpr TGUID kListIID = GUID("{0C5E2A10-3B4D-4E5F-8A6B-7C8D9E0F1A22}");
    explicit TNoteList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}
    TGUID GetItemGUID() override { return INoteItem::IID; }
    std::string GetXMLNodeName() override { return "Notes"; }
    TGUID GetGUID() override { return kListIID; }
    // Answers null when the item at the index is not a TNoteItem, such as a box. The plain pointer
    // holds no reference, since the one from GetListItem ends with this call, so use it only while
    // the list or another reference keeps the item alive.
    TNoteItem* Note(int iIndex) { return dynamic_cast<TNoteItem*>(GetListItem(iIndex).Get()); }
    // As with Note, the pointer holds no reference and lives only as long as something else keeps
    // the metadata.
    TNoteMetadata* Mark(int iIndex) {
        return dynamic_cast<TNoteMetadata*>(GetListItemMetadata(iIndex).Get());
    }
    // Holds addresses without owning the items. They are compared with the IInterface pointer that
    // ItemRemoving receives, so insert that pointer of the item, and erase it before the item goes
    // away, or a later object at the same address would count as busy.
    std::set<IInterface*> busy;

protected:
    // The item is not looked at: notes and boxes get the same kind of metadata, which is what lets
    // Mark cast the result for either.
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override {
        return CreateOwnedMetadata<TNoteMetadata>();
    }
    void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                      bool iClearing, bool& oAccept) override {
        // The base class answers first and the busy check comes after it, so that the base cannot
        // overwrite the refusal. The check only ever turns acceptance into refusal; a refusal by
        // the base stands. Since iClearing is just passed on, a busy item is refused when the list
        // is being cleared as well.
        TPersistentList::ItemRemoving(iItem, iMetadata, iIndex, iClearing, oAccept);
        if (busy.count(iItem.Get())) oAccept = false;
    }
};
inline const TClassInfo TNoteList::ClassInfo = ListClassInfo<TNoteList>("TNoteList");

// The list reference is const: a box keeps one list object for its whole life, and copying or
// loading changes what is in that list, not which list it is.
class TBoxItem final : public TPersistentListItem, public virtual INoteItem {
public:
    static const TClassInfo ClassInfo;
    // The inner list is made for the same instance as the box, and it is there before any content
    // is loaded or copied.
    explicit TBoxItem(const TCreateArgs& iArgs)
        : TPersistentListItem(iArgs), fInner(CreateObject<TNoteList>(iArgs.Instance)) {}
    // Hands out the box's own list, not a copy, so changes made through it show in the box.
    TRef<TNoteList> Inner() { return fInner; }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        // Copies the contents instead of taking over the reference, so that two boxes do not end
        // up sharing one list.
        fInner->Copy(dynamic_cast<TBoxItem*>(iItem.Get())->fInner, true);
    }
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override {
        // Clearing comes before the loop because the loop may find no element at all, and then
        // LoadFromXML is not called.
        fInner->Clear();
        // Child nodes can also be text, such as the line break and indent before the Notes
        // element, or comments. These are skipped, and the first element is taken as the list
        // whatever its name.
        for (const TRef<IXMLNode>& child : iXML->GetChildNodes())
            if (child->GetNodeType() == ELEMENT_NODE) {
                fInner->LoadFromXML(child);
                // A box has a single list, so elements after the first are not read.
                break;
            }
    }
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override {
        TRef<IXMLElement> element = iDocument->CreateElement("Box");
        element->SetAttribute(kClassAttribute, GetObjectClassID());
        // The list is appended without a check for emptiness, unlike the title and number of a
        // note.
        element->AppendChild(fInner->SaveAsXML(iDocument, true));
        return element;
    }

private:
    const TRef<TNoteList> fInner;
};
inline const TClassInfo TBoxItem::ClassInfo = TClassInfo::Of<TBoxItem>("TBoxItem");

// Registers only the two item classes. The inner list is made directly with CreateObject and the
// metadata with CreateOwnedMetadata. A new item class for these lists must be added here.
inline void RegisterNoteClasses(IFactory& iFactory) {
    iFactory.RegisterClass(INoteItem::IID, TNoteItem::ClassInfo.GetFactoryClass(), 0);
    iFactory.RegisterClass(INoteItem::IID, TBoxItem::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi::test
