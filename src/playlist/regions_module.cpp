/*
 * Registers the region container classes with the instance's factory and moves region names
 * between the program and its settings. The two name functions work on different stores: one reads
 * the list the instance holds now, the other writes only to the configuration.
 */
#include "playlist/regions_module.h"

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"
#include "playlist/items/region_container_db_template_item.h"
#include "playlist/items/region_container_playlist_item.h"

namespace korvandi {

const TClassInfo TRegionsModule::ClassInfo = TClassInfo::Of<TRegionsModule>("TRegionsModule");

std::string TRegionsModule::GetDescription() {
    return Translate(kRegionsModuleDescription);
}

void TRegionsModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // Documents name region containers, and users and hour templates may add them.
    for (const TGUID& category : {IPlaylistItem::IID, IAddablePlaylistItem::IID, IDBAddablePlaylistItem::IID})
        factory.RegisterClass(category, TRegionContainerPlaylistItem::ClassInfo.GetFactoryClass(), 0);
    // The template item goes under a key constant of its own, not under an interface IID like the
    // three above.
    factory.RegisterClass(kDBTemplateItemKey, TRegionContainerDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
}

std::vector<std::string> GetEditableRegionNames(IInstanceData& iInstance) {
    std::vector<std::string> result;
    TRef<IStrings> regions = iInstance.GetRegions();
    // Index 0 is the common region, so a list that holds nothing else gives an empty result.
    for (int i = 1; i < regions->GetCount(); ++i)
        result.push_back(regions->GetItem(i));
    return result;
}

void SaveRegionNames(IConfiguration& iConfiguration, const std::vector<std::string>& iLines) {
    // Erasing first removes keys past the new count: when five names shrink to three, the fourth
    // and fifth would otherwise stay behind.
    iConfiguration.EraseSection(ccMain, kRegionsSection);
    for (size_t i = 0; i < iLines.size(); ++i)
        iConfiguration.WriteString(ccMain, kRegionsSection, kRegionKeyPrefix + std::to_string(i + 1),
                                   iLines[i]);
}

} // namespace korvandi
