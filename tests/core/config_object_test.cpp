/*
 * Checks configuration objects and the lists that hold them. A fake object reports its load, start
 * and stop hooks to a recorder that the fixture owns, and the tests compare those records with the
 * messages observers got and the entries in the log. An object runs while it is both enabled and
 * active; a list passes its own switch on to its members. Lists are loaded from and saved to
 * sections numbered from 0, and a class has to be registered with the factory before loading can
 * build members of it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/errors.h"
#include "core/config/config_object_list.h"
#include "core/config/configuration.h"
#include "core/config/ini_file_configuration.h"
#include "support/error_text.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/services_instance.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// What the fake objects' hooks did, as "<caption> <hook>", across objects.
TRecorder<>* gHooks = nullptr;

// The link between list and classes: Register files classes under this id, and TFakeConfigList
// names it as the interface of its items.
class IFakeConfigItem : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{5C0E4C57-3C8B-4B8E-9E0A-6E0D3C1F7A21}");
};

// Settings: "Name" (its caption), "Port" (needs a restart), "Fail" (its hooks raise).
class TFakeConfigObject : public TConfigObject, public IFakeConfigItem {
public:
    static const TClassInfo ClassInfo;
    explicit TFakeConfigObject(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    void SetName(const std::string& iValue) { SetStringChanged(fName, iValue, cdCOGeneral); }
    // The second flag makes a running object restart when the change is announced; SetName leaves
    // it out.
    void SetPort(int32_t iValue) { SetIntegerChanged(fPort, iValue, cdCOGeneral | cdCORestartCritical); }
    int32_t GetPort() { return GetIntegerLocked(fPort); }
    // Assigned without a change message, so switching failures on or off neither announces nor
    // restarts anything.
    void SetFail(bool iValue) { fFail = iValue; }

protected:
    // The current values serve as defaults, so an absent key leaves its setting alone. The port
    // goes through SetPort and so makes a critical change during loading. The hook is recorded
    // last, once the name is read, because the caption in it is the name.
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override {
        TConfigObject::DoLoadConfig(iCategory, iSection);
        fName = Config().ReadString(iCategory, iSection, "Name", fName);
        SetPort(Config().ReadInteger(iCategory, iSection, "Port", fPort));
        fFail = Config().ReadOnOff(iCategory, iSection, "Fail", fFail);
        Hook("load");
    }
    // The base class writes Enabled first, so a section reads Enabled, Name, Port. Fail is not
    // saved.
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override {
        TConfigObject::DoSaveConfig(iCategory, iSection);
        Config().WriteString(iCategory, iSection, "Name", fName);
        Config().WriteInteger(iCategory, iSection, "Port", fPort);
    }
    // Recorded before the error is raised, so a start that fails still shows up among the hooks.
    void DoActivate() override {
        Hook("activate");
        if (fFail) throw EMessage("no port");
    }
    void DoDeactivate() override {
        Hook("deactivate");
        if (fFail) throw EMessage("stuck");
    }
    std::string DoGetCaption() override { return fName.empty() ? TConfigObject::DoGetCaption() : fName; }

private:
    void Hook(const std::string& iWhat) {
        // Without a fixture there is no recorder, and objects that live on after a test record
        // nothing.
        if (gHooks) gHooks->Add(DoGetCaption() + " " + iWhat);
    }
    std::string fName;
    int32_t fPort = 0;
    bool fFail = false;
};
const TClassInfo TFakeConfigObject::ClassInfo =
    TClassInfo::Of<TFakeConfigObject>("TFakeConfigObject").Description("Fake remote");

class TOtherConfigObject final : public TFakeConfigObject {
public:
    static const TClassInfo ClassInfo;
    using TFakeConfigObject::TFakeConfigObject;
};
const TClassInfo TOtherConfigObject::ClassInfo = TClassInfo::Of<TOtherConfigObject>("TOtherConfigObject");

class TFakeConfigList final : public TConfigObjectList {
public:
    static const TClassInfo ClassInfo;
    explicit TFakeConfigList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IFakeConfigItem::IID; }
};
const TClassInfo TFakeConfigList::ClassInfo = ListClassInfo<TFakeConfigList>("TFakeConfigList");

using Hooks = std::vector<std::string>;

constexpr const char* kObjectCategory = "remote";
constexpr const char* kPattern = "Remote%d";

class ConfigObjectTest : public testing::Test {
protected:
    ConfigObjectTest() { gHooks = &fHooks; }
    ~ConfigObjectTest() override {
        // Objects stopped by the shutdown can still record their hooks, so the recorder stays
        // reachable until the idle run is over; after that the pointer would outlive fHooks.
        fInstance->Finalize();
        RunUntilIdle();
        gHooks = nullptr;
    }
    TRef<TFakeConfigObject> NewObject(const std::string& iName) {
        auto object = CreateObject<TFakeConfigObject>(fInstance);
        object->SetName(iName);
        return object;
    }
    void Register(const TClassInfo& iClass) {
        fInstance->GetFactory()->RegisterClass(IFakeConfigItem::IID, iClass.GetFactoryClass(), 0);
    }
    // Adds to the section or overwrites single keys; those already there and not given stay.
    void WriteSection(int iNumber, std::initializer_list<std::pair<const char*, const char*>> iKeys) {
        for (const auto& [key, value] : iKeys)
            Config().WriteString(kObjectCategory, FormatSectionName(kPattern, iNumber), key, value);
    }
    std::string Read(int iNumber, const char* iKey) {
        return Config().ReadString(kObjectCategory, FormatSectionName(kPattern, iNumber), iKey, "(missing)");
    }
    IConfiguration& Config() { return fInstance->Config(); }
    TRef<TFakeConfigList> NewList() { return CreateObject<TFakeConfigList>(fInstance); }
    // The hooks run since the last call.
    Hooks TakeHooks() {
        // The recorder is not emptied; fHooksTaken remembers how many entries were handed out.
        // With 3 of 5 already taken, the call returns the last 2 and sets the mark to 5.
        Hooks all = fHooks.Items();
        Hooks result(all.begin() + static_cast<std::ptrdiff_t>(fHooksTaken), all.end());
        fHooksTaken = all.size();
        return result;
    }
    std::string Caption(TFakeConfigList& iList, int iIndex) {
        return Supports<IConfigObject>(iList.GetListItem(iIndex))->GetCaption();
    }

    // Declared first and so destroyed last, which lets it catch log entries from the making of the
    // instance to its end.
    TLogCapture fLog;
    TRecorder<> fHooks;
    size_t fHooksTaken = 0;
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
};

} // namespace

// The object runs exactly while both switches are on; a switch set to the
// value it has changes nothing.
TEST_F(ConfigObjectTest, RunsWhileEnabledAndActive) {
    struct Step {
        const char* Call;
        bool Value;
        const char* Hook; // "" for none
        bool Announced;
    };
    // A new object is enabled and not active. Turning Enabled off announces but runs no hook, as
    // nothing is running, and Active on does not start it while it is disabled. The start comes
    // with Enabled on, and from then on either switch going off stops it.
    const Step steps[] = {
        {"Enabled", false, "", true},        {"Active", true, "", true},
        {"Active", true, "", false},         {"Enabled", true, "activate", true},
        {"Enabled", true, "", false},        {"Enabled", false, "deactivate", true},
        {"Enabled", true, "activate", true}, {"Active", false, "deactivate", true},
        {"Enabled", false, "", true},        {"Active", false, "", false},
    };
    auto object = NewObject("r");
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    object->AddObserver(observer.Handle());
    size_t hooks = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.Call) + (step.Value ? " on" : " off"));
        const size_t heard = observer.Got().size();
        if (std::string(step.Call) == "Enabled")
            object->SetEnabled(step.Value);
        else
            object->SetActive(step.Value);
        const Hooks got = fHooks.Items();
        if (*step.Hook) {
            ASSERT_EQ(got.size(), hooks + 1);
            EXPECT_EQ(got.back(), std::string("r ") + step.Hook);
        }
        EXPECT_EQ(got.size(), hooks + (*step.Hook ? 1 : 0));
        hooks = got.size();
        EXPECT_EQ(observer.Got().size(), heard + (step.Announced ? 1 : 0));
        if (step.Announced) {
            EXPECT_EQ(observer.Got().back(), "CHANGE 2");
        }
    }
    EXPECT_TRUE(fLog.fEntries.Items().empty());
}

// A switch keeps its old value when the start or stop it asks for fails, so GetActive still tells
// what the object is doing. The error goes to the log under the object's caption instead of to the
// caller, and a failed start sends no message.
TEST_F(ConfigObjectTest, FailedStartOrStopLeavesTheSwitchAndOneLogEntry) {
    auto object = NewObject("Studio remote");
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    object->AddObserver(observer.Handle());
    object->SetFail(true);

    object->SetActive(true); // does not raise
    EXPECT_FALSE(object->GetActive());
    EXPECT_EQ(fLog.fEntries.Items(), Hooks{"Error (de-)activating object \"Studio remote\": no port"});
    EXPECT_TRUE(observer.Got().empty());

    object->SetFail(false);
    object->SetActive(true);
    object->SetFail(true);
    object->SetEnabled(false);
    EXPECT_TRUE(object->GetEnabled());
    EXPECT_TRUE(object->GetActive());
    EXPECT_EQ(fLog.fEntries.Items().back(), "Error (de-)activating object \"Studio remote\": stuck");
    EXPECT_EQ(fLog.fEntries.Count(), 2u);
    // Otherwise the stop on destruction would raise as well.
    object->SetFail(false);
}

// A critical change restarts a running object before the change goes out; a
// restart failure reaches whoever closed the bracket.
TEST_F(ConfigObjectTest, CriticalChangeRestartsARunningObject) {
    auto object = NewObject("r");
    object->SetPort(1);
    EXPECT_TRUE(fHooks.Items().empty()); // not running

    object->SetActive(true);
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    object->AddObserver(observer.Handle());
    object->BeginUpdate();
    // Two critical changes in one bracket give one restart and one message.
    object->SetPort(2);
    object->SetPort(3);
    EXPECT_EQ(fHooks.Count(), 1u); // nothing before the bracket closes
    object->EndUpdate();
    EXPECT_EQ(fHooks.Items(), (Hooks{"r activate", "r deactivate", "r activate"}));
    EXPECT_EQ(observer.Got(), Hooks{"CHANGE 5"});

    object->SetName("s"); // not critical
    EXPECT_EQ(fHooks.Count(), 3u);

    object->SetFail(true);
    // The restart stops the object first, so the error is "stuck" and not "no port". Unlike a
    // failure in SetActive, it reaches the caller.
    EXPECT_EQ(ErrorText([&] { object->SetPort(4); }), "stuck");
    object->SetFail(false);
}

// Both objects are temporaries and are destroyed at the end of their statements; the one that was
// not started runs no stop hook.
TEST_F(ConfigObjectTest, DestructionStopsARunningObject) {
    NewObject("idle");
    NewObject("running")->SetActive(true);
    EXPECT_EQ(fHooks.Items(), (Hooks{"running activate", "running deactivate"}));
}

// Loading reads "Enabled" (default: the current value) without starting
// anything and announces once; saving writes it as on/off.
TEST_F(ConfigObjectTest, LoadsAndSavesEnabled) {
    struct Case {
        const char* Stored; // nullptr: no key
        bool Before;
        bool After;
    };
    // Of the stored texts, "on" and "true" switch on; "off", "yes" and an empty value switch off.
    // An empty value is therefore not the same as no key, which keeps what was set before.
    const Case cases[] = {{nullptr, true, true}, {nullptr, false, false}, {"off", true, false},
                          {"on", false, true},   {"true", false, true},   {"", true, false},
                          {"yes", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(no key)");
        Config().EraseSection(kObjectCategory, "R");
        if (c.Stored) Config().WriteString(kObjectCategory, "R", "Enabled", c.Stored);
        // Port differs from the new object's 0 in each case, so there is a change to announce even
        // where Enabled stays the same.
        Config().WriteString(kObjectCategory, "R", "Port", "7");
        auto object = NewObject("r");
        object->SetEnabled(c.Before);
        object->SetActive(true);
        TTestObserver observer(*fInstance->GetMessageDispatcher());
        object->AddObserver(observer.Handle());
        object->LoadConfig(kObjectCategory, "R");
        EXPECT_EQ(object->GetEnabled(), c.After);
        EXPECT_EQ(object->GetPort(), 7);
        EXPECT_EQ(observer.Got().size(), 1u);
        // Saved to a section other than the one loaded, so the text read back is the one
        // SaveConfig wrote.
        object->SaveConfig(kObjectCategory, "S");
        EXPECT_EQ(Config().ReadString(kObjectCategory, "S", "Enabled", ""), c.After ? "on" : "off");
        object->SetActive(false);
    }
}

TEST_F(ConfigObjectTest, CaptionDefaultsToTheClassDescription) {
    EXPECT_EQ(NewObject("")->GetCaption(), "Fake remote");
    EXPECT_EQ(NewObject("Desk")->GetCaption(), "Desk");
}

TEST_F(ConfigObjectTest, ObserveAdapterSendsToItsObservers) {
    auto adapter = CreateObject<TObserveAdapter>(fInstance);
    TTestObserver first(*fInstance->GetMessageDispatcher()), second(*fInstance->GetMessageDispatcher());
    adapter->AddObserver(first.Handle());
    adapter->AddObserver(second.Handle());
    TRef<IObserveAdapter> asAdapter = Supports<IObserveAdapter>(adapter);
    asAdapter->SendToObservers(TBaseMessage::CreateWithData("INSTANCE_STARTUP", {TVariant(int32_t(2))}, 0));
    EXPECT_EQ(first.Got(), Hooks{"INSTANCE_STARTUP 2"});
    EXPECT_EQ(second.Got(), Hooks{"INSTANCE_STARTUP 2"});
}

// --- lists -------------------------------------------------------------------

TEST_F(ConfigObjectTest, ListLoadsNumberedSectionsUpToTheFirstGap) {
    Register(TFakeConfigObject::ClassInfo);
    Register(TOtherConfigObject::ClassInfo);
    Register(TObserveAdapter::ClassInfo); // registered by mistake: makes no configuration objects
    WriteSection(0, {{"Type", "TFakeConfigObject"}, {"Name", "a"}, {"Enabled", "off"}});
    WriteSection(1, {{"Type", "TOtherConfigObject"}, {"Name", "b"}});
    WriteSection(2, {{"Type", "TObserveAdapter"}});
    // Number 3 is missing, so loading ends there and this section is not reached. Section 2 exists
    // and merely fails, which costs a log entry but does not end the list.
    WriteSection(4, {{"Type", "TFakeConfigObject"}, {"Name", "e"}});
    auto list = NewList();
    list->LoadConfig(kObjectCategory, kPattern);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(Caption(*list, 0), "a");
    EXPECT_EQ(Caption(*list, 1), "b");
    EXPECT_FALSE(Supports<IConfigObject>(list->GetListItem(0))->GetEnabled());
    EXPECT_EQ(Supports<IUpdateObject>(list->GetListItem(1))->GetObjectClassID(), "TOtherConfigObject");
    EXPECT_EQ(fLog.fEntries.Items(),
              Hooks{"Error creating object Remote2: Class TObserveAdapter does not make list items"});
}

TEST_F(ConfigObjectTest, ListSavesItsMembersAndEndsTheListAfterThem) {
    Register(TFakeConfigObject::ClassInfo);
    for (int i = 0; i < 4; ++i)
        WriteSection(i, {{"Type", "TFakeConfigObject"}, {"Name", "old"}, {"Stale", "x"}});
    auto list = NewList();
    list->Add(NewObject("a"));
    list->Add(NewObject("b"));
    // The two members go to sections 0 and 1, and section 2 is erased to leave the gap that ends
    // the next load. Section 3 can stay, as loading stops before it.
    list->SaveConfig(kObjectCategory, kPattern);
    EXPECT_EQ(Read(0, "Type"), "TFakeConfigObject");
    EXPECT_EQ(Read(0, "Name"), "a");
    EXPECT_EQ(Read(0, "Enabled"), "on");
    EXPECT_EQ(Read(0, "Stale"), "(missing)"); // sections are rewritten whole
    EXPECT_EQ(Read(1, "Name"), "b");
    EXPECT_FALSE(Config().SectionExists(kObjectCategory, "Remote2"));
    EXPECT_EQ(Read(3, "Name"), "old"); // left, and never reached
    auto loaded = NewList();
    loaded->LoadConfig(kObjectCategory, kPattern);
    EXPECT_EQ(loaded->GetCount(), 2);
}

TEST_F(ConfigObjectTest, SectionWithoutTypeNeedsExactlyOneClass) {
    WriteSection(0, {{"Name", "a"}});
    WriteSection(1, {{"Type", ""}, {"Name", "b"}});
    Register(TFakeConfigObject::ClassInfo);
    auto list = NewList();
    // An absent and an empty Type count alike. With one class registered there is one choice, so
    // both sections load.
    list->LoadConfig(kObjectCategory, kPattern);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_TRUE(fLog.fEntries.Items().empty());

    Register(TOtherConfigObject::ClassInfo);
    WriteSection(2, {{"Type", "TOtherConfigObject"}, {"Name", "c"}});
    auto ambiguous = NewList();
    ambiguous->LoadConfig(kObjectCategory, kPattern);
    ASSERT_EQ(ambiguous->GetCount(), 1); // the sections after a failure still load
    EXPECT_EQ(Caption(*ambiguous, 0), "c");
    EXPECT_EQ(fLog.fEntries.Items(), (Hooks{"Error creating object Remote0: Type is not specified.",
                                            "Error creating object Remote1: Type is not specified."}));
}

// A section whose class is not registered here (its module is missing) is
// never a member, but a save keeps its keys, after the members in its old order.
TEST_F(ConfigObjectTest, SectionsThatDoNotLoadSurviveASave) {
    Register(TFakeConfigObject::ClassInfo);
    // Quotes and outer blanks in the values have to come through the save as they are.
    WriteSection(0,
                 {{"Type", "TMidiRemote"}, {"Device", "\"USB MIDI\""}, {"Note", " 60 "}, {"Enabled", "on"}});
    WriteSection(1, {{"Type", "TFakeConfigObject"}, {"Name", "a"}});
    WriteSection(2, {{"Type", "TSerialRemote"}, {"Port", "3"}});
    WriteSection(3, {{"Type", "TFakeConfigObject"}, {"Name", "b"}});
    const auto midi = Config().ReadSectionValues(kObjectCategory, "Remote0");
    const auto serial = Config().ReadSectionValues(kObjectCategory, "Remote2");
    auto list = NewList();
    list->LoadConfig(kObjectCategory, kPattern);
    EXPECT_EQ(fLog.fEntries.Items(), (Hooks{"Error creating object Remote0: Unknown class: TMidiRemote",
                                            "Error creating object Remote2: Unknown class: TSerialRemote"}));
    ASSERT_EQ(list->GetCount(), 2);
    // The members were a and b; b is dropped and c added. They take numbers 0 and 1, and the
    // sections that did not load follow as 2 and 3 in their old order, wherever they stood before.
    list->Delete(1);
    list->Add(NewObject("c"));
    list->SaveConfig(kObjectCategory, kPattern);
    const std::vector<std::vector<std::string>> expected = {
        {"Type=TFakeConfigObject", "Enabled=on", "Name=a", "Port=0"},
        {"Type=TFakeConfigObject", "Enabled=on", "Name=c", "Port=0"},
        midi,
        serial,
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Config().ReadSectionValues(kObjectCategory, FormatSectionName(kPattern, i)), expected[i]) << i;
    EXPECT_FALSE(Config().SectionExists(kObjectCategory, "Remote4"));

    // Loaded again, the kept sections are still not members and still kept.
    auto again = NewList();
    again->LoadConfig(kObjectCategory, kPattern);
    EXPECT_EQ(again->GetCount(), 2);
    // Saved to another category, where the kept sections can only come from the list and not from
    // what lay there already.
    again->SaveConfig("remote2", kPattern);
    EXPECT_EQ(Config().ReadSectionValues("remote2", "Remote3"), expected[3]);
}

// A section that holds no key (only a stray line left by hand) keeps no
// number on a save: as an empty section it would end the list on the next
// load and lose the sections after it.
TEST_F(ConfigObjectTest, ASectionWithoutKeysLosesNoSectionAfterIt) {
    // Written to the file directly, since WriteString writes keys with values and not stray lines.
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // loading.
    std::ofstream(dynamic_cast<TIniFileConfiguration&>(Config()).GetConfigFolder() + "remote.ini")
        << "[Remote0]\nType=TMidiRemote\n[Remote1]\nstray words\n[Remote2]\nType=TSerialRemote\nPort=3\n";
    const std::vector<std::string> serial = {"Type=TSerialRemote", "Port=3"};
    auto list = NewList();
    list->LoadConfig(kObjectCategory, kPattern);
    list->SaveConfig(kObjectCategory, kPattern);
    // The number 1 goes to what was Remote2. No class is registered, so the list has no members
    // and both sections are kept ones.
    EXPECT_EQ(Config().ReadSectionValues(kObjectCategory, "Remote1"), serial);
    EXPECT_FALSE(Config().SectionExists(kObjectCategory, "Remote2"));
    auto again = NewList();
    again->LoadConfig(kObjectCategory, kPattern);
    again->SaveConfig("remote2", kPattern);
    EXPECT_EQ(Config().ReadSectionValues("remote2", "Remote1"), serial);
}

// Members take the list's switch when they join, after their settings were
// loaded; the list passes a changed switch to each member in order, and one
// member failing to start does not stop the others.
TEST_F(ConfigObjectTest, ListSwitchesItsMembers) {
    Register(TFakeConfigObject::ClassInfo);
    WriteSection(0, {{"Type", "TFakeConfigObject"}, {"Name", "a"}});
    WriteSection(1, {{"Type", "TFakeConfigObject"}, {"Name", "b"}, {"Fail", "on"}});
    WriteSection(2, {{"Type", "TFakeConfigObject"}, {"Name", "c"}, {"Enabled", "off"}});
    auto list = NewList();
    list->LoadConfig(kObjectCategory, kPattern);
    EXPECT_EQ(TakeHooks(), (Hooks{"a load", "b load", "c load"}));

    list->SetActive(true);
    EXPECT_TRUE(list->GetActive());
    // Object c is disabled and stays still. Object b raises, yet the list is active and goes on.
    EXPECT_EQ(TakeHooks(), (Hooks{"a activate", "b activate"}));
    EXPECT_EQ(fLog.fEntries.Items(), Hooks{"Error (de-)activating object \"b\": no port"});
    list->SetActive(true);
    EXPECT_TRUE(TakeHooks().empty());

    list->Add(NewObject("e"));
    EXPECT_EQ(TakeHooks(), Hooks{"e activate"});
    list->SetActive(false);
    // No stop for b: its failed start left its switch off, so there is nothing to stop.
    EXPECT_EQ(TakeHooks(), (Hooks{"a deactivate", "e deactivate"}));

    auto active = NewList();
    active->SetActive(true);
    WriteSection(1, {{"Fail", "off"}});
    // A pattern without %d names one section, which is loaded once. It still holds the name "b",
    // since the line above rewrote Fail alone. The member starts after its settings are loaded, so
    // it does not run with defaults first.
    active->LoadConfig(kObjectCategory, "Remote1");
    EXPECT_EQ(TakeHooks(), (Hooks{"b load", "b activate"}));
}

TEST_F(ConfigObjectTest, AMemberThatLeavesAnActiveListIsSwitchedOffUnlessItComesBack) {
    auto list = NewList();
    list->SetActive(true);
    auto a = NewObject("a"), b = NewObject("b"), c = NewObject("c");
    list->Add(a);
    list->Add(b);
    list->Add(c);
    TakeHooks();
    // Taken out and put back in one change (as a Sync moves it): it keeps running.
    list->BeginUpdate();
    // Inside a bracket a member that was taken out is not switched off at once. By EndUpdate b is
    // back, now at the front: b, a, c.
    list->Remove(b);
    list->Insert(0, b);
    list->EndUpdate();
    EXPECT_TRUE(TakeHooks().empty());
    // Dropped by any route, nobody would own a running member any more.
    list->Remove(a);
    EXPECT_EQ(TakeHooks(), Hooks{"a deactivate"});
    list->Clear();
    EXPECT_EQ(TakeHooks(), (Hooks{"b deactivate", "c deactivate"}));
    // The list turns off the member's own switch, and the test's reference shows that the object
    // outlives its membership.
    EXPECT_FALSE(b->GetActive());
}
