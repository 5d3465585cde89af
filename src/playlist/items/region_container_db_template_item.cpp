/*
 * Keeps a category number per region together with four container settings, and carries them
 * between items and XML. The getters and setters go through the base's locking and change
 * reporting, while AssignContent and LoadXMLContent write the fields directly once the parent has
 * done its part. Defaults are left out when saving, so loading has to restore them itself.
 */
#include "playlist/items/region_container_db_template_item.h"

#include <algorithm>

#include "core/base/value_conversions.h"
#include "core/object/persistent_list.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo TRegionContainerDBTemplateItem::ClassInfo =
    DBTemplateItemClassInfo<TRegionContainerDBTemplateItem>("TRegionContainerDBTemplateItem",
                                                            "RegionContainer", kRegionContainerDescription);

namespace {

// Refuses region 0, whose array slot is unused, before an accessor reads the array or reports a
// change.
void CheckRegion(TRegion iRegion) {
    if (iRegion < kFirstRegion) throw ERangeError(kRangeCheckError);
}

} // namespace

int TRegionContainerDBTemplateItem::GetCategory(TRegion iRegion) {
    CheckRegion(iRegion);
    return GetIntegerLocked(fCategories[iRegion]);
}

void TRegionContainerDBTemplateItem::SetCategory(TRegion iRegion, int iValue) {
    CheckRegion(iRegion);
    SetIntegerChanged(fCategories[iRegion], iValue, kAllChangeFlags);
}

void TRegionContainerDBTemplateItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::AssignContent(iItem);
    // A source of another kind still passes on the parent's data; the categories and settings
    // declared here then keep their present values.
    auto source = Supports<IRegionContainerDBTemplateItem>(iItem);
    if (!source) return;
    for (int region = kFirstRegion; region <= kLastRegion; ++region)
        fCategories[region] = source->GetCategory(static_cast<TRegion>(region));
    fTitle = source->GetTitle();
    fArtist = source->GetArtist();
    fItemType = source->GetItemType();
    fAutoFill = source->GetAutoFill();
}

void TRegionContainerDBTemplateItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDBTemplateItem::LoadXMLContent(iXML);
    // Saving skips categories of 0, so without this reset a region absent from the XML would keep
    // its earlier category.
    fCategories.fill(0);
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        if (child->GetNodeType() != ELEMENT_NODE || child->GetNodeName() != kCategoryMappingNodeName)
            continue;
        const int category = StrToIntSafe(GetElementAttribute(child, kCategoryMappingCategoryAttribute), 0);
        // Clamping keeps the index inside the array: a Region of 300 lands on 255, and 0 lands on
        // 1. When two mappings end up on the same region, the later one wins.
        const int region = std::clamp(
            StrToIntSafe(GetElementAttribute(child, kCategoryMappingRegionAttribute), kFirstRegion),
            kFirstRegion, kLastRegion);
        fCategories[region] = category;
    }
    fTitle = GetElementAttribute(iXML, kTemplateTitleAttribute);
    fArtist = GetElementAttribute(iXML, kTemplateArtistAttribute);
    fItemType = StrToPlaylistItemType(GetElementAttribute(iXML, kTemplateTypeAttribute), pitUnknown);
    fAutoFill = StrToAutoFillMethod(GetElementAttribute(iXML, kTemplateAutoFillAttribute), afmNone);
}

TRef<IXMLElement> TRegionContainerDBTemplateItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDBTemplateItem::SaveXMLContent(iDocument);
    for (int region = kFirstRegion; region <= kLastRegion; ++region) {
        if (fCategories[region] == 0) continue;
        TRef<IXMLElement> mapping = iDocument->CreateElement(kCategoryMappingNodeName);
        mapping->SetAttribute(kCategoryMappingRegionAttribute, std::to_string(region));
        mapping->SetAttribute(kCategoryMappingCategoryAttribute, std::to_string(fCategories[region]));
        element->AppendChild(mapping);
    }
    if (!fTitle.empty()) element->SetAttribute(kTemplateTitleAttribute, fTitle);
    if (!fArtist.empty()) element->SetAttribute(kTemplateArtistAttribute, fArtist);
    if (fItemType != pitUnknown)
        element->SetAttribute(kTemplateTypeAttribute, PlaylistItemTypeToStr(fItemType));
    if (fAutoFill != afmNone)
        element->SetAttribute(kTemplateAutoFillAttribute, AutoFillMethodToStr(fAutoFill));
    return element;
}

} // namespace korvandi
