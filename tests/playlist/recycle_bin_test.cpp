/*
 * Checks how the recycle bin playlist bounds its length and where that bound comes from. The
 * fixture makes bins on a services instance and fills them with lists of numbered titles, so the
 * title at an index shows which entries survived a trim. Two tests drive the bin directly, one
 * with the default bound and one with a configured bound. The last creates a full instance on a
 * temporary folder and inspects the bin it hands out.
 */
#include "core/instance/korvandi_instance.h"
#include "playlist/recycle_bin_playlist.h"
#include "playlist_fixture.h"
#include "support/idle.h"
#include "support/services_instance.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class RecycleBinTest : public testing::Test {
protected:
    ~RecycleBinTest() override {
        // This body runs before the fInstance member is destroyed, so the instance is finalized
        // and pending work is run while it still exists.
        fInstance->Finalize();
        RunUntilIdle();
    }
    TRef<TRecycleBinPlaylist> NewBin() { return CreateObject<TRecycleBinPlaylist>(fInstance); }
    // A list of n items titled prefix0, prefix1, ...
    TRef<TPlaylist> Items(const std::string& iPrefix, int iCount) {
        auto list = CreateObject<TTemporaryPlaylist>(fInstance);
        for (int i = 0; i < iCount; ++i) {
            auto item = CreateObject<TTestFileItem>(fInstance);
            item->SetTitle(iPrefix + std::to_string(i));
            list->Add(item);
        }
        return list;
    }
    static std::string Title(IPlaylist& iList, int iIndex) { return iList.GetItem(iIndex)->GetTitle(); }

    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
};

} // namespace

TEST_F(RecycleBinTest, KeepsTheNewestUpToItsSize) {
    auto bin = NewBin();
    EXPECT_EQ(bin->GetMaxSize(), 100); // no key: the default
    bin->InsertList(0, Items("old", 100), true);
    // Inserting at 0 puts the new items in front: 100 + 5 makes 105, and the last five, old95 to
    // old99, fall off the end.
    bin->InsertList(0, Items("new", 5), true);
    ASSERT_EQ(bin->GetCount(), 100);
    EXPECT_EQ(Title(*bin, 0), "new0");
    EXPECT_EQ(Title(*bin, 4), "new4");
    EXPECT_EQ(Title(*bin, 5), "old0");
    EXPECT_EQ(Title(*bin, 99), "old94");

    // Lowering the limit trims at once, without waiting for an insert: new0 to new4 and old0 to
    // old4 remain.
    bin->SetMaxSize(10);
    EXPECT_EQ(bin->GetCount(), 10);
    EXPECT_EQ(Title(*bin, 9), "old4");

    // Zero and negative sizes both lift the limit. Neither call empties the bin, so the count goes
    // from 10 to 30 and then to 50.
    for (int size : {0, -1}) {
        bin->SetMaxSize(size);
        bin->InsertList(0, Items("more", 20), true);
    }
    EXPECT_EQ(bin->GetCount(), 50);
}

TEST_F(RecycleBinTest, SizeComesFromTheConfiguration) {
    // The key is written before the bin is created, so the bin finds 3 in place of the default.
    fInstance->Config().WriteInteger(ccMain, kRecycleBinSection, kRecycleBinSizeKey, 3);
    auto bin = NewBin();
    EXPECT_EQ(bin->GetMaxSize(), 3);
    bin->InsertList(0, Items("x", 5), true);
    EXPECT_EQ(bin->GetCount(), 3);
}

TEST(RecycleBinInstance, TheInstanceMakesTheRealBin) {
    TTempFolder folder;
    auto instance = TKorvandiInstance::Create(folder.Path());
    TRef<IRecycleBinPlaylist> bin = instance->GetRecycleBin();
    ASSERT_NE(bin, nullptr);
    EXPECT_NE(dynamic_cast<TRecycleBinPlaylist*>(bin.Get()), nullptr);
    EXPECT_EQ(bin->GetMaxSize(), 100);
    // The test drops its own reference to the bin first, so it holds nothing of the instance while
    // that is finalized and released.
    bin.Reset();
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}
