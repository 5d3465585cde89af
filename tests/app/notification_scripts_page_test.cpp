/*
 * Drives the configuration page and the entry dialog for notification scripts without a display,
 * against a full program instance built on a temporary data folder. The page works on the
 * scripting module's own list, so what the page and the dialog change is checked on that list
 * first, and later through the instance's configuration once the page has saved. Prepared answers
 * stand in for the user at the file dialog. The dialog and the page are destroyed before the
 * instance is finalised.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>

#include "app/instance_adapter.h"
#include "config_gui/notification_scripts_page.h"
#include "core/config/configuration.h"
#include "core/contracts/scripting_contracts.h"
#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "script/host/script_core_functions.h"
#include "script/scripting/scripting_module.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

// The page and dialog of notification scripts on the configuration
// program's instance: the list is the scripting module's, saved to
// "scripting"; a new entry takes its file from the file dialog at once.
TEST(NotificationScriptsPage, AddsEntriesThroughTheFileDialogEditsThemAndSavesTheList) {
    // This has to come before the QApplication is constructed, because Qt picks its platform
    // plug-in then. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive it. Declared before it,
    // they are destroyed after it.
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    // Qt allows one application object per process, so one that already exists is used and
    // `application` stays null.
    if (!QCoreApplication::instance()) application = std::make_unique<QApplication>(argc, argv);
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    // Written before the instance is made, so the list starts with one entry. The counts below
    // build on it: 1, still 1 after the cancelled dialog, 2 after the chosen file.
    data.WriteFile("config/scripting.ini", "[NotificationScript0]\nFilename=/scripts/first.kvs\n");
    std::unique_ptr<IStartupInstance> adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();
    adapter->Initialize();
    {
        // The references taken in this block are released at its end, before the instance is
        // finalised.
        IFactory& factory = *instance->GetFactory();
        // A match on the class ID or on the description counts, so one helper serves the form
        // class names and the readable name "Notification Script".
        const auto registered = [&](const TGUID& iCategory, const std::string& iClass) {
            for (const TRef<IFactoryClass>& c : factory.GetClasses(iCategory))
                if (c->GetClassID() == iClass || c->GetClassDescription() == iClass) return true;
            return false;
        };
        EXPECT_TRUE(registered(kConfigPageCategory, "TNotificationScriptsConfigPageForm"));
        EXPECT_TRUE(registered(kRuntimeConfigPageCategory, "TNotificationScriptsConfigPageForm"));
        EXPECT_TRUE(registered(kConfigFormCategory, "TNotificationScriptConfigForm"));
        EXPECT_TRUE(registered(INotificationScript::IID, "Notification Script"));

        test::TScriptedPrompts prompts;
        std::unique_ptr<TBaseConfigPageForm> base(
            TNotificationScriptsConfigPageForm::Class.CreatePage(nullptr, instance, false));
        // `base` keeps the ownership; `page` is a plain view of the same object and must not be
        // used after base.reset().
        auto* page = dynamic_cast<TNotificationScriptsConfigPageForm*>(base.get());
        ASSERT_TRUE(page);
        const TRef<INotificationScriptList> list = FindScriptingModule(*instance)->GetNotificationScripts();
        // The same object, not an equal copy: an entry added through the page is in the module's
        // list at once.
        ASSERT_EQ(page->List().Get(), static_cast<IConfigObjectList*>(list.Get()));
        ASSERT_EQ(list->GetCount(), 1);
        // A cancelled file dialog adds nothing; a chosen file adds the entry with it.
        prompts.OpenAnswers.push_back({});
        prompts.OpenAnswers.push_back({"/scripts/second.kvs"});
        page->acAddExecute();
        EXPECT_EQ(list->GetCount(), 1);
        page->acAddExecute();
        ASSERT_EQ(list->GetCount(), 2);
        // The cancelled request is recorded too, hence two requests for one added entry.
        ASSERT_EQ(prompts.FileRequests.size(), 2u);
        EXPECT_EQ(prompts.FileRequests[0].Filter, ScriptFileFilter()) << "the scripting module's own filter";
        EXPECT_EQ(ScriptFileFilter(), "KorvandiScript files (*.kvs)|*.kvs|All files|*.*");
        const TRef<INotificationScript> second = Supports<INotificationScript>(list->GetListItem(1));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->GetFilename(), "/scripts/second.kvs");
        EXPECT_EQ(second->GetCaption(), "/scripts/second.kvs");
        page->resize(560, 360);
        page->show();
        // Lets the pending show and layout events run, so the screenshot and the layout check see
        // the final geometry.
        test::RunGuiUntilIdle();
        test::SaveScreenshot(*page, "notification_scripts_page");
        EXPECT_EQ(test::LayoutProblems(*page), std::vector<std::string>{});

        // The dialog shows the file name, "..." replaces it, OK applies it.
        std::unique_ptr<TBaseConfigForm> dialog(
            TNotificationScriptConfigForm::Class.CreateConfigForm(nullptr, instance, second, nullptr));
        auto* form = dynamic_cast<TNotificationScriptConfigForm*>(dialog.get());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle().toStdString(), "Configure Notification Script");
        EXPECT_EQ(form->FilenameEdit()->text().toStdString(), "/scripts/second.kvs");
        prompts.OpenAnswers.push_back({"/scripts/third.kvs"});
        form->BrowseButton()->click();
        EXPECT_EQ(form->FilenameEdit()->text().toStdString(), "/scripts/third.kvs");
        // The request carries the name that stood in the edit at the click, so it is still the
        // second file although the edit now shows the third.
        EXPECT_EQ(prompts.FileRequests.back().FileName, "/scripts/second.kvs");
        form->show();
        test::RunGuiUntilIdle();
        test::SaveScreenshot(*form, "notification_script_dialog");
        EXPECT_EQ(test::LayoutProblems(*form), std::vector<std::string>{});
        form->Apply();
        EXPECT_EQ(second->GetFilename(), "/scripts/third.kvs");
        dialog.reset();

        page->SaveConfig();
        const TRef<IConfiguration> config = instance->GetConfig();
        // Sections are numbered by list position: the entry from the file stays at 0, the added
        // and then edited one is at 1.
        EXPECT_EQ(config->ReadString("scripting", "NotificationScript0", "Filename", ""), "/scripts/first.kvs");
        EXPECT_EQ(config->ReadString("scripting", "NotificationScript1", "Filename", ""), "/scripts/third.kvs");
        EXPECT_EQ(config->ReadString("scripting", "NotificationScript1", "Type", "none"), "none");
        // The page goes while the instance it was created with is still initialised.
        base.reset();
    }
    adapter->Finalize();
}

} // namespace
} // namespace korvandi
