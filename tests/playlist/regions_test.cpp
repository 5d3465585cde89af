/*
 * Checks the region container template item, the module that registers it, and the saving of
 * region names. The item tests go through XML: Read parses a string into a fresh item and XMLOf
 * turns an item back into text, so whole states can be compared as strings. The module test
 * compares the factory's class lists before and after initialization. The names test starts an
 * instance several times on one folder, each run reading what the run before it flushed.
 */
#include <gtest/gtest.h>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"
#include "playlist/items/region_container_db_template_item.h"
#include "playlist/regions_module.h"
#include "playlist_fixture.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class RegionTemplateTest : public PlaylistFixture {
protected:
    TRef<TRegionContainerDBTemplateItem> NewItem() {
        return CreateObject<TRegionContainerDBTemplateItem>(fInstance);
    }
    TRef<TRegionContainerDBTemplateItem> Read(const std::string& iXML) {
        TRef<TRegionContainerDBTemplateItem> item = NewItem();
        item->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return item;
    }
    // The saved element is serialized on its own and is not made the document's root here, so the
    // result holds the item's XML alone.
    static std::string XMLOf(IPersistentListItem& iItem) {
        TRef<IXMLDocument> document = CreateXMLDocument();
        return iItem.SaveAsXML(document)->GetXML();
    }
};

TEST_F(RegionTemplateTest, WritesOnlyWhatIsSetAndReadsItBack) {
    TRef<TRegionContainerDBTemplateItem> item = NewItem();
    // Unset fields give no attributes and regions without a category give no mapping, which leaves
    // only the class name.
    EXPECT_EQ(XMLOf(*item), "<DBTemplateItem Class=\"RegionContainer\"/>");

    // Region 3 is set before region 1, yet the expected XML lists region 1 first: mappings are
    // written in region order, not in the order they were set.
    item->SetCategory(3, 5);
    item->SetCategory(1, 2);
    item->SetTitle("Regional news");
    item->SetAutoFill(afmSilence);
    const std::string xml = XMLOf(*item);
    EXPECT_EQ(xml,
              "<DBTemplateItem Class=\"RegionContainer\" Title=\"Regional news\" AutoFill=\"Silence\">"
              "<CategoryMapping Region=\"1\" Category=\"2\"/><CategoryMapping Region=\"3\" Category=\"5\"/>"
              "</DBTemplateItem>");

    item->SetArtist("Desk");
    item->SetItemType(pitNews);
    item->SetCategory(255, 7);
    TRef<TRegionContainerDBTemplateItem> read = Read(XMLOf(*item));
    // The counter is an int and is cast for each call, so it can step past kLastRegion and end the
    // loop whatever the range of TRegion.
    for (int region = kFirstRegion; region <= kLastRegion; ++region)
        EXPECT_EQ(read->GetCategory(static_cast<TRegion>(region)),
                  item->GetCategory(static_cast<TRegion>(region)));
    EXPECT_EQ(read->GetTitle(), "Regional news");
    EXPECT_EQ(read->GetArtist(), "Desk");
    EXPECT_EQ(read->GetItemType(), pitNews);
    EXPECT_EQ(read->GetAutoFill(), afmSilence);

    // Copying takes every field.
    TRef<TRegionContainerDBTemplateItem> copy = NewItem();
    copy->Assign(item);
    // Title, artist, type, auto fill and three categories were all set above, so one comparison of
    // the XML covers them together.
    EXPECT_EQ(XMLOf(*copy), XMLOf(*item));
}

TEST_F(RegionTemplateTest, ReadingForgivesWhatItCannotUse) {
    // Each row holds a mapping and where its category must end up. A missing or unreadable region
    // counts as 1, and numbers out of range move to the nearest end: -3 becomes 1 and 999 becomes
    // 255. An unreadable category becomes 0, the same value as no category.
    struct {
        const char* Mapping;
        TRegion Region;
        int Category;
    } mappings[] = {
        {"<CategoryMapping Category=\"4\"/>", 1, 4},
        {"<CategoryMapping Region=\"999\" Category=\"4\"/>", 255, 4},
        {"<CategoryMapping Region=\"-3\" Category=\"4\"/>", 1, 4},
        {"<CategoryMapping Region=\"two\" Category=\"4\"/>", 1, 4},
        {"<CategoryMapping Region=\"9\" Category=\"many\"/>", 9, 0},
    };
    for (const auto& m : mappings) {
        auto item =
            Read(std::string("<DBTemplateItem Class=\"RegionContainer\">") + m.Mapping + "</DBTemplateItem>");
        EXPECT_EQ(item->GetCategory(m.Region), m.Category) << m.Mapping;
    }
    // Unknown names fall back to a neutral value instead of failing. Case matters for the fill
    // mode: "Silence" is what saving writes, and "silence" is read as afmNone.
    auto item = Read("<DBTemplateItem Class=\"RegionContainer\" Type=\"Nonsense\" AutoFill=\"silence\"/>");
    EXPECT_EQ(item->GetItemType(), pitUnknown);
    EXPECT_EQ(item->GetAutoFill(), afmNone);

    // Reading replaces every category, also those the document does not name.
    item->SetCategory(2, 6);
    item->LoadFromXML(LoadXMLFromString("<DBTemplateItem Class=\"RegionContainer\"/>")->GetDocumentElement());
    EXPECT_EQ(item->GetCategory(2), 0);
}

TEST_F(RegionTemplateTest, RegionZeroIsRefused) {
    TRef<TRegionContainerDBTemplateItem> item = NewItem();
    // Direct calls are strict where loading is lenient: region 0 throws for both reading and
    // writing, while an XML region below the range is moved to 1.
    EXPECT_THROW(item->GetCategory(0), ERangeError);
    EXPECT_THROW(item->SetCategory(0, 1), ERangeError);
}

TEST_F(RegionTemplateTest, TheModuleRegistersTheContainerAndTheTemplateItem) {
    auto module = CreateObject<TRegionsModule>(fInstance);
    IFactory& factory = *fInstance->GetFactory();
    // The sizes are taken before Initialize because the factory may already hold other classes in
    // these categories; only the growth by one is checked.
    std::vector<size_t> before;
    for (const TGUID& category : {IPlaylistItem::IID, IAddablePlaylistItem::IID, IDBAddablePlaylistItem::IID})
        before.push_back(factory.GetClasses(category).size());
    module->Initialize();
    TFactoryClassList classes = factory.GetClasses(kDBTemplateItemKey);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0]->GetClassID(), "RegionContainer");
    size_t i = 0;
    for (const TGUID& category : {IPlaylistItem::IID, IAddablePlaylistItem::IID, IDBAddablePlaylistItem::IID}) {
        TFactoryClassList items = factory.GetClasses(category);
        // This loop must visit the categories in the same order as the one that filled before,
        // since i pairs them by position. Taking back() relies on a new class being appended to
        // the end of the list.
        ASSERT_EQ(items.size(), before[i++] + 1);
        EXPECT_EQ(items.back()->GetClassID(), "RegionContainer");
    }
    EXPECT_EQ(module->GetDescription(), "Regionalization support");
}

TEST(RegionNames, SavedNamesReplaceTheOldOnesAtTheNextStart) {
    TTempFolder folder;
    folder.WriteFile("config/Korvandi.ini", "[Regions]\nItem1=North\nItem2=South\nItem3=East\n");
    // Lines is what a run saves, and Next is what the following start must show. The last case
    // saves no names at all, which must remove the old ones and not leave them standing.
    struct {
        std::vector<std::string> Lines;
        std::vector<std::string> Next;
    } cases[] = {
        {{"Coast", "Hills"}, {"Coast", "Hills"}},
        // An empty line ends the list.
        {{"Coast", "", "Hills"}, {"Coast"}},
        {{}, {}},
    };
    // Starts with the names from the ini file and then carries each case's result into the next
    // pass, so the cases depend on their order.
    std::vector<std::string> current{"North", "South", "East"};
    for (const auto& c : cases) {
        auto instance = TKorvandiInstance::Create(folder.Path());
        EXPECT_EQ(GetEditableRegionNames(*instance), current);
        SaveRegionNames(*instance->GetConfig(), c.Lines);
        // Changed names take effect only at the next start.
        EXPECT_EQ(GetEditableRegionNames(*instance), current);
        // The names have to be on disk before the next pass creates an instance on the same
        // folder, or it would read the earlier ones.
        instance->GetConfig()->Flush();
        instance->Finalize();
        TInstanceData::Release(std::move(instance));
        current = c.Next;
    }
    // One more start is needed to see the result of the last case, as each pass checks only what
    // the one before it saved. Item 0 is "Common" even though no editable names are left.
    auto instance = TKorvandiInstance::Create(folder.Path());
    EXPECT_EQ(GetEditableRegionNames(*instance), current);
    EXPECT_EQ(instance->GetRegions()->GetItem(0), "Common");
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}

} // namespace
