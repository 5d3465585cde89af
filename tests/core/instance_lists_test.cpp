/*
 * Tests the lists and services that belong to an instance: the client list with weak and strong
 * entries, module names, the remote controller and the database list. The fixture creates an
 * instance and can attach one observer queue, which turns messages sent by an object into text for
 * comparison. The database test registers a fake class with the factory, describes three databases
 * in the configuration and lets the list build them from it. Calls made on the fakes are recorded
 * through a global pointer that is valid during that test alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/errors.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/database_list.h"
#include "core/object/client_list.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "support/fake_database.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/services_instance.h"
#include "support/test_recorder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using Texts = std::vector<std::string>;

struct TObject final : TInterfacedObject {};

TEST(ClientList, WeakEntriesComeFirstAndKeepTheirKindWhenCloned) {
    TRef<TClientList> list = MakeRef<TClientList>();
    TRef<TObject> a = MakeRef<TObject>(), b = MakeRef<TObject>(), c = MakeRef<TObject>(),
                  d = MakeRef<TObject>();
    list->Add(a.Get());
    list->AddStrong(c);
    list->Add(b.Get());
    // Added in the order a, c, b, the entries stand as a, b, c, because the weak b goes in ahead
    // of the strong c. Inserting d at 0 then gives d, a, b, c.
    EXPECT_EQ(list->GetItem(2).Get(), c.Get());
    list->Insert(0, d.Get());
    auto order = [](IClientList& iList) {
        std::vector<IInterface*> items;
        for (int i = 0; i < iList.GetCount(); ++i)
            items.push_back(iList.GetItem(i).Get());
        return items;
    };
    EXPECT_EQ(order(*list), (std::vector<IInterface*>{d.Get(), a.Get(), b.Get(), c.Get()}));
    EXPECT_THROW(list->GetItem(4), EListError);

    // Weak entries hold nothing: only the strong entry counts c.
    const int32_t countOfA = a->RefCount();
    TRef<IClientList> clone = list->Clone();
    EXPECT_EQ(a->RefCount(), countOfA);
    EXPECT_EQ(order(*clone), order(*list));
    // Unlike Clone, this holds a reference to each entry, weak ones included, so the count of a
    // rises by one until the vector is cleared.
    std::vector<TRef<IInterface>> strong = list->CloneStrong();
    ASSERT_EQ(strong.size(), 4u);
    EXPECT_EQ(a->RefCount(), countOfA + 1);
    strong.clear();

    // An object listed both ways loses both entries.
    list->AddStrong(a);
    list->Remove(a.Get());
    EXPECT_EQ(order(*list), (std::vector<IInterface*>{d.Get(), b.Get(), c.Get()}));
}

// Build threads look for their services while modules and the engine come and
// go; a strong entry let go whose object leaves the list as it goes does not
// take the list's lock twice.
TEST(ClientList, ReadersAndWritersOnOtherThreadsSeeAWholeList) {
    TRef<TClientList> list = MakeRef<TClientList>();
    TRef<TObject> kept = MakeRef<TObject>();
    list->AddStrong(kept);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            bool found = false;
            // The kept object was added before the thread started and is never removed, so each
            // copy must contain it, whatever the writer is doing.
            for (const TRef<IInterface>& entry : list->CloneStrong())
                found = found || entry.Get() == kept.Get();
            EXPECT_TRUE(found);
            EXPECT_GE(list->GetCount(), 1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The object is listed both ways in each pass and one Remove takes out both entries, so
        // the count is back at 1 after the loop.
        TRef<TObject> passing = MakeRef<TObject>();
        list->Add(passing.Get());
        list->AddStrong(passing);
        list->Remove(passing.Get());
    }
    done = true;
    reader.join();
    EXPECT_EQ(list->GetCount(), 1);

    struct TLeaving final : TInterfacedObject {
        explicit TLeaving(TClientList& iList) : List(iList) {}
        // The destructor calls back into the list, which may be in the middle of removing this
        // very object.
        ~TLeaving() override { List.Remove(this); }
        TClientList& List;
    };
    list->AddStrong(MakeRef<TLeaving>(*list));
    // The kept object is entry 0, so the new one is entry 1.
    TRef<IInterface> leaving = list->GetItem(1);
    IInterface* raw = leaving.Get();
    // The list now holds the last reference, so the Remove below destroys the object, whose
    // destructor calls Remove again. If the list let the entry go while holding its lock, that
    // second call would ask for the same lock.
    leaving.Reset();
    list->Remove(raw);
    EXPECT_EQ(list->GetCount(), 1);
}

TEST(Module, IdentifierIsTheMiddleOfTheClassName) {
    // The leading "T" and the trailing "Module" are cut off, and nothing may be left between them:
    // "TModule" gives an empty identifier.
    const std::pair<const char*, const char*> named[] = {
        {"TCoreModule", "Core"}, {"TModule", ""}, {"TMixEditorModule", "MixEditor"}};
    for (const auto& [className, id] : named)
        EXPECT_EQ(ModuleIDOf(className), id) << className;
    // Each name breaks one end: text after "Module", no "T", no "Module", and a small "t", since
    // case counts.
    for (const char* className : {"TCoreModuleX", "CoreModule", "TCore", "tCoreModule"}) {
        try {
            ModuleIDOf(className);
            ADD_FAILURE() << className;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("Cannot determine module ID: ") + className);
        }
    }
}

// Gives each test an instance of its own and, on request, an observer that records messages.
class InstanceListTest : public ::testing::Test {
protected:
    ~InstanceListTest() override {
        // The queue goes first because its callback writes to fMessages. Finalizing and then
        // waiting until idle lets outstanding work end before the members are destroyed.
        if (fObserver) fInstance->GetMessageDispatcher()->DeleteQueue(fObserver);
        fInstance->Finalize();
        RunUntilIdle();
    }
    // Records every message the object sends, as "TYPE data...", in its thread.
    void Observe(IObservable& iObject) {
        // Call this once in a test: a single handle is kept, and the destructor deletes that one.
        // Tests read fMessages straight after the call that sends, so delivery has to finish
        // within it.
        fObserver = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                std::string text = iMessage->GetMessageType();
                for (int i = 0; i < iMessage->GetDataCount(); ++i)
                    text += "|" + iMessage->GetData(i).AsString();
                fMessages.Add(text);
            },
            true);
        iObject.AddObserver(fObserver);
    }

    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TMessageHandle fObserver = 0;
    TRecorder<> fMessages;
};

TEST_F(InstanceListTest, CommandTextsAreSplitIntoParts) {
    // The whole text is trimmed, then split at ";". Each part loses its leading blanks but keeps
    // trailing ones, and empty parts are dropped. So ";;A;; B ;" gives "A" and "B " with its
    // blank.
    const std::pair<const char*, Texts> cases[] = {
        {"  ON AIR \t", {"ON AIR"}},
        {"ON AIR;SYSTEMLOG x", {"ON AIR", "SYSTEMLOG x"}},
        {"ON AIR ;OFF AIR", {"ON AIR ", "OFF AIR"}},
        {";;A;; B ;", {"A", "B "}},
        {"   ", {}},
        {"", {}},
    };
    TRef<TRemoteController> controller = CreateObject<TRemoteController>(fInstance);
    Observe(*controller);
    for (const auto& [command, parts] : cases) {
        // The recorder keeps the messages of earlier rows, so the comparison starts from the count
        // taken here.
        const size_t before = fMessages.Items().size();
        controller->ExecuteCommand(command);
        Texts expected;
        for (const std::string& part : parts)
            expected.push_back(std::string(kMsgExecute) + "|" + part);
        const Texts all = fMessages.Items();
        EXPECT_EQ(Texts(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected) << command;
    }
}

TEST_F(InstanceListTest, FirstPreListeningStartAndLastEndAreAnnounced) {
    TRef<TRemoteController> controller = CreateObject<TRemoteController>(fInstance);
    Observe(*controller);
    // The count runs 1, 2, 1, 0. A message goes out when it leaves 0 and when it returns there,
    // not at the steps between.
    controller->BeginPFL();
    controller->BeginPFL();
    controller->EndPFL();
    EXPECT_EQ(controller->GetPFLCount(), 1);
    controller->EndPFL();
    auto pflMessages = [this] {
        Texts result;
        for (const std::string& m : fMessages.Items())
            if (m.rfind("PFL_", 0) == 0) result.push_back(m);
        return result;
    };
    EXPECT_EQ(pflMessages(), (Texts{kMsgPFLOn, kMsgPFLOff}));
}

// A remote's command arrives as "REMOTE_COMMAND" and goes out split.
TEST_F(InstanceListTest, RemoteCommandsAreExecuted) {
    TRef<TRemoteController> controller = CreateObject<TRemoteController>(fInstance);
    Observe(*controller);
    fInstance->GetMessageDispatcher()->PostMessage(
        controller->GetMessageHandle(),
        TBaseMessage::CreateWithData(kMsgRemoteCommand, {TVariant("A;B")}, 0));
    // The command was only queued, so nothing is recorded until the dispatcher has run.
    RunUntilIdle();
    ASSERT_GE(fMessages.Count(), 2u);
    EXPECT_EQ(fMessages.Items(), (Texts{"EXECUTE|A", "EXECUTE|B"}));
}

// Databases: "UniqueID" names one, "Fail" makes its synchronous connection fail.
TRecorder<>* gDatabaseCalls = nullptr;

// The factory creates these objects, so the test cannot hand them a recorder and they reach it
// through the global pointer. DoLoadConfig fills the name and the failure switch from the object's
// section.
class TFakeDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TFakeDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return fUniqueID; }
    void SetActiveSync() override {
        // Recorded before the throw, so a failed attempt shows in the list of calls too.
        gDatabaseCalls->Add(fUniqueID + " sync");
        if (fFail) throw EMessage("no server");
    }

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override {
        TConfigObject::DoLoadConfig(iCategory, iSection);
        fUniqueID = Config().ReadString(iCategory, iSection, "UniqueID", "");
        fFail = Config().ReadOnOff(iCategory, iSection, "Fail", false);
    }
    void DoActivate() override { gDatabaseCalls->Add(fUniqueID + " background"); }
    std::string DoGetCaption() override { return fUniqueID; }

private:
    std::string fUniqueID;
    bool fFail = false;
};
const TClassInfo TFakeDatabase::ClassInfo = TClassInfo::Of<TFakeDatabase>("TFakeDatabase");

TEST_F(InstanceListTest, DatabasesConnectInOrderAndAreFoundByExactUniqueID) {
    TRecorder<> calls;
    gDatabaseCalls = &calls;
    TLogCapture log;
    // The list creates its entries by the class name stored under "Type", so the class has to be
    // registered before LoadConfig.
    fInstance->GetFactory()->RegisterClass(IDatabase::IID, TFakeDatabase::ClassInfo.GetFactoryClass(), 0);
    const char* const sections[][3] = {
        {"Database0", "Off", "off"}, {"Database1", "Broken", "on"}, {"Database2", "Main", "on"}};
    for (const auto& [section, id, enabled] : sections) {
        fInstance->Config().WriteString("database", section, "Type", "TFakeDatabase");
        fInstance->Config().WriteString("database", section, "UniqueID", id);
        fInstance->Config().WriteString("database", section, "Enabled", enabled);
    }
    fInstance->Config().WriteString("database", "Database1", "Fail", "on");
    TRef<TDatabaseList> list = CreateObject<TDatabaseList>(fInstance);
    // "%d" stands for the number of the section, here Database0 to Database2.
    list->LoadConfig("database", "Database%d");
    ASSERT_EQ(list->GetCount(), 3);
    list->ConnectAllSync();
    // The disabled one is left alone; the failing one goes on in the background.
    EXPECT_EQ(calls.Items(), (Texts{"Broken sync", "Broken background", "Main sync"}));
    EXPECT_EQ(log.fEntries.Items(), Texts{"Error connecting to database Broken: no server"});
    EXPECT_EQ(list->FindByUniqueID("Main").Get(), list->GetItem(2).Get());
    // The lookup is case-sensitive, unlike section and key names in the configuration.
    EXPECT_EQ(list->FindByUniqueID("main"), nullptr);
    list->SetActive(false);
    list->Clear();
    // The recorder is a local of this test and the fixture outlives it, so the pointer is cleared
    // once the list has let its databases go.
    gDatabaseCalls = nullptr;
}

} // namespace
