/*
 * Checks the tree that maps the program's audio outputs to devices. The fixture gives an instance
 * two stub devices, a fixed engine info and a device mapping; tests set the engine counts, call
 * Rebuild and compare the rows, the keys behind them and the mapping itself. A choice in a row's
 * combo box goes into the mapping and shows up as the text in the second column. Counts, regions
 * and direct changes to the mapping come before Rebuild, so that the rows reflect them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <string>
#include <vector>

#include "config_gui/device_config_tree.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/audio_device_config.h"
#include "support/error_text.h"
#include "support/gui_idle.h"
#include "support/services_instance.h"
#include "support/stub_audio.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TTreeDevice final : public TStubAudioDevice {
public:
    static inline const TClassInfo ClassInfo = TClassInfo::Of<TTreeDevice>("TTreeDevice");
    using TStubAudioDevice::TStubAudioDevice;
};

// The counts a configuration window would answer.
class TFixedEngineInfo final : public TInterfacedObject, public IEngineInfo {
public:
    int GetPlaybackControlCount() override { return static_cast<int>(Players.size()); }
    int GetPlayerCount(int iPlaybackControl) override { return Players.at(iPlaybackControl); }
    int GetCartPlayerCount() override { return CartPlayers; }
    void SetCartPlayerCount(int iValue) override { CartPlayers = iValue; }
    // One entry for each playlist, holding its number of players: {2} gives Playlist 1 with Player
    // 1 and Player 2. An index outside the list throws in GetPlayerCount.
    std::vector<int> Players;
    int CartPlayers = 0;
};

class TTreeInstance final : public TServicesInstance {
public:
    TRef<IEngineInfo> GetEngineInfo() override { return Engine; }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return Mapping; }
    TRef<TFixedEngineInfo> Engine = MakeRef<TFixedEngineInfo>();
    // Null until the fixture's constructor fills it, because creating the mapping takes the
    // instance itself.
    TRef<IAudioDeviceConfig> Mapping;
};

class DeviceConfigTreeTest : public testing::Test {
protected:
    DeviceConfigTreeTest() {
        fInstance->Mapping = CreateObject<TAudioDeviceConfig>(TRef<IInstanceData>(fInstance));
        for (const char* id : {"card:0", "card:1"}) {
            auto device = CreateObject<TTreeDevice>(TRef<IInstanceData>(fInstance));
            device->fID = id;
            fInstance->Devices()->Add(device);
        }
    }
    // The tree goes before the mapping it displays, the mapping reference before the instance is
    // finalized, and leftover GUI work runs last.
    ~DeviceConfigTreeTest() override {
        fTree.reset();
        fInstance->Mapping.Reset();
        fInstance->Finalize();
        RunGuiUntilIdle();
    }
    // Built on first use, so a test can set up the engine and the mapping before the view exists.
    TDeviceConfigTreeView& Tree() {
        if (!fTree) fTree = std::make_unique<TDeviceConfigTreeView>(nullptr, fInstance);
        return *fTree;
    }
    // Every row, depth-first, as "caption|device" indented by two blanks a level.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // A std::function, because the lambda has to call itself for the children.
        std::function<void(QTreeWidgetItem*, int)> visit = [&](QTreeWidgetItem* iItem, int iDepth) {
            rows.push_back(std::string(2 * iDepth, ' ') + iItem->text(0).toStdString() + "|" +
                           iItem->text(1).toStdString());
            for (int c = 0; c < iItem->childCount(); ++c)
                visit(iItem->child(c), iDepth + 1);
        };
        for (int t = 0; t < Tree().topLevelItemCount(); ++t)
            visit(Tree().topLevelItem(t), 0);
        return rows;
    }
    // Follows child positions down from the top level: {0, 1, 1} is the first top row, its second
    // child, and that one's second child. Every position in the path must exist.
    QTreeWidgetItem* FindRow(const std::vector<int>& iPath) {
        QTreeWidgetItem* item = Tree().topLevelItem(iPath.at(0));
        for (size_t i = 1; i < iPath.size(); ++i)
            item = item->child(iPath[i]);
        return item;
    }
    // Reads the mapping rather than the tree, and gives "-" where no device is assigned.
    std::string Mapped(TPlayerType iType, int iParent, int iIndex, int iRegion, bool iPFL) {
        const TRef<IAudioDevice> device =
            fInstance->Mapping->GetDevice(iType, iParent, iIndex, iRegion, iPFL);
        return device ? device->GetID() : "-";
    }

    TRef<TTreeInstance> fInstance = MakeRef<TTreeInstance>();
    std::unique_ptr<TDeviceConfigTreeView> fTree;
};

} // namespace

// Every output kind with its key, regions under each output but the error
// checking one, the cart wall's own outputs before its players.
TEST_F(DeviceConfigTreeTest, ListsEveryOutputWithItsKeyAndRegions) {
    fInstance->Engine->Players = {1};
    fInstance->Engine->CartPlayers = 1;
    fInstance->Regions().Add("North");
    // Parent -1, index 0, region 1 and PFL together name one row: North under PFL of the cart
    // wall's Player 1, the only one below to show card:1.
    fInstance->Mapping->SetDevice(ptCartPlayer, -1, 0, 1, true, fInstance->Devices()->GetItem(1));
    Tree().Rebuild();
    const std::vector<std::string> expected = {
        "Playlist 1|",
        "  Player 1|",
        "    Playback|(default)",
        "      North|(default)",
        "    PFL|(default)",
        "      North|(default)",
        "Cartwall|",
        "  Playback|(default)",
        "    North|(default)",
        "  PFL|(default)",
        "    North|(default)",
        "  Player 1|",
        "    Playback|(default)",
        "      North|(default)",
        "    PFL|(default)",
        "      North|card:1",
        "PFL Player|(default)",
        "  North|(default)",
        "Error Checking|(default)",
    };
    EXPECT_EQ(Rows(), expected);

    struct Case {
        std::vector<int> Path;
        TDeviceNode Node;
    };
    // Region 0 is the output itself and 1 the first region; index -1 marks an output that belongs
    // to no single player. For example, {1, 2, 1, 0} leads through Cartwall, Player 1 and PFL to
    // North, which gives index 0, parent -1, region 1 and PFL true.
    const Case cases[] = {
        {{0, 0, 0}, {dnkOutput, ptOrdinaryPlayer, 0, 0, 0, false}},
        {{0, 0, 1, 0}, {dnkOutput, ptOrdinaryPlayer, 0, 0, 1, true}},
        {{1, 0}, {dnkOutput, ptCartPlayer, -1, -1, 0, false}},
        {{1, 1, 0}, {dnkOutput, ptCartPlayer, -1, -1, 1, true}},
        {{1, 2, 1, 0}, {dnkOutput, ptCartPlayer, 0, -1, 1, true}},
        {{2}, {dnkOutput, ptPFLPlayer, -1, -1, 0, true}},
        {{3}, {dnkOutput, ptErrorCheck, -1, -1, 0, false}},
        {{1, 2}, {dnkCartPlayer, ptCartPlayer, 0, -1, 0, false}},
    };
    for (const Case& c : cases) {
        const TDeviceNode* node = TDeviceConfigTreeView::NodeOf(FindRow(c.Path));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(
            std::tuple(node->Kind, node->PlayerType, node->Index, node->ParentIndex, node->Region, node->PFL),
            std::tuple(c.Node.Kind, c.Node.PlayerType, c.Node.Index, c.Node.ParentIndex, c.Node.Region,
                       c.Node.PFL))
            << FindRow(c.Path)->text(0).toStdString();
    }
    // A cart player's row has a key but only groups outputs, so asking for its device is an error.
    EXPECT_EQ(ErrorText([&] { Tree().GetDevice(FindRow({1, 2})); }), kGetDeviceNotOutput);
}

// CartPlayers stays 0, which drops the whole Cartwall branch, its own two outputs included.
TEST_F(DeviceConfigTreeTest, WithoutRegionsAndCartPlayersTheFixedOutputsStay) {
    fInstance->Engine->Players = {};
    Tree().Rebuild();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"PFL Player|(default)", "Error Checking|(default)"}));
}

// Choosing a row opens its chooser; the list is "(default)" and the
// instance's devices; an entry assigns at once and "(default)" removes.
TEST_F(DeviceConfigTreeTest, TheChooserAssignsAndDefaultRemoves) {
    fInstance->Engine->Players = {2};
    Tree().Rebuild();
    Tree().show();
    QTreeWidgetItem* output = FindRow({0, 1, 1}); // Playlist 1, Player 2, PFL
    Tree().setCurrentItem(output);
    RunGuiUntilIdle();
    auto* chooser = Tree().findChild<QComboBox*>("cbDevice");
    ASSERT_NE(chooser, nullptr);
    QStringList entries;
    for (int i = 0; i < chooser->count(); ++i)
        entries << chooser->itemText(i);
    EXPECT_EQ(entries, (QStringList{"(default)", "card:0", "card:1"}));
    EXPECT_EQ(chooser->currentIndex(), 0);

    // Entry 0 is "(default)", so the device at position n is entry n + 1: entry 2 is card:1.
    chooser->setCurrentIndex(2);
    EXPECT_EQ(Mapped(ptOrdinaryPlayer, 0, 1, 0, true), "card:1");
    EXPECT_EQ(output->text(1), "card:1");
    // PFL is part of the key, so the Playback output of the same player stays unassigned.
    EXPECT_EQ(Mapped(ptOrdinaryPlayer, 0, 1, 0, false), "-");

    chooser->setCurrentIndex(0);
    EXPECT_EQ(Mapped(ptOrdinaryPlayer, 0, 1, 0, true), "-");
    EXPECT_EQ(output->text(1), "(default)");
    // Nothing stored for the output: the key goes when the mapping is saved.
    fInstance->Config().WriteString("devices", "Player_0_1_0", "PFL", "card:0");
    // Player_0_1_0 carries parent 0, index 1 and region 0 of the output just cleared, so saving
    // has to remove the PFL key planted there.
    fInstance->Mapping->SaveConfig();
    // "(missing)" is the fallback for an absent key; a key left behind would return card:0.
    EXPECT_EQ(fInstance->Config().ReadString("devices", "Player_0_1_0", "PFL", "(missing)"), "(missing)");
}
