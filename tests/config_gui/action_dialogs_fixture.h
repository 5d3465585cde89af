/*
 * Gives the dialog and list editor tests one instance to work on and the helpers to fill it. The
 * constructor registers the action classes and the forms with the instance's factory; NewAction()
 * then makes typed actions, and Dialog() takes an object through FindConfigForm and the form class
 * it names to a loaded form. The fakes build their answers from public fields at each call, so a
 * test changes those fields before it makes the dialog. Teardown has a fixed order, because forms
 * and databases are created with a reference to the instance.
 */
#pragma once

// An instance for the action dialogs and the action list editor: the
// factory knows the core's action classes and the action dialogs, the
// instance has two playlists, three serial ports, a command list and the
// databases a test adds (stand-ins without data).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "answer_modal.h"
#include "config_gui/action_config_forms.h"
#include "core/base/strings_adapter.h"
#include "core/instance/database_list.h"
#include "core/instance/instance_factory.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "gui/window_helpers.h"
#include "playout/built_in_actions.h"
#include "playout/database_playlist_actions.h"
#include "support/fake_database.h"
#include "support/gui_idle.h"
#include "support/null_instance.h"

namespace korvandi::test {

// The core's action classes in the order the core module registers them.
inline const std::vector<const TClassInfo*>& CoreActionClasses() {
    // Holds addresses only, so it does not matter whether the ClassInfo objects are already
    // constructed. The vector is built at the first call and then shared by all fixtures.
    static const std::vector<const TClassInfo*> classes = {
        &TComPortAction::ClassInfo,          &TExecuteCommandAction::ClassInfo,
        &TActionListAction::ClassInfo,       &TEmergencyActionListAction::ClassInfo,
        &TDummyAction::ClassInfo,            &TPlayFileAction::ClassInfo,
        &TInsertFileAction::ClassInfo,       &TPlayNetworkFileAction::ClassInfo,
        &TInsertNetworkFileAction::ClassInfo, &TPlayStreamAction::ClassInfo,
        &TInsertStreamAction::ClassInfo,     &TLoadPlaylistAction::ClassInfo,
        &TLoadAndPlayPlaylistAction::ClassInfo, &TInsertPlaylistAction::ClassInfo,
        &TInsertAndPlayPlaylistAction::ClassInfo, &TAppendPlaylistAction::ClassInfo,
        &TAutomationOnAction::ClassInfo,     &TAutomationOffAction::ClassInfo,
        &TAutomationPlayAction::ClassInfo,   &TAutomationNextAction::ClassInfo,
        &TAutomationStopAction::ClassInfo,   &TDatabaseLoadPlaylistAction::ClassInfo,
        &TDatabaseLoadAndPlayPlaylistAction::ClassInfo, &TDatabaseInsertPlaylistAction::ClassInfo,
        &TDatabaseInsertAndPlayPlaylistAction::ClassInfo, &TDatabaseAppendPlaylistAction::ClassInfo};
    return classes;
}

class TListedPorts final : public TInterfacedObject, public ISerialPortManager {
public:
    // Makes a new list from names at each call, so a test can alter the ports after the instance
    // exists.
    TRef<IStrings> GetPortList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        for (const std::string& name : names)
            list->Add(name);
        return list;
    }
    TRef<IComPort> GetPort(const std::string&) override { return nullptr; }
    std::vector<std::string> names = {"COM1", "COM2", "COM3"};
};

class TTwoPlaylists final : public TInterfacedObject, public IEngineInfo {
public:
    // Gives the playlist combo its size: two playlists and the default make three rows.
    int GetPlaybackControlCount() override { return 2; }
    int GetPlayerCount(int) override { return 2; }
    int GetCartPlayerCount() override { return 0; }
    void SetCartPlayerCount(int) override {}
};

// A connection with an id, a caption and playlist categories.
class TCategoryDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TCategoryDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return id; }
    TRef<IStrings> GetPlaylistCategories() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        for (const std::string& name : categories)
            list->Add(name);
        return list;
    }
    // Empty after construction; AddDatabase() fills both fields before the connection goes into
    // the list.
    std::string id;
    std::vector<std::string> categories;

protected:
    std::string DoGetCaption() override { return "Music " + id; }
};
// Inline, so that several test files can include this header without defining the object twice.
inline const TClassInfo TCategoryDatabase::ClassInfo = TClassInfo::Of<TCategoryDatabase>("TCategoryDatabase");

class TActionDialogInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return ports; }
    TRef<IEngineInfo> GetEngineInfo() override { return fEngine; }
    // Stays null until the first AddDatabase(), so the tests without databases run with no list at
    // all and not with an empty one.
    TRef<IDatabaseList> GetDatabases() override { return databases; }
    TRef<IStrings> GetCommandList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        for (const char* command : {"AUTOMATION ON", "PLAYLIST %d NEXT"})
            list->Add(command);
        return list;
    }
    TRef<TListedPorts> ports = MakeRef<TListedPorts>();
    TRef<IDatabaseList> databases;

private:
    // Declared ahead of the factory, so it is constructed before the factory and destroyed after
    // it.
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IEngineInfo> fEngine = MakeRef<TTwoPlaylists>();
};

class ActionDialogsFixture : public testing::Test {
protected:
    // The member initializer has already made fInstance when this body runs, although the member
    // stands at the end of the class.
    ActionDialogsFixture() {
        IFactory& factory = *fInstance->GetFactory();
        for (const TClassInfo* info : CoreActionClasses())
            factory.RegisterClass(IAction::IID, info->GetFactoryClass(), 0);
        RegisterActionConfigForms(factory);
    }
    // The dialogs go with deleteLater and hold the instance, whose
    // dispatcher must not end on one of its own threads.
    ~ActionDialogsFixture() override {
        // The list belongs to the instance and was itself created with the instance, so it is
        // emptied and dropped here and not left to the instance's own destructor.
        if (fInstance->databases) fInstance->databases->Clear();
        fInstance->databases.Reset();
        RunGuiUntilIdle();
    }

    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }

    template <class T> TRef<T> NewAction() { return CreateObject<T>(Instance()); }
    // An action as a list takes it.
    template <class T> static TRef<IInterface> AsItem(const TRef<T>& iAction) {
        return TRef<IInterface>(static_cast<IAction*>(iAction.Get()));
    }

    // The dialog FindConfigForm chooses for the object, made and loaded.
    template <class TForm = TBaseActionConfigForm> TFormPtr<TForm> Dialog(const TRef<IInterface>& iObject) {
        TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), iObject);
        // ASSERT needs a function that returns void, so the failure is recorded with EXPECT and
        // null is returned by hand.
        EXPECT_TRUE(adapter);
        if (!adapter) return nullptr;
        const auto& formClass = static_cast<const TBaseConfigForm::TClass&>(
            dynamic_cast<TBaseInstanceFormAdapter&>(*adapter).FormClass());
        // The form gets no parent, so no widget deletes it; the returned TFormPtr takes care of
        // that.
        TBaseConfigForm* form = formClass.CreateConfigForm(nullptr, Instance(), iObject, nullptr);
        auto* typed = dynamic_cast<TForm*>(form);
        EXPECT_TRUE(typed) << form->FormClass().GetClassName();
        // A form of the wrong type is not handed to the caller, so it has to be disposed of here.
        if (!typed) form->deleteLater();
        return TFormPtr<TForm>(typed);
    }

    // The first call creates the list, later ones append to it, so the order of calls is the order
    // of the rows in the database combo.
    void AddDatabase(const std::string& iID, std::vector<std::string> iCategories) {
        if (!fInstance->databases) fInstance->databases = CreateObject<TDatabaseList>(Instance());
        TRef<TCategoryDatabase> database = CreateObject<TCategoryDatabase>(Instance());
        database->id = iID;
        database->categories = std::move(iCategories);
        fInstance->databases->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
    }

    // Kept as the concrete type, because the tests reach through it to ports and databases.
    TRef<TActionDialogInstance> fInstance = MakeRef<TActionDialogInstance>();
};

} // namespace korvandi::test
