// The script database's setup dialog, offscreen, on a real connection: the
// page it gets, load, "..." with its title and filter, and saving.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "config_gui/action_config_forms.h"
#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "database/script_database.h"
#include "dbadmin/gui/script_database_config_form.h"
#include "gui/gui_categories.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Takes a script database through one full round trip of its setup dialog: the form class is
// registered with the instance's factory, looked up for the database object, created, read, edited
// through its widgets and applied back. The registration in the constructor has to precede the
// lookup in the test body, which expects to get exactly that class. File choices come from the
// scripted prompts, which hand out queued answers in order and record what was asked.
class ScriptDatabaseConfigFormTest : public MusicDBFixture {
protected:
    ScriptDatabaseConfigFormTest() {
        // As the program's assembly does with the scripting module loaded.
        fInstance->GetFactory()->RegisterClass(kConfigFormCategory,
                                               TScriptDatabaseConfigForm::Class.GetFactoryClass(), 0);
    }
    // deleteLater destroys a widget when its DeferredDelete event is delivered, so pending ones
    // are sent here, before the members and the base fixture go.
    ~ScriptDatabaseConfigFormTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TScriptedPrompts fPrompts;
};

TEST_F(ScriptDatabaseConfigFormTest, TheSettingsPageEditsTheScriptFile) {
    TRef<TScriptDatabase> database = CreateObject<TScriptDatabase>(fInstance);
    database->SetFilename("/stations/catalogue.kvs");
    // The cast through IDatabase fixes which base the IInterface pointer is converted from.
    const TRef<IInterface> object(static_cast<IDatabase*>(database.Get()));
    const TRef<IConfigFormAdapter> dialogClass = FindConfigForm(fInstance, object);
    ASSERT_TRUE(dialogClass);
    EXPECT_EQ(dialogClass->GetClassID(), "TScriptDatabaseConfigForm");
    TFormPtr<TBaseConfigForm> form(dialogClass->CreateEmbedded(nullptr, fInstance, object, nullptr));
    form->SetEmbedded(false);
    // Casting to a reference throws std::bad_cast if the adapter created another form.
    auto& page = dynamic_cast<TScriptDatabaseConfigForm&>(*form);
    EXPECT_EQ(page.Pages()->tabText(0), "Settings");
    EXPECT_EQ(page.Pages()->tabText(1), "Advanced");
    EXPECT_EQ(page.findChild<QGroupBox*>("gbScriptFilename")->title(), "Script Filename");
    EXPECT_EQ(page.FilenameEdit()->text(), "/stations/catalogue.kvs");

    // "..." starts at the current file; a cancelled dialog keeps the box.
    fPrompts.OpenAnswers = {{"/stations/other.kvs"}, {}};
    page.ChooseButton()->click();
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_EQ(fPrompts.FileRequests[0].Title, "Select File");
    EXPECT_EQ(fPrompts.FileRequests[0].Filter, "Korvandi Scripts (*.kvs)|*.kvs|All Files|*.*");
    // The request carries the full path, and the folder is that path without its last part.
    EXPECT_EQ(fPrompts.FileRequests[0].FileName, "/stations/catalogue.kvs");
    EXPECT_EQ(fPrompts.FileRequests[0].InitialFolder, "/stations");
    // This click uses up the second, empty answer, so the box must still show the file chosen by
    // the first.
    page.ChooseButton()->click();
    EXPECT_EQ(page.FilenameEdit()->text(), "/stations/other.kvs");

    page.show();
    RunGuiUntilIdle();
    SaveScreenshot(page, "script_database_page");
    EXPECT_EQ(LayoutProblems(page), std::vector<std::string>());

    page.CaptionEdit()->setText("Catalogue");
    page.Apply();
    EXPECT_EQ(database->GetFilename(), "/stations/other.kvs");
    EXPECT_EQ(database->GetCaption(), "Catalogue");
    // The ID follows the filename: "script:" plus the path that was just applied.
    EXPECT_EQ(database->GetUniqueID(), "script:/stations/other.kvs");
}

} // namespace
