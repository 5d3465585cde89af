#include <gtest/gtest.h>

#include "action_fixture.h"
#include "core/base/xml_document.h"
#include "core/instance/standard_action_list.h"
#include "core/object/factory.h"
#include "playout/action_list.h"

namespace korvandi::test {
namespace {

using Texts = std::vector<std::string>;

class ActionListTest : public ActionFixture {
protected:
    TRef<IActionList> List(const std::vector<TRef<TTestAction>>& iActions) {
        TRef<IActionList> list = fInstance->GetFactory()->CreateActionList();
        for (const TRef<TTestAction>& action : iActions)
            list->Add(static_cast<IAction*>(action.Get()));
        return list;
    }
    TRef<IActionList> Read(const std::string& iXML) {
        TRef<IActionList> list = fInstance->GetFactory()->CreateActionList();
        list->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return list;
    }
    std::string XML(const TRef<IActionList>& iList) { return iList->GetXMLUTF8(ofNone, false); }
};

// After the first failure only the emergency actions run; every failure is logged.
TEST_F(ActionListTest, FailureSwitchesToEmergencyActions) {
    struct TCase {
        const char* first;
        Texts runs;
    };
    const TCase cases[] = {{"A", {"A 1 5", "B 1 5", "C 1 5"}}, {"failA", {"failA 1 5", "E1 1 5", "E2 1 5"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.first);
        TRecorder<> runs;
        gActionRuns = &runs;
        List({Action(c.first), Action("B"), Action("E1", true), Action("C"), Action("E2", true)})
            ->Execute(1, 5);
        EXPECT_EQ(runs.Items(), c.runs);
    }
    gActionRuns = &fRuns;
    RunUntilIdle();
    ASSERT_GE(fLog.Count(), 1u);
    EXPECT_EQ(fLog.Items(), Texts{"Error executing action Test failA: failed failA"});
}

// The action's own playlist wins over the caller's; one past the engine's
// last playlist or no engine at all fails the action, not the list.
TEST_F(ActionListTest, ActionsFindTheirPlaylist) {
    List({Action("target")})->Execute(0, 0);
    AttachEngine(3);
    TRef<TTestAction> own = Action("target");
    own->SetPlaylist(1);
    TRef<TTestAction> beyond = Action("target");
    beyond->SetPlaylist(3);
    List({Action("target"), own, beyond, Action("after", true)})->Execute(2, 0);
    const auto id = [&](int i) { return std::to_string(fEngine->GetPlaybackControl(i)->GetObjectID()); };
    EXPECT_EQ(fRuns.Items(), (Texts{"target " + id(2) + " 2 0", "target " + id(1) + " 2 0", "after 2 0"}));
    RunUntilIdle();
    ASSERT_GE(fLog.Count(), 2u);
    EXPECT_EQ(fLog.Items(), (Texts{"Error executing action Test target: No engine attached to instance.",
                                   "Error executing action Test target: Invalid playlist 3"}));
}

// Offsets add up and only move the clock that placeholders read.
TEST_F(ActionListTest, TimeOffsetsShiftThePlaceholderClock) {
    fClock.SetNow(46368.5); // 12:00
    TRef<TTestAction> action = Action("%T{hh:nn}");
    action->SetUseVariables(true);
    action->SetTimeOffset(-300);
    List({action})->Execute(0, 0);
    List({action})->Execute(0, 600);
    action->SetUseVariables(false);
    List({action})->Execute(0, 0);
    EXPECT_EQ(fRuns.Items(), (Texts{"11:55 0 0", "12:05 0 600", "%T{hh:nn} 0 0"}));
}

TEST_F(ActionListTest, DocumentFormat) {
    // Only what differs from the defaults is written.
    TRef<TTestAction> plain = Action("");
    TRef<TTestAction> full = Action("x");
    full->SetTitle("My title");
    full->SetTimeOffset(-30);
    full->SetUseVariables(true);
    full->SetPlaylist(0);
    EXPECT_EQ(XML(List({plain, full})),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><ActionList><Action Class=\"Test\"/>"
              "<Action Class=\"Test\"><Title>My title</Title><TimeOffset>-30</TimeOffset><UseVariables/>"
              "<Playlist>0</Playlist><Text>x</Text></Action></ActionList>");
    // Any text switches variables on, "PlaybackControl" names the playlist,
    // an element may be named after its class, repeated children override.
    TRef<IActionList> read = Read(
        "<ActionList><Action "
        "Class=\"Test\"><UseVariables>off</UseVariables><PlaybackControl>4</PlaybackControl>"
        "<Unknown/><Title>a</Title><Title>b</Title></Action><TestEmergency><Text>e</Text></TestEmergency>"
        "</ActionList>");
    ASSERT_EQ(read->GetCount(), 2);
    EXPECT_TRUE(read->GetItem(0)->GetUseVariables());
    EXPECT_EQ(read->GetItem(0)->GetPlaylist(), 4);
    EXPECT_EQ(read->GetItem(0)->GetTitle(), "b");
    EXPECT_TRUE(Supports<IEmergencyAction>(read->GetItem(1)));
    // A .kva file reads back what was written.
    const std::string file = fData.Path() + "list.kva";
    List({plain, full})->SaveToFile(file);
    TRef<IActionList> loaded = fInstance->GetFactory()->CreateActionList();
    loaded->LoadFromFile(file);
    EXPECT_EQ(XML(loaded), XML(List({plain, full})));
}

// A broken document fails the load with the right text and keeps what was read before.
TEST_F(ActionListTest, BrokenDocuments) {
    struct TCase {
        const char* xml;
        const char* error;
        int kept;
    };
    const TCase cases[] = {
        {"<ActionList><Test/><Action Class=\"Nope\"/><Test/></ActionList>", "Unknown class: Nope", 1},
        {"<ActionList><Action Class=\"test\"/></ActionList>", "Unknown class: test", 0},
        {"<ActionList><Test/><Test><TimeOffset>1.5</TimeOffset></Test></ActionList>", "1.5", 1},
        {"<ActionList><Test><Playlist>x</Playlist></Test></ActionList>", "x", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.xml);
        TRef<IActionList> list = List({Action("old")});
        try {
            list->LoadFromXML(LoadXMLFromString(c.xml)->GetDocumentElement());
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(list->GetCount(), c.kept);
    }
    // A file that is no XML leaves the list as it was.
    const std::string file = fData.WriteFile("broken.kva", "<ActionList><Test>");
    TRef<IActionList> list = List({Action("old")});
    EXPECT_THROW(list->LoadFromFile(file), Exception);
    EXPECT_EQ(list->GetCount(), 1);
}

// The asynchronous run works on a copy taken at the call, on the instance's thread.
TEST_F(ActionListTest, AsyncRunUsesTheListAsItWas) {
    TRef<IActionList> empty = List({});
    empty->ExecuteAsync(0, 0);
    TRef<TTestAction> action = Action("before");
    TRef<IActionList> list = List({action});
    list->ExecuteAsync(1, 2);
    action->SetText("after");
    list->Add(static_cast<IAction*>(Action("added").Get()));
    list->ExecuteAsync(0, 0);
    RunUntilIdle();
    ASSERT_GE(fRuns.Count(), 3u);
    EXPECT_EQ(fRuns.Items(), (Texts{"before 1 2", "after 0 0", "added 0 0"}));
}

// A standard list that fails to load is reported and runs as far as it was read.
TEST_F(ActionListTest, StandardListsRunAsFarAsRead) {
    EXPECT_EQ(LoadStandardActionList(*fInstance, salShutdown)->GetCount(), 0);
    fData.WriteFile("config/StartupActions.kva",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ActionList><Test><Text>one</Text></Test>"
                    "<Action Class=\"Gone\"/><Test><Text>two</Text></Test></ActionList>");
    LoadStandardActionList(*fInstance, salStartup)->Execute(0, 0);
    EXPECT_EQ(fRuns.Items(), Texts{"one 0 0"});
    RunUntilIdle();
    ASSERT_GE(fLog.Count(), 1u);
    EXPECT_EQ(fLog.Items(),
              Texts{"Error loading " + fData.Path() + "config/StartupActions.kva: Unknown class: Gone"});
}

} // namespace
} // namespace korvandi::test
