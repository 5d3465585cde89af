/*
 * Checks how an action finds the remote it drives: by the interface it asks for and a number
 * counted among the remotes offering it. A small made-up family serves for this, a remote with
 * IConsole and an action that records the name of the remote it reached. The fixture fills the
 * instance's list of remotes, Execute leads to the search, and fDriven shows the choice. A second
 * test follows the number through XML and cloning.
 */
#include <gtest/gtest.h>

#include "core/base/xml_document.h"
#include "remote/remote_action.h"
#include "remote/serial_remote.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// A console family: remotes that offer IConsole, and an action that drives one.
class IConsole : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{6C1E2F0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    virtual std::string Name() = 0;
};

class TConsoleRemote final : public TBaseRemote, public IConsole {
public:
    static const TClassInfo ClassInfo;
    explicit TConsoleRemote(const TCreateArgs& iArgs) : TBaseRemote(iArgs) {}
    std::string Name() override { return fName; }
    std::string fName;
};
const TClassInfo TConsoleRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TConsoleRemote>("TConsoleRemote", "Console", "Console");

class TConsoleAction final : public TBaseRemoteAction {
public:
    static const TClassInfo ClassInfo;
    explicit TConsoleAction(const TCreateArgs& iArgs) : TBaseRemoteAction(iArgs) {}
    std::string fDriven;

protected:
    // When no remote matches, FindRemote throws before the assignment, so fDriven keeps its
    // earlier value.
    void DoExecute(int, int) override { fDriven = FindRemote<IConsole>()->Name(); }
};
const TClassInfo TConsoleAction::ClassInfo = ActionClassInfo<TConsoleAction>("TConsoleAction");

class RemoteActionTest : public RESTTest {
protected:
    RemoteActionTest() {
        // Looked up by GUID alone: the family's interface is in the table of interfaces.
        static constexpr TInterfaceEntry kEntries[] = {InterfaceEntry<IConsole>()};
        // Runs again for each test, as gtest builds a new fixture every time. The entries are
        // static and so outlive this constructor.
        RegisterInterfaces(kEntries);
    }
    ~RemoteActionTest() override {
        // Empties the list while the base fixture and its instance still exist, then lets pending
        // work finish.
        fInstance->fRemote->Clear();
        RunUntilIdle();
    }
    void AddConsole(const std::string& iName) {
        TRef<TConsoleRemote> remote = CreateObject<TConsoleRemote>(Instance());
        remote->fName = iName;
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
    }
    void AddOther() {
        // A serial remote does not offer IConsole, so the search must pass over it.
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(CreateObject<TSerialRemote>(Instance()).Get())));
    }
};

TEST_F(RemoteActionTest, TheNumberCountsOnlyTheRemotesOfTheFamily) {
    TRef<TConsoleAction> action = CreateObject<TConsoleAction>(Instance());
    EXPECT_THROW(action->Execute(-1, 0), EListError);
    AddConsole("first");
    AddOther();
    AddConsole("second");
    action->Execute(-1, 0);
    EXPECT_EQ(action->fDriven, "first");
    // The list holds first, serial, second: number 1 is "second", although its position in the
    // whole list is 2.
    action->SetRemoteID(1);
    action->Execute(-1, 0);
    EXPECT_EQ(action->fDriven, "second");
    // Counting every remote would find "second" here; counting consoles finds only numbers 0 and
    // 1.
    action->SetRemoteID(2);
    try {
        action->Execute(-1, 0);
        ADD_FAILURE() << "a third console was found";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "No such item");
    }
}

TEST_F(RemoteActionTest, TheNumberIsWrittenOnlyAboveZeroAndReadBack) {
    TRef<TConsoleAction> action = CreateObject<TConsoleAction>(Instance());
    EXPECT_EQ(action->GetXMLUTF8(ofNone).find("RemoteID"), std::string::npos);
    action->SetRemoteID(2);
    const std::string saved = action->GetXMLUTF8(ofNone);
    EXPECT_NE(saved.find("<RemoteID>2</RemoteID>"), std::string::npos) << saved;
    TRef<TConsoleAction> loaded = CreateObject<TConsoleAction>(Instance());
    loaded->LoadFromXML(LoadXMLFromString(saved)->GetDocumentElement());
    EXPECT_EQ(loaded->GetRemoteID(), 2);
    // Unlike the mixer numbers, unreadable text raises nothing and replaces the 2 loaded before
    // with 0.
    loaded->LoadFromXML(LoadXMLFromString("<Action><RemoteID>x</RemoteID></Action>")->GetDocumentElement());
    EXPECT_EQ(loaded->GetRemoteID(), 0);
    TRef<IAction> copy = action->CloneAsAction();
    EXPECT_EQ(Supports<IRemoteAction>(copy)->GetRemoteID(), 2);
}

} // namespace
} // namespace korvandi::test
