#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/instance_adapter.h"
#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/form_base.h"
#include "gui/gui_categories.h"
#include "gui/window_helpers.h"
#include "playlist/items/db_template_item.h"
#include "playlist/playlist.h"
#include "playout/action_list.h"
#include "playout/core_module.h"
#include "remote/rest/rest_plugin.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// The program's instance, whatever the mode: the core module comes first and
// has registered its classes before anything reads a document.
TEST(ProgramInstance, CoreModuleFirstAndItsClassesBeforeAnyDocument) {
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();
    ASSERT_GT(instance->GetModules()->GetCount(), 0);
    EXPECT_EQ(instance->GetModules()->GetItem(0)->GetID(), "Core");
    IFactory& factory = *instance->GetFactory();
    const auto ids = [&](const TGUID& iCategory) {
        std::vector<std::string> result;
        for (const TRef<IFactoryClass>& c : factory.GetClasses(iCategory))
            result.push_back(c->GetClassID());
        return result;
    };
    const std::vector<std::string> actions = ids(IAction::IID);
    // The core module's 26, the scripting module's one, the streaming module's six, the local database
    // module's one, the mixer module's two, the SAS module's eight, the DHD module's four, then the REST module's one.
    ASSERT_EQ(actions.size(), 49u);
    EXPECT_EQ(actions.front(), "ComPortSend");
    EXPECT_EQ(actions[25], "DatabaseAppendPlaylist");
    EXPECT_EQ(actions[26], "RunScript");
    EXPECT_EQ(actions[32], "EncoderLocalOutputDisable");
    EXPECT_EQ(actions[33], "DatabaseGeneratePlaylists");
    EXPECT_EQ(actions[34], "MuteMixer");
    EXPECT_EQ(actions[35], "UnmuteMixer");
    EXPECT_EQ(actions[36], "SASSetFaderLevel");
    EXPECT_EQ(actions[43], "SASSetGPIOff");
    EXPECT_EQ(actions[44], "RM4200DSetPFL");
    EXPECT_EQ(actions.back(), "RESTExecuteCommand");
    // The REST module's routes, then the playlist route and the encoder's
    // status routes the instance itself registers after the last module.
    EXPECT_EQ(ids(IRESTPlugin::IID),
              (std::vector<std::string>{"ExecuteCommand", "GeneralRead", "DB", "PlaylistRead", "Encoder"}));
    EXPECT_EQ(ids(IRemote::IID), (std::vector<std::string>{"Hotkeys", "SystemHotkeys", "Serial", "MIDI", "Joystick", "IOWarrior",
                                                           "SerialSAS", "IPSAS", "WMClient", "DMAX", "RM4200D", "REST"}));
    // The remotes' configuration dialogs, registered with the playlist route after the last module.
    const std::vector<std::string> dialogs = ids(kConfigFormCategory);
    EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), "TRESTRemoteConfigForm"), dialogs.end());
    for (const char* dialog : {"TBaseComPortRemoteConfigForm", "TBaseHotkeyRemoteConfigForm", "TJoystickRemoteConfigForm",
                               "TWMClientRemoteConfigForm", "TBaseRM4200DRemoteConfigForm",
                               "TRM4200DSetPFLActionConfigForm", "TDMAXRemoteConfigForm"})
        EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), dialog), dialogs.end()) << dialog;
    // The play-log dialogs, registered by the streaming windows after the last module.
    for (const char* dialog : {"TFileLogInterfaceConfigForm", "TDatabaseLogInterfaceConfigForm",
                               "TBaseStreamingLogInterfaceConfigForm", "TIcecast2LogInterfaceConfigForm",
                               "THTTPLogInterfaceConfigForm"})
        EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), dialog), dialogs.end()) << dialog;
    // Each hour template slot of the local and network database modules
    // opens the dialog the database program's windows register for its kind.
    for (const auto& [slot, dialog] : std::vector<std::pair<std::string, std::string>>{
             {"Random", "TRandomDBTemplateItemConfigForm"},
             {"Specific", "TSpecificDBTemplateItemConfigForm"},
             {"CategoryContainer", "TCategoryContainerDBTemplateItemConfigForm"},
             {"NextFromCategory", "TBaseCategoryDBTemplateItemConfigForm"},
             {"AllFromCategory", "TBaseCategoryDBTemplateItemConfigForm"}}) {
        const auto classes = factory.GetClasses(IDBTemplateItem::IID);
        const auto found = std::find_if(classes.begin(), classes.end(),
                                        [&](const TRef<IFactoryClass>& c) { return c->GetClassID() == slot; });
        ASSERT_NE(found, classes.end()) << slot;
        const TRef<IConfigFormAdapter> form = FindConfigForm(instance, (*found)->CreateInstance(instance));
        ASSERT_TRUE(form) << slot;
        EXPECT_EQ(form->GetClassID(), dialog) << slot;
    }
    // Every action of the program opens a dialog of its own kind, found as
    // the action list editor finds it.
    for (const auto& [action, dialog] : std::vector<std::pair<std::string, std::string>>{
             {"ComPortSend", "TComPortActionConfigForm"},
             {"ActionContainer", "TActionListActionConfigForm"},
             {"PlayFile", "TBaseFileActionConfigForm"},
             {"RunScript", "TBaseFileActionConfigForm"},
             {"PlayStream", "TStreamActionConfigForm"},
             {"AutomationNext", "TBaseActionConfigForm"},
             {"DatabaseLoadPlaylist", "TDatabasePlaylistActionConfigForm"},
             {"DatabaseGeneratePlaylists", "TDBGeneratePlaylistsActionConfigForm"},
             {"RESTExecuteCommand", "TRESTExecuteCommandActionConfigForm"}}) {
        const auto classes = factory.GetClasses(IAction::IID);
        const auto found = std::find_if(classes.begin(), classes.end(),
                                        [&](const TRef<IFactoryClass>& c) { return c->GetClassID() == action; });
        ASSERT_NE(found, classes.end()) << action;
        const TRef<IConfigFormAdapter> form = FindConfigForm(instance, (*found)->CreateInstance(instance));
        ASSERT_TRUE(form) << action;
        EXPECT_EQ(form->GetClassID(), dialog) << action;
    }
    // The item properties dialog's pages: the editing windows' four, then
    // the music database's page.
    EXPECT_EQ(ids(kItemPageCategory),
              (std::vector<std::string>{"TGeneralEditPlaylistItemPageForm", "TPlaybackEditPlaylistItemPageForm",
                                        "TCueEditorEditPlaylistItemPageForm", "TContainerEditPlaylistItemPageForm",
                                        "TDBEditPlaylistItemPageForm"}));
    // Each kind of music database connection opens its own setup dialog.
    for (const auto& [database, dialog] : std::vector<std::pair<std::string, std::string>>{
             {"KorvandiDBLite", "TDBLiteConfigForm"},
             {"KorvandiDBPro", "TDBProPGConfigForm"},
             {"KorvandiDBProMSSQL", "TDBProMSSQLConfigForm"},
             {"OnTheFly", "TOnTheFlyDatabaseConfigForm"},
             {"iTunes", "TiTunesDatabaseConfigForm"},
             {"eldoDB", "TEldoDBDatabaseConfigForm"},
             {"SAM4", "TBaseConfigurableZeosDatabaseConfigForm"},
             {"Script", "TScriptDatabaseConfigForm"}}) {
        const auto classes = factory.GetClasses(IDatabase::IID);
        const auto found = std::find_if(classes.begin(), classes.end(),
                                        [&](const TRef<IFactoryClass>& c) { return c->GetClassID() == database; });
        ASSERT_NE(found, classes.end()) << database;
        const TRef<IConfigFormAdapter> form = FindConfigForm(instance, (*found)->CreateInstance(instance));
        ASSERT_TRUE(form) << database;
        EXPECT_EQ(form->GetClassID(), dialog) << database;
    }
    // The core module's eight (no "Silence"), then the regions module's one.
    EXPECT_EQ(ids(IDBAddablePlaylistItem::IID),
              (std::vector<std::string>{"Stream", "InfiniteStream", "NetworkFile", "Break", "Dummy",
                                        "Command", "InfiniteSilence", "Container", "RegionContainer"}));

    TRef<IActionList> list = factory.CreateActionList();
    list->LoadFromXML(
        LoadXMLFromString("<ActionList><PlayFile><Filename>a.wav</Filename></PlayFile></ActionList>")
            ->GetDocumentElement());
    EXPECT_EQ(list->GetItem(0)->GetCaption(), "Play file (a.wav)");
    adapter->Initialize();
    adapter->Finalize();
}

} // namespace
} // namespace korvandi
