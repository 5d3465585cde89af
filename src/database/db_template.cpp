/*
 * Implements the hour template, a persistent list with a name and description, and the slot items
 * it holds: random from a folder, a specific item, and the category kinds. Each slot kind extends
 * the same three steps, copying from another item, loading from XML and saving to XML, and runs
 * its base class's step first so that the shared fields are handled before its own. Copying asks
 * the source for a matching interface and leaves the slot's own fields alone when there is none.
 * The list picks the class of a slot from its XML element and falls back to a random slot.
 */
#include "database/db_template.h"

#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/object/base_list.h"
#include "playlist/items/region_container_db_template_item.h"
#include "playlist/string_list_ex_view.h"

namespace korvandi {

namespace {

// Folder and Type serve both as XML attribute names and as child element names when a random slot
// is loaded, so renaming one affects both forms and templates already saved.
constexpr const char* kFolderName = "Folder";
constexpr const char* kTypeName = "Type";
constexpr const char* kItemAttribute = "Item";

} // namespace

// --- TDBTemplate -----------------------------------------------------------------

const TClassInfo TDBTemplate::ClassInfo = ListClassInfo<TDBTemplate>("TDBTemplate");

TRef<IDBTemplate> CreateDBTemplate(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TDBTemplate>(iInstance);
}

TRef<IDBTemplateItem> TDBTemplate::GetItem(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IDBTemplateItem>(ItemAt(iIndex));
}

// A source that is not a template leaves name and description unchanged, and assigning a template
// to itself stops here without calling the setters.
void TDBTemplate::CopyNameAndDescription(const TRef<IInterface>& iSource) {
    auto source = Supports<IDBTemplate>(iSource);
    if (!source || source.Get() == static_cast<IDBTemplate*>(this)) return;
    SetName(source->GetName());
    SetDescription(source->GetDescription());
}

void TDBTemplate::AssignItems(const TRef<IBaseList>& iSource) {
    TPersistentList::AssignItems(iSource);
    CopyNameAndDescription(iSource);
}

// Name and description are read from the source now and stored in the returned step, which applies
// them after the base class has filled the items. The step captures this template by plain
// pointer, so it must not run after the template is gone.
TPersistentList::TCopyStep TDBTemplate::ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata) {
    TCopyStep fill = TPersistentList::ReadCopy(iSource, iWithMetadata);
    const auto source = Supports<IDBTemplate>(iSource);
    if (!source) return fill;
    return [this, fill = std::move(fill), name = source->GetName(), description = source->GetDescription()] {
        fill();
        SetName(name);
        SetDescription(description);
    };
}

// An element that names no class becomes a random slot; the fallback is the class ID under which
// TRandomDBTemplateItem is registered below.
std::string TDBTemplate::GetItemClassName(const TRef<IXMLElement>& iElement) {
    std::string result = TPersistentList::GetItemClassName(iElement);
    return result.empty() ? kRandomDBTemplateItemClassID : result;
}

// --- TRandomDBTemplateItem -----------------------------------------------------------

const TClassInfo TRandomDBTemplateItem::ClassInfo = DBTemplateItemClassInfo<TRandomDBTemplateItem>(
    "TRandomDBTemplateItem", kRandomDBTemplateItemClassID, "Random item from folder");

TRandomDBTemplateItem::TRandomDBTemplateItem(const TCreateArgs& iArgs) : TBaseDBTemplateItem(iArgs) {
    // Edits to the attribute list count as changes of the slot itself, flagged as affecting
    // everything because the list does not say what changed.
    fAttributes.OnChange = [this](TStringListEx&) {
        BeginUpdate();
        AddChangeFlags(kAllChangeFlags);
        EndUpdate();
    };
    // The view works on fAttributes and shares this item's lock, which ties it to the item's
    // lifetime; BeforeDestruction cuts that tie.
    fAttributesView = TStringListExView::Create(fAttributes, *this, GetLock());
}

void TRandomDBTemplateItem::BeforeDestruction() {
    // Detaching comes before the base class teardown, while the list and the lock behind the view
    // still exist. The cast holds because the constructor creates the view as a TStringListExView.
    static_cast<TStringListExView&>(*fAttributesView).Detach();
    TBaseDBTemplateItem::BeforeDestruction();
}

void TRandomDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::AssignContent(iItem);
    auto source = Supports<IRandomDBTemplateItem>(iItem);
    if (!source) return;
    fFolder = source->GetFolder();
    fItemType = source->GetItemType();
    // The strings are copied out before the own list is cleared; otherwise assigning a slot to
    // itself would empty the source and lose them.
    const TStringList attributes = CopyStrings(source->GetAttributes().Get());
    fAttributes.BeginUpdate();
    fAttributes.Clear();
    for (int i = 0; i < attributes.Count(); ++i)
        fAttributes.Add(attributes.Item(i));
    fAttributes.EndUpdate();
}

void TRandomDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDBTemplateItem::LoadXMLContent(iXML);
    // Cleared up front because an element without an attributes node would otherwise leave the
    // previous strings in place.
    fAttributes.Clear();
    int32_t folder = 0;
    // A missing or non-numeric folder keeps the current value, whereas a missing type on the next
    // line resets to pitUnknown.
    if (TryStrToInt(GetElementAttribute(iXML, kFolderName), folder)) fFolder = folder;
    fItemType = StrToPlaylistItemType(GetElementAttribute(iXML, kTypeName), pitUnknown);
    // Child elements are read after the XML attributes and win over them: Folder="3" together with
    // a Folder child containing 7 ends as folder 7.
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        const std::string name = child->GetNodeName();
        if (name == kAttributesNodeName)
            fAttributes.LoadFromXML(child);
        else if (name == kFolderName)
            fFolder = StrToInt(child->GetText());
        else if (name == kTypeName)
            fItemType = StrToPlaylistItemType(child->GetText(), pitUnknown);
    }
}

// Folder and type are written as XML attributes only, never as child elements. The folder is
// written even when 0; an unknown type is left out, since loading turns its absence back into
// pitUnknown.
TRef<IXMLElement> TRandomDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDBTemplateItem::SaveXMLContent(iDocument);
    element->SetAttribute(kFolderName, std::to_string(fFolder));
    if (fItemType != pitUnknown) element->SetAttribute(kTypeName, PlaylistItemTypeToStr(fItemType));
    if (fAttributes.Count() > 0) element->AppendChild(fAttributes.SaveToXML(iDocument));
    return element;
}

// --- TSpecificDBTemplateItem ---------------------------------------------------------

const TClassInfo TSpecificDBTemplateItem::ClassInfo = DBTemplateItemClassInfo<TSpecificDBTemplateItem>(
    "TSpecificDBTemplateItem", kSpecificDBTemplateItemClassID, "Specific item");

void TSpecificDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::AssignContent(iItem);
    if (auto source = Supports<ISpecificDBTemplateItem>(iItem)) fItem = source->GetItem();
}

void TSpecificDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDBTemplateItem::LoadXMLContent(iXML);
    fItem = GetElementAttribute(iXML, kItemAttribute);
}

TRef<IXMLElement> TSpecificDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDBTemplateItem::SaveXMLContent(iDocument);
    element->SetAttribute(kItemAttribute, fItem);
    return element;
}

// --- category slots -------------------------------------------------------------------

void TBaseCategoryDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::AssignContent(iItem);
    // Any source offering the category interface will do, so the category number carries over
    // between different kinds of category slot.
    if (auto source = Supports<ICategoryDBTemplateItem>(iItem)) fCategory = source->GetCategory();
}

void TBaseCategoryDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDBTemplateItem::LoadXMLContent(iXML);
    int32_t category = 0;
    // Parsed into a local first, so text such as "abc" leaves a category of 5 at 5 instead of
    // overwriting it.
    if (TryStrToInt(GetElementAttribute(iXML, kTemplateCategoryAttribute), category)) fCategory = category;
}

TRef<IXMLElement> TBaseCategoryDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDBTemplateItem::SaveXMLContent(iDocument);
    element->SetAttribute(kTemplateCategoryAttribute, std::to_string(fCategory));
    return element;
}

const TClassInfo TCategoryContainerDBTemplateItem::ClassInfo =
    DBTemplateItemClassInfo<TCategoryContainerDBTemplateItem>(
        "TCategoryContainerDBTemplateItem", kCategoryContainerDBTemplateItemClassID, "Category as container");

// The base call takes the category from any category slot; title, artist and type follow only if
// the source is itself a container slot.
void TCategoryContainerDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseCategoryDBTemplateItem::AssignContent(iItem);
    auto source = Supports<ICategoryContainerDBTemplateItem>(iItem);
    if (!source) return;
    fTitle = source->GetTitle();
    fArtist = source->GetArtist();
    fItemType = source->GetItemType();
}

// Unlike the category, these three fields are replaced on every load, so nothing from an earlier
// load survives in them.
void TCategoryContainerDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseCategoryDBTemplateItem::LoadXMLContent(iXML);
    fTitle = GetElementAttribute(iXML, kTemplateTitleAttribute);
    fArtist = GetElementAttribute(iXML, kTemplateArtistAttribute);
    fItemType = StrToPlaylistItemType(GetElementAttribute(iXML, kTemplateTypeAttribute), pitUnknown);
}

// Empty texts and an unknown type are omitted from the element, while the base class writes the
// category number in every case, 0 included.
TRef<IXMLElement> TCategoryContainerDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseCategoryDBTemplateItem::SaveXMLContent(iDocument);
    if (!fTitle.empty()) element->SetAttribute(kTemplateTitleAttribute, fTitle);
    if (!fArtist.empty()) element->SetAttribute(kTemplateArtistAttribute, fArtist);
    if (fItemType != pitUnknown)
        element->SetAttribute(kTemplateTypeAttribute, PlaylistItemTypeToStr(fItemType));
    return element;
}

const TClassInfo TNextFromCategoryDBTemplateItem::ClassInfo =
    DBTemplateItemClassInfo<TNextFromCategoryDBTemplateItem>(
        "TNextFromCategoryDBTemplateItem", kNextFromCategoryDBTemplateItemClassID, "Next from category");

const TClassInfo TAllFromCategoryDBTemplateItem::ClassInfo =
    DBTemplateItemClassInfo<TAllFromCategoryDBTemplateItem>(
        "TAllFromCategoryDBTemplateItem", kAllFromCategoryDBTemplateItemClassID, "All from category");

} // namespace korvandi
