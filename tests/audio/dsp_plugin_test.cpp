#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "audio/tools/vst_plugin.h"
#include "core/config/configuration.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/services_instance.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Steve Harris' simple amplifier (swh-lv2): one control port, gain in dB
// from -70 to +70, and one mono audio input and output.
constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";
constexpr const char* kCategory = "encoder";

// A value as the configuration stores it: its shortest decimal text.
std::string Shortest(float iValue) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, iValue).ptr);
}

float NormalGain(double iDB) {
    return static_cast<float>((iDB + 70) / 140);
}

class DSPPluginTest : public ::testing::Test {
protected:
    DSPPluginTest() { RegisterDSPPluginClasses(*fInstance->GetFactory()); }
    void TearDown() override {
        fList.Reset();
        fInstance->Finalize();
        RunUntilIdle();
    }
    TRef<TBassVSTPlugin> Plugin(const std::string& iURI, std::vector<float> iParams = {}) {
        auto plugin = CreateObject<TBassVSTPlugin>(TRef<IInstanceData>(fInstance));
        plugin->SetFilename(iURI);
        IConfiguration& config = fInstance->Config();
        config.EraseSection(kCategory, "Scratch");
        config.WriteString(kCategory, "Scratch", "Filename", iURI);
        for (size_t i = 0; i < iParams.size(); ++i)
            config.WriteString(kCategory, "Scratch", "Param" + std::to_string(i), std::to_string(iParams[i]));
        plugin->LoadConfig(kCategory, "Scratch", "");
        return plugin;
    }
    // Level of a constant stereo block of 0.5 after the insert point.
    float Through() {
        std::vector<float> block(2 * 3000, 0.5f);
        fInsert->Process(block.data(), 3000, 2);
        for (float x : block)
            EXPECT_FLOAT_EQ(x, block.front());
        return block.front();
    }

    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<TBassDSPPluginList> fList = CreateObject<TBassDSPPluginList>(TRef<IInstanceData>(fInstance));
    std::shared_ptr<TDSPInsert> fInsert = std::make_shared<TDSPInsert>(TAudioFormat{48000, 2});
};

} // namespace

TEST_F(DSPPluginTest, LV2EffectChangesTheSignalWhileAttached) {
    auto plugin = Plugin(kAmp, {NormalGain(-6)});
    fList->Add(TRef<IInterface>(plugin));
    EXPECT_EQ(plugin->GetCaption(), kAmp);
    fList->Attach(fInsert);
    EXPECT_TRUE(plugin->GetVSTHandle());
    EXPECT_EQ(plugin->GetCaption(), "Simple amplifier");
    EXPECT_NEAR(Through(), 0.5 * std::pow(10.0, -6.0 / 20), 1e-5);

    try {
        fList->Attach(fInsert);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kPluginsAlreadyAttached);
    }
    try {
        plugin->Attach(fInsert);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kAlreadyAttached);
    }

    // A plug-in added to the attached list runs at once, after the first.
    fList->Add(TRef<IInterface>(Plugin(kAmp, {NormalGain(+12)})));
    EXPECT_NEAR(Through(), 0.5 * std::pow(10.0, 6.0 / 20), 1e-4);

    // A new priority re-creates the effect with the values it had.
    plugin->SetPriority(5);
    EXPECT_NEAR(Through(), 0.5 * std::pow(10.0, 6.0 / 20), 1e-4);
    EXPECT_NEAR(plugin->GetParams()[0], NormalGain(-6), 1e-6);

    fList->Detach();
    EXPECT_FLOAT_EQ(Through(), 0.5f);
    EXPECT_FALSE(plugin->GetVSTHandle());
    // Reattaching restores the values kept while detached.
    plugin->Reattach();
    EXPECT_NEAR(Through(), 0.5 * std::pow(10.0, -6.0 / 20), 1e-5);
    plugin->Detach();
}

TEST_F(DSPPluginTest, PluginThatCannotLoadIsReportedAndTheChainGoesOn) {
    TLogCapture log;
    auto missing = Plugin("http://example.org/no-such-plugin");
    fList->Add(TRef<IInterface>(missing));
    fList->Add(TRef<IInterface>(Plugin(kAmp, {NormalGain(-20)})));
    fList->Attach(fInsert);
    EXPECT_FALSE(missing->GetVSTHandle());
    EXPECT_EQ(missing->GetCaption(), "http://example.org/no-such-plugin");
    EXPECT_NEAR(Through(), 0.05, 1e-5);
    ASSERT_EQ(log.fEntries.Items().size(), 1u);
    EXPECT_EQ(log.fEntries.Items()[0].rfind(kErrorLoadingVSTPlugin, 0), 0u) << log.fEntries.Items()[0];
    fList->Detach();
}

TEST_F(DSPPluginTest, ListsLoadAndSaveTheirEntries) {
    IConfiguration& config = fInstance->Config();
    // Entry 1 has no type: the list ends there, though entry 2 exists.
    config.WriteString(kCategory, "DSPPlugin0", "Type", "VST");
    config.WriteString(kCategory, "DSPPlugin0", "Filename", kAmp);
    config.WriteString(kCategory, "DSPPlugin0", "Priority", "3");
    for (int n : {0, 1, 2, 4})
        config.WriteString(kCategory, "DSPPlugin0", "Param" + std::to_string(n), n == 1 ? "0,25" : "0.5");
    config.WriteString(kCategory, "DSPPlugin1", "Filename", kAmp);
    config.WriteString(kCategory, "DSPPlugin2", "Type", "VST");
    fList->LoadConfig(kCategory, "");
    ASSERT_EQ(fList->GetCount(), 1);
    auto* plugin = dynamic_cast<TBassVSTPlugin*>(fList->GetItem(0).Get());
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetPriority(), 3);
    EXPECT_EQ(plugin->GetParams(), (std::vector<float>{0.5f, 0.25f, 0.5f})); // Param3 is missing

    // An entry of an unknown kind is logged and skipped.
    {
        TLogCapture log;
        config.WriteString(kCategory, "Chain", "DSPPlugin0Type", "LADSPA");
        config.WriteString(kCategory, "Chain", "DSPPlugin1Type", "VST");
        config.WriteString(kCategory, "Chain", "DSPPlugin1Filename", kAmp);
        auto list = CreateObject<TBassDSPPluginList>(TRef<IInstanceData>(fInstance));
        list->LoadConfig(kCategory, "Chain");
        EXPECT_EQ(list->GetCount(), 1);
        ASSERT_EQ(log.fEntries.Items().size(), 1u);
        EXPECT_EQ(log.fEntries.Items()[0], "Error creating DSP plugin 0: Unknown plugin type \"LADSPA\"");
    }

    // Saving two without a section erases the section of a third; a plug-in
    // that is not running writes the values it keeps, and ends its list of
    // values where an earlier entry's longer list stood.
    config.WriteString(kCategory, "DSPPlugin1", "Param1", "0.75");
    const TRef<TBassVSTPlugin> second = Plugin(kAmp, {NormalGain(0)});
    fList->Add(TRef<IInterface>(second));
    fList->SaveConfig(kCategory, "");
    EXPECT_FALSE(config.SectionExists(kCategory, "DSPPlugin2"));
    EXPECT_EQ(config.ReadString(kCategory, "DSPPlugin1", "Type", ""), "VST");
    EXPECT_EQ(config.ReadString(kCategory, "DSPPlugin1", "Param0", "none"), Shortest(second->GetParams()[0]));
    EXPECT_EQ(config.ReadString(kCategory, "DSPPlugin1", "Param1", "none"), "none");
    fList->Attach(fInsert);
    fList->SaveConfig(kCategory, "");
    EXPECT_EQ(config.ReadString(kCategory, "DSPPlugin1", "Param0", ""), "0.5");
    EXPECT_EQ(config.ReadString(kCategory, "DSPPlugin0", "Priority", ""), "3");
    fList->Detach();
}
