#include <gtest/gtest.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "file_item_fixture.h"
#include "playlist/formats/digas_playlist_importer.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Stands in for the container kind, which the importer makes by its class id.
class TTestContainerItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TTestContainerItem::ClassInfo =
    PlaylistItemClassInfo<TTestContainerItem>("TTestContainerItem", "Container", "Container");

class DigASTest : public FileItemTest {
protected:
    void SetUp() override {
        FileItemTest::SetUp();
        fModule = CreateObject<TDigASModule>(fInstance);
        fModule->Initialize();
    }
    void TearDown() override {
        fModule.Reset();
        FileItemTest::TearDown();
    }
    TRef<IPlaylist> Load(const std::string& iShow) {
        TRef<IPlaylist> list = fInstance->Factory().CreatePlaylist();
        list->LoadFromFile(fFolder.WriteFile("show.xml", iShow));
        return list;
    }
    std::string LoadError(const std::string& iShow) {
        try {
            Load(iShow);
        } catch (const EMessage& e) {
            return e.what();
        }
        return "loaded";
    }

    TRef<TDigASModule> fModule;
};

TEST_F(DigASTest, ItemsComeFromTheirFilesAndTakeTheShowsTitleAuthorAndStartType) {
    fInstance->Factory().RegisterClass(IPlaylistItem::IID, TTestContainerItem::ClassInfo.GetFactoryClass(),
                                       0);
    const std::string song = Path("Band - Song.mp3");
    WriteAudio(song, 1.0);
    TRef<IPlaylist> list = Load("<SHOW><ITEM><AUDIO><FILENAME>" + song +
                                "</FILENAME></AUDIO>"
                                "<AUDIO><FILENAME>/ignored.mp3</FILENAME></AUDIO>"
                                "<TITLE>Morning Song</TITLE><AUTHOR>Anna\nBen</AUTHOR>"
                                "<FLAGS><STARTTYPE>0</STARTTYPE></FLAGS><UNKNOWN/></ITEM>"
                                "<NOTE/>"
                                "<ITEM><TITLE>Talk</TITLE><FLAGS><STARTTYPE>1</STARTTYPE></FLAGS></ITEM>"
                                "<ITEM><AUDIO><FILENAME>" +
                                song +
                                "</FILENAME></AUDIO></ITEM>"
                                "<ITEM><AUDIO><FILENAME>" +
                                Path("gone.mp3") +
                                "</FILENAME></AUDIO>"
                                "<FLAGS><STARTTYPE/></FLAGS></ITEM></SHOW>");
    ASSERT_EQ(list->GetCount(), 4);

    TRef<IPlaylistItem> first = list->GetItem(0);
    EXPECT_EQ(first->AsFile()->GetFilename(), song);
    EXPECT_EQ(first->GetTitle(), "Morning Song");
    EXPECT_EQ(first->GetArtistsString(), "Anna/Ben");
    EXPECT_NEAR(first->GetDuration(), 1.0, 0.2);
    EXPECT_TRUE(first->GetOptions().Contains(pioLinked));

    TRef<IPlaylistItem> slot = list->GetItem(1);
    EXPECT_TRUE(dynamic_cast<TTestContainerItem*>(slot.Get()));
    EXPECT_EQ(slot->GetTitle(), "Talk");
    EXPECT_FALSE(slot->GetOptions().Contains(pioLinked));

    // The same file twice gives two items; without a title the file import's stays.
    EXPECT_NE(list->GetItem(2), first);
    EXPECT_EQ(list->GetItem(2)->GetTitle(), "Song");
    EXPECT_EQ(list->GetItem(2)->GetArtistsString(), "Band");
    // A missing audio file still gives its item.
    EXPECT_EQ(list->GetItem(3)->GetTitle(), "gone");
    EXPECT_FALSE(list->GetItem(3)->GetOptions().Contains(pioLinked));
}

TEST_F(DigASTest, FilesThatAreNoShowFailWithTheirReason) {
    EXPECT_EQ(LoadError("<Playlist><ITEM/></Playlist>"),
              "Error loading playlist: Not a valid DigAS Show file. Invalid start tag \"Playlist\"");
    EXPECT_TRUE(LoadError("<SHOW><ITEM>").starts_with("Error loading playlist: XML Error "));
    EXPECT_EQ(LoadError(""), "Error loading playlist: Not a valid XML file.");
    // The container kind is part of the product; without it such a slot cannot be read.
    EXPECT_EQ(LoadError("<SHOW><ITEM><TITLE>Talk</TITLE></ITEM></SHOW>"),
              "Error loading playlist: Invalid PlaylistItem Class: Container");
    // An empty show is an empty playlist; an empty file name still gives an item.
    EXPECT_EQ(Load("<SHOW/>")->GetCount(), 0);
    EXPECT_EQ(Load("<SHOW><ITEM><AUDIO><FILENAME/></AUDIO><TITLE>Empty</TITLE></ITEM></SHOW>")
                  ->GetItem(0)
                  ->GetTitle(),
              "Empty");
}

} // namespace
