// The on-air window's "Database" command opens the database program's main
// window in the same process over each own music database that asks for it.

#include <QApplication>
#include <QMenu>

#include "core/instance/database_list.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "db_program_fixture.h"
#include "playout/gui/auto_main_form.h"

namespace korvandi::test {
namespace {

class OnAirDatabaseWindows : public DBProgramFixture {
protected:
    ~OnAirDatabaseWindows() override {
        fForm.reset();
        RunGuiUntilIdle();
    }
    void MakeForm() {
        Instance().GetDatabases()->ConnectAllSync();
        fForm = std::make_unique<TAutoMainForm>(InstanceRef());
        fForm->show();
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    static std::vector<TBaseDBMainForm*> DatabaseWindows() {
        std::vector<TBaseDBMainForm*> result;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TBaseDBMainForm*>(window)) result.push_back(form);
        return result;
    }
    std::vector<std::string> MenuEntries() {
        std::vector<std::string> result;
        for (QAction* entry : fForm->PopupMenu("mnuDatabases")->actions())
            result.push_back(entry->text().toStdString());
        return result;
    }

    std::unique_ptr<TAutoMainForm> fForm;
};

TEST_F(OnAirDatabaseWindows, OneListedDatabaseTogglesItsWindowFromAPlainButton) {
    ConfigureLite(0, MusicFile("a.db"), "Library A");
    // Neither a connection without the button nor a disabled one is listed.
    ConfigureLite(1, MusicFile("b.db"), "No button");
    ConfigureRaw("DatabaseButtonInPlayoutWindow=off\n");
    ConfigureLite(2, MusicFile("c.db"), "Disabled", false);
    MakeForm();

    QAction* command = fForm->Command("acDatabase");
    ASSERT_TRUE(command->isVisible());
    EXPECT_TRUE(fForm->Command("tbDatabase")->isVisible());
    EXPECT_EQ(fForm->Command("tbDatabase")->menu(), nullptr);
    EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"Library A"}));
    EXPECT_TRUE(DatabaseWindows().empty());

    command->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(DatabaseWindows().size(), 1u);
    TBaseDBMainForm* window = DatabaseWindows()[0];
    EXPECT_NE(qobject_cast<TLiteDBMainForm*>(window), nullptr);
    EXPECT_TRUE(window->isVisible());
    // Its own taskbar button, and no station menu in the on-air program's process.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->StationMenuAction()->isVisible());
    EXPECT_EQ(window->GetDB()->GetCaption(), "Library A");
    fForm->UpdateActionStates();
    EXPECT_TRUE(command->isChecked());

    // The user closes it: the command shows it unchecked, and a second
    // press brings back the same window.
    window->close();
    ASSERT_TRUE(RunGuiUntilIdle());
    fForm->UpdateActionStates();
    EXPECT_FALSE(command->isChecked());
    command->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(DatabaseWindows(), std::vector<TBaseDBMainForm*>{window});
    EXPECT_TRUE(window->isVisible());
    command->trigger();
    EXPECT_FALSE(window->isVisible());

    // The on-air window frees the database windows as it goes.
    fForm.reset();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(DatabaseWindows().empty());
}

TEST_F(OnAirDatabaseWindows, SeveralDatabasesDropDownAMenuAndNoneHidesTheCommand) {
    ConfigureLite(0, MusicFile("a.db"), "Library A");
    ConfigureLite(1, MusicFile("b.db"), "Library B");
    MakeForm();
    EXPECT_TRUE(fForm->Command("acDatabase")->isVisible());
    EXPECT_EQ(fForm->Command("tbDatabase")->menu(), fForm->PopupMenu("mnuDatabases"));
    EXPECT_FALSE(fForm->Command("acDatabase")->isCheckable());
    ASSERT_EQ(MenuEntries(), (std::vector<std::string>{"Library A", "Library B"}));

    fForm->PopupMenu("mnuDatabases")->actions()[1]->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(DatabaseWindows().size(), 1u);
    EXPECT_EQ(DatabaseWindows()[0]->GetDB()->GetCaption(), "Library B");
    // The menu checks the entries whose window is up as it opens.
    emit fForm->PopupMenu("mnuDatabases")->aboutToShow();
    EXPECT_FALSE(fForm->PopupMenu("mnuDatabases")->actions()[0]->isChecked());
    EXPECT_TRUE(fForm->PopupMenu("mnuDatabases")->actions()[1]->isChecked());

    // Both leave the list: their windows go, and so does the command.
    const TRef<IDatabaseList> list = Instance().GetDatabases();
    list->Clear();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(fForm->Command("acDatabase")->isVisible());
    EXPECT_FALSE(fForm->Command("tbDatabase")->isVisible());
    EXPECT_TRUE(DatabaseWindows().empty());
}

} // namespace
} // namespace korvandi::test
