/*
 * Checks how outputs are mapped to audio devices, from configuration text to the device a player
 * gets. The fixture puts fake devices in the instance's list, writes sections into one
 * configuration category and lets LoadConfig turn them into mappings, or sets mappings directly
 * and lets SaveConfig write them back. GetDevice answers with the bare mapping, while BuildDevice
 * falls back to the first device in the list. Devices have to be in the list before loading,
 * because an id that matches none of them maps nothing.
 */
#include <gtest/gtest.h>

#include "support/idle.h"
#include "support/stub_audio.h"

#include <optional>
#include <thread>

#include "core/config/configuration.h"
#include "core/instance/audio_device_config.h"
#include "support/error_text.h"
#include "support/services_instance.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TFakeDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
};
const TClassInfo TFakeDevice::ClassInfo = TClassInfo::Of<TFakeDevice>("TFakeDevice");

constexpr const char* kCategory = "devices";

class AudioDeviceConfigTest : public testing::Test {
protected:
    // The mapping goes before the instance it was created from is finalized, and the idle run
    // comes last so that work still queued by then is done inside this test.
    ~AudioDeviceConfigTest() override {
        fMapping.Reset();
        fInstance->Finalize();
        RunUntilIdle();
    }
    // A device registered in the instance's list.
    TRef<IAudioDevice> AddDevice(const std::string& iID) {
        auto device = CreateObject<TFakeDevice>(fInstance);
        device->fID = iID;
        fInstance->Devices()->Add(device);
        return device;
    }
    void Write(const std::string& iSection, const std::string& iKey, const std::string& iValue) {
        Config().WriteString(kCategory, iSection, iKey, iValue);
    }
    std::string Read(const std::string& iSection, const std::string& iKey) {
        return Config().ReadString(kCategory, iSection, iKey, "(missing)");
    }
    // The id of the mapped device, or "-".
    std::string MappedID(TPlayerType iType, int32_t iParent, int32_t iIndex, uint8_t iRegion, bool iPFL) {
        // GetDevice returns null for an unmapped output and does not fall back, so "-" means that
        // no mapping exists.
        TRef<IAudioDevice> device = fMapping->GetDevice(iType, iParent, iIndex, iRegion, iPFL);
        return device ? device->GetID() : "-";
    }
    IConfiguration& Config() { return fInstance->Config(); }

    // Declared before fMapping, whose initializer already uses it.
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<IAudioDeviceConfig> fMapping = CreateObject<TAudioDeviceConfig>(fInstance);
};

} // namespace

TEST_F(AudioDeviceConfigTest, UnmappedOutputsFallBackToTheFirstDevice) {
    auto first = AddDevice("BASS:1:0");
    AddDevice("BASS:2:0");
    Write("Player_0_0_0", "Playback", "BASS:2:0");
    fMapping->LoadConfig();
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, false), "BASS:2:0");
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, true), "-");
    EXPECT_EQ(fMapping->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, false)->GetID(), "BASS:2:0");
    // The PFL output is a mapping of its own; the Playback key above does not cover it, so the
    // first device in the list, "BASS:1:0", is built.
    EXPECT_EQ(fMapping->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, true), first);
}

// Section names: player type text (exact), parent index and index ("x" or
// anything not a number: -1), region (0 unless a number in 0-255).
TEST_F(AudioDeviceConfigTest, ReadsThePlayerFromTheSectionName) {
    struct Case {
        const char* Section;
        std::optional<std::tuple<TPlayerType, int32_t, int32_t, uint8_t>> Keys; // nothing: ignored
    };
    // A region above 255 becomes 0 and does not wrap (300 gives 0, not 44), and a number too large
    // for 32 bits counts as no number (99999999999 gives -1). An empty part differs from an
    // unreadable one: "Player__0_0" is ignored, not read as parent -1.
    const Case cases[] = {
        {"Player_0_1_0", {{ptOrdinaryPlayer, 0, 1, 0}}},
        {"Cartwall_x_3_2", {{ptCartPlayer, -1, 3, 2}}},
        {"PFL_x_x_0", {{ptPFLPlayer, -1, -1, 0}}},
        {"ErrorCheck_-1_7_255", {{ptErrorCheck, -1, 7, 255}}},
        {"Player_2_3_300", {{ptOrdinaryPlayer, 2, 3, 0}}},
        {"Player_4_5_a", {{ptOrdinaryPlayer, 4, 5, 0}}},
        {"Player_6_7_-1", {{ptOrdinaryPlayer, 6, 7, 0}}},
        {"Player_one_99999999999_0", {{ptOrdinaryPlayer, -1, -1, 0}}},
        {"Studio_0_0_0", std::nullopt},
        {"player_0_0_0", std::nullopt},
        {"Player_0_0", std::nullopt},
        {"Player_0_0_0 old", std::nullopt},
        {"Player__0_0", std::nullopt},
    };
    AddDevice("dev");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Section);
        Config().EraseCategory(kCategory);
        Write(c.Section, "Playback", "dev");
        fMapping->LoadConfig();
        // Erased again so that whatever SaveConfig leaves behind comes from the mapping alone and
        // not from the key written above.
        Config().EraseCategory(kCategory);
        fMapping->SaveConfig();
        const std::vector<std::string> sections = Config().GetSections(kCategory);
        if (!c.Keys) {
            EXPECT_TRUE(sections.empty());
            continue;
        }
        const auto [type, parent, index, region] = *c.Keys;
        EXPECT_EQ(MappedID(type, parent, index, region, false), "dev");
        ASSERT_EQ(sections.size(), 1u);
        // Looked up by the name that was saved, which need not be the one written:
        // "Player_2_3_300" was read as region 0, so the 300 is lost.
        EXPECT_EQ(Read(sections[0], "Playback"), "dev");
    }
    Config().EraseCategory(kCategory);
    Write("PFL_x_x_0", "PFL", "dev");
    fMapping->LoadConfig();
    Config().EraseCategory(kCategory);
    fMapping->SaveConfig();
    EXPECT_EQ(Config().GetSections(kCategory), std::vector<std::string>{"PFL_x_x_0"});
}

// Ids compare exactly; an empty or unknown id maps nothing; loading replaces
// every mapping.
TEST_F(AudioDeviceConfigTest, LoadsDevicesByTheirExactID) {
    AddDevice("BASS:1:0");
    // Two devices share one id; the first of them in the list is the one that loading must pick.
    auto twin = AddDevice("BASS:3:0");
    AddDevice("BASS:3:0");
    fMapping->SetDevice(ptCartPlayer, -1, 9, 0, false, twin);
    Write("Player_0_0_0", "Playback", "bass:1:0");
    Write("Player_0_1_0", "Playback", "");
    Write("Player_0_2_0", "Playback", "BASS:9:0");
    Write("Player_0_3_0", "Playback", "BASS:3:0");
    Write("Player_0_3_0", "PFL", "BASS:1:0");
    fMapping->LoadConfig();
    EXPECT_EQ(MappedID(ptCartPlayer, -1, 9, 0, false), "-");
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, index, 0, false), "-") << index;
    // Compared by reference, since both twins answer with the same id.
    EXPECT_EQ(fMapping->GetDevice(ptOrdinaryPlayer, 0, 3, 0, false), twin);
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 3, 0, true), "BASS:1:0");
}

// Saving writes the mapped keys in sorted order and leaves alone what it does
// not map, so a mapping to a device missing today survives.
TEST_F(AudioDeviceConfigTest, SavesOnlyWhatItMaps) {
    auto a = AddDevice("A");
    auto b = AddDevice("B");
    Write("Player_0_0_0", "Playback", "USB:unplugged");
    Write("Player_0_0_0", "Note", "kept");
    fMapping->LoadConfig();
    fMapping->SetDevice(ptPFLPlayer, -1, -1, 0, true, b);
    fMapping->SetDevice(ptOrdinaryPlayer, 1, 0, 0, false, a);
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 1, 0, true, a);
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 1, 0, false, b);
    fMapping->SetDevice(ptCartPlayer, -1, 0, 1, false, b);
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 1, 2, false, a);
    fMapping->SaveConfig();
    EXPECT_EQ(Read("Player_0_0_0", "Playback"), "USB:unplugged");
    EXPECT_EQ(Read("Player_0_0_0", "Note"), "kept");
    // The order is by type, parent, index and region as values: Player comes before Cartwall and
    // PFL, which sorting by name would not give.
    EXPECT_EQ(Config().GetSections(kCategory),
              (std::vector<std::string>{"Player_0_0_0", "Player_0_1_0", "Player_0_1_2", "Player_1_0_0",
                                        "Cartwall_x_0_1", "PFL_x_x_0"}));
    EXPECT_EQ(Config().ReadSectionValues(kCategory, "Player_0_1_0"),
              (std::vector<std::string>{"Playback=B", "PFL=A"}));
    EXPECT_EQ(Read("PFL_x_x_0", "PFL"), "B");
    EXPECT_EQ(Read("PFL_x_x_0", "Playback"), "(missing)");
}

// The main and the PFL output of a player share a section but are separate entries, so replacing
// or removing one leaves the other. A removed entry also differs from one that did not load: its
// key is deleted on save, while the key of an unplugged device stays.
TEST_F(AudioDeviceConfigTest, SettingReplacesAndNullRemoves) {
    auto a = AddDevice("A");
    auto b = AddDevice("B");
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 0, 0, false, a);
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 0, 0, false, b);
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 0, 0, true, a);
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, false), "B");
    fMapping->SaveConfig();
    EXPECT_EQ(Config().GetSections(kCategory), std::vector<std::string>{"Player_0_0_0"});
    fMapping->SetDevice(ptOrdinaryPlayer, 0, 0, 0, false, nullptr);
    fMapping->SetDevice(ptOrdinaryPlayer, 5, 0, 0, false, nullptr); // nothing to remove
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, false), "-");
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, true), "A");
    // A removed mapping loses its key on save, so the next start has none.
    fMapping->SaveConfig();
    EXPECT_EQ(Config().ReadSectionValues(kCategory, "Player_0_0_0"), std::vector<std::string>{"PFL=A"});
    EXPECT_EQ(Config().GetSections(kCategory), std::vector<std::string>{"Player_0_0_0"});
    fMapping->LoadConfig();
    EXPECT_EQ(MappedID(ptOrdinaryPlayer, 0, 0, 0, false), "-");
}

// Region 0 is the main output and gets no entry in the result. With two added regions the list has
// two items: region 1 is mapped to "north", while region 2 has no mapping and gets the first
// device, "main".
TEST_F(AudioDeviceConfigTest, BuildsOneDevicePerRegionAfterTheMainOutput) {
    AddDevice("main");
    AddDevice("north");
    fInstance->Regions().Add("North");
    fInstance->Regions().Add("South");
    fMapping->SetDevice(ptCartPlayer, -1, 2, 1, false, fInstance->Devices()->GetItem(1));
    TRef<IAudioDeviceList> devices = fMapping->BuildRegionDevices(ptCartPlayer, -1, 2, false);
    ASSERT_EQ(devices->GetCount(), 2);
    EXPECT_EQ(devices->GetItem(0)->GetID(), "north");
    EXPECT_EQ(devices->GetItem(1)->GetID(), "main");
    EXPECT_NE(devices, fInstance->Devices());

    // Deleted from the back, so the index of the remaining region does not shift. With no added
    // region left the result is an empty list, not null.
    fInstance->Regions().Delete(2);
    fInstance->Regions().Delete(1);
    EXPECT_EQ(fMapping->BuildRegionDevices(ptCartPlayer, -1, 2, false)->GetCount(), 0);
}

TEST_F(AudioDeviceConfigTest, WithoutDevicesBuildingFails) {
    EXPECT_EQ(ErrorText([&] { fMapping->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, false); }),
              "No audio devices found.");
    fInstance->Regions().Add("North");
    EXPECT_EQ(ErrorText([&] { fMapping->BuildRegionDevices(ptPFLPlayer, -1, -1, true); }),
              "No audio devices found.");
}

// An item that is no device reads as null, while an index past the end raises, so callers can tell
// the two apart.
TEST_F(AudioDeviceConfigTest, DeviceListGivesItsItemsAsDevices) {
    TRef<IAudioDeviceList> list = fInstance->Devices();
    auto device = AddDevice("A");
    list->Add(TStringsAdapter::CreateEmpty());
    EXPECT_EQ(list->GetItem(0), device);
    EXPECT_EQ(list->GetItem(1), nullptr);
    EXPECT_EQ(ErrorText([&] { list->GetItem(5); }), "List index out of bounds (5)");
}

// Players ask from their own threads while the mapping changes.
TEST_F(AudioDeviceConfigTest, AnswersPlayersWhileItChanges) {
    auto a = AddDevice("A");
    auto b = AddDevice("B");
    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 3; ++i)
        players.emplace_back([&, i] {
            while (!stop) {
                TRef<IAudioDevice> device = fMapping->BuildDevice(ptOrdinaryPlayer, 0, i, 0, false);
                // While the output is mapped the answer is b, and while it is not the fallback is
                // a; a third result, null included, is wrong.
                if (device != a && device != b) ++wrong;
            }
        });
    // Three outputs against an even/odd switch make each output alternate: output 0 is cleared in
    // round 0, set to b in round 3 and cleared in round 6.
    for (int round = 0; round < 2000; ++round)
        fMapping->SetDevice(ptOrdinaryPlayer, 0, round % 3, 0, false, round % 2 ? b : nullptr);
    stop = true;
    for (std::thread& player : players)
        player.join();
    EXPECT_EQ(wrong, 0);
}
