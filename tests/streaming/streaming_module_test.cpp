/*
 * Checks the streaming module from the outside: what it adds to the instance, the commands it
 * lists, and the actions that drive its encoder. The fixture puts the module into the instance's
 * module list before initialising it. The tests then reach the encoder either through the module
 * or through action objects made by the class factory. The actions find the module through that
 * shared list, so its contents decide whether they work or throw.
 */
#include <gtest/gtest.h>

#include "core/object/factory.h"
#include "streaming/streaming_module.h"
#include "streaming_fixture.h"

namespace korvandi::test {
namespace {

class StreamingModule : public StreamingTest {
protected:
    void SetUp() override {
        StartModule();
        fInstance->fModules = MakeRef<TModuleList>();
        fStreaming = CreateObject<TBassStreamingModule>(Instance());
        fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
        fStreaming->Initialize();
        RunUntilIdle();
    }
    void TearDown() override {
        fStreaming->Finalize();
        fInstance->fModules = nullptr;
        fStreaming.Reset();
    }
    // Finds the action by comparing class IDs over the factory's IAction classes, and makes a new
    // instance on each call. An unknown ID records a test failure and returns null.
    TRef<IAction> Action(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& cls : fInstance->GetFactory()->GetClasses(IAction::IID))
            if (cls->GetClassID() == iClassID) return Supports<IAction>(cls->CreateInstance(Instance()));
        ADD_FAILURE() << "no action " << iClassID;
        return nullptr;
    }

    TRef<TBassStreamingModule> fStreaming;
};

TEST_F(StreamingModule, PutsTheEncoderAmongTheDevicesAndListsItsCommands) {
    EXPECT_EQ(fStreaming->GetID(), "BassStreaming");
    bool found = false;
    for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
        found = found || fInstance->fDevices->GetItem(i)->GetID() == "Encoder";
    EXPECT_TRUE(found);
    TRef<IStrings> commands = fStreaming->GetCommandList();
    std::vector<std::string> texts;
    for (int i = 0; i < commands->GetCount(); ++i)
        texts.push_back(commands->GetItem(i));
    EXPECT_EQ(texts, (std::vector<std::string>{"ENCODER LIVE ON", "ENCODER LIVE OFF", "ENCODER LIVE ON/OFF",
                                               "ENCODER CONNECT", "ENCODER DISCONNECT",
                                               "ENCODER CONNECT/DISCONNECT"}));
    // TearDown finalises the module again after this, so Finalize has to stand a second call.
    fStreaming->Finalize();
    found = false;
    for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
        found = found || fInstance->fDevices->GetItem(i)->GetID() == "Encoder";
    EXPECT_FALSE(found);
}

TEST_F(StreamingModule, ActionsDriveTheEncoder) {
    TRef<IBassStreamingEncoder> encoder = fStreaming->GetEncoder();
    Action("EncoderConnect")->Execute(0, 0);
    EXPECT_EQ(encoder->GetState(), esConnected);
    // Connecting an encoder that is already connected must leave it connected, not toggle it.
    Action("EncoderConnect")->Execute(0, 0);
    EXPECT_EQ(encoder->GetState(), esConnected);
    Action("EncoderDisconnect")->Execute(0, 0);
    EXPECT_EQ(encoder->GetState(), esDisconnected);
    Action("EncoderLocalOutputDisable")->Execute(0, 0);
    EXPECT_FALSE(encoder->GetLocalOutputEnabled());
    Action("EncoderLocalOutputEnable")->Execute(0, 0);
    EXPECT_TRUE(encoder->GetLocalOutputEnabled());
}

TEST_F(StreamingModule, AnActionWithoutTheModuleSaysSo) {
    TRef<IAction> action = Action("EncoderConnect");
    // The action already exists when the list is emptied, so the expected error shows that the
    // module is looked up in Execute, not when the action is created.
    fInstance->fModules = MakeRef<TModuleList>();
    try {
        action->Execute(0, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "BassStreaming module not found.");
    }
}

} // namespace
} // namespace korvandi::test
