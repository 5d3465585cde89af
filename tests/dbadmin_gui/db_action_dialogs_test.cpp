/*
 * Checks how the dialog for the generate-playlists action is found, filled and written back. The
 * fixture lists a foreign database first; each test then adds a real music database, sets values
 * on an action and has Dialog look up the form class for it. Loading happens as the form is made,
 * so the action and the categories must be ready before that, while Apply carries the edits back
 * to the action without closing the dialog. The second test covers values that the instance cannot
 * offer.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

#include "database/db_actions.h"
#include "db_window_fixture.h"
#include "dbadmin/gui/db_generate_playlists_action_config_form.h"
#include "gui/window_helpers.h"
#include "support/fake_database.h"

namespace korvandi::test {
namespace {

// Another program's database, listed before the music database.
class TOtherDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TOtherDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return "Other"; }

protected:
    std::string DoGetCaption() override { return "Other library"; }
};
// CreateObject makes the object from its class information, so the class needs a definition of its
// own here.
inline const TClassInfo TOtherDatabase::ClassInfo = TClassInfo::Of<TOtherDatabase>("TOtherDatabase");

class DBActionDialogsTest : public DBWindowFixture {
protected:
    DBActionDialogsTest() {
        // Added in the constructor, so it precedes the music database that a test opens later. A
        // dialog that merely took the first entry of the list would pick this one.
        fInstance->GetDatabases()->Add(
            TRef<IInterface>(static_cast<IDatabase*>(CreateObject<TOtherDatabase>(fInstance).Get())));
    }

    TRef<TDBGeneratePlaylistsAction> NewAction() {
        return CreateObject<TDBGeneratePlaylistsAction>(TRef<IInstanceData>(fInstance.Get()));
    }
    // The dialog the factory chooses for the action, made and loaded.
    std::unique_ptr<TDBGeneratePlaylistsActionConfigForm>
    Dialog(const TRef<TDBGeneratePlaylistsAction>& iAction) {
        // The action is passed as a plain IInterface taken through IAction, and the lookup has to
        // recognise from the object which form fits it.
        const TRef<IInterface> object(static_cast<IAction*>(iAction.Get()));
        TRef<IConfigFormAdapter> adapter = FindConfigForm(TRef<IInstanceData>(fInstance.Get()), object);
        if (!adapter) return nullptr;
        // The adapter cast throws if the adapter found is of another kind. The cast to TClass is
        // unchecked and relies on the form class being a config form class.
        const auto& formClass = static_cast<const TBaseConfigForm::TClass&>(
            dynamic_cast<TBaseInstanceFormAdapter&>(*adapter).FormClass());
        TBaseConfigForm* form =
            formClass.CreateConfigForm(nullptr, TRef<IInstanceData>(fInstance.Get()), object, nullptr);
        // The form has no parent, so the returned pointer owns it. If the lookup picked a
        // different form, the cast gives null and the caller's ASSERT_TRUE stops the test.
        return std::unique_ptr<TDBGeneratePlaylistsActionConfigForm>(
            dynamic_cast<TDBGeneratePlaylistsActionConfigForm*>(form));
    }
};

// The generate-playlists action opens its own dialog (the highest score),
// which offers only the music database, and loads and saves its values.
TEST_F(DBActionDialogsTest, GeneratePlaylistsDialogLoadsAndSavesOnTheMusicDatabaseOnly) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    // The rows must be there before the dialog is made. With the master playlist at 0, category 2
    // is "Night" at combo index 2.
    RunSQLite(fData.File("music.db"),
              "INSERT INTO playlist_categories (idx, name) VALUES (1, 'Day'), (2, 'Night')");
    TRef<TDBGeneratePlaylistsAction> action = NewAction();
    action->SetDatabaseID(db->GetUniqueID());
    action->SetCategory(2);
    action->SetHours(12);
    action->SetIncludeCurrent(true);
    std::unique_ptr<TDBGeneratePlaylistsActionConfigForm> dialog = Dialog(action);
    ASSERT_TRUE(dialog);
    std::vector<std::string> pages;
    for (int i = 0; i < dialog->Pages()->count(); ++i)
        pages.push_back(dialog->Pages()->tabText(i).toStdString());
    EXPECT_EQ(pages, (std::vector<std::string>{"Database", "General", "Options"}));
    // The instance lists two databases, so a count of one proves that the foreign one was left
    // out.
    ASSERT_EQ(dialog->DatabaseCombo()->count(), 1);
    EXPECT_EQ(dialog->DatabaseCombo()->itemText(0).toStdString(), db->GetCaption());
    EXPECT_EQ(dialog->DatabaseCombo()->currentIndex(), 0);
    EXPECT_FALSE(dialog->CategoryGroup()->isHidden());
    EXPECT_EQ(dialog->CategoryCombo()->currentText(), "Night");
    EXPECT_EQ(dialog->HoursEdit()->value(), 12);
    EXPECT_EQ(dialog->HoursEdit()->maximum(), 3600);
    EXPECT_TRUE(dialog->IncludeCurrentCheck()->isChecked());
    EXPECT_FALSE(dialog->OverwriteCheck()->isChecked());
    dialog->show();
    RunGuiUntilIdle();
    SaveScreenshot(*dialog, "db_generate_playlists_action_database");
    dialog->Pages()->setCurrentIndex(1);
    RunGuiUntilIdle();
    SaveScreenshot(*dialog, "db_generate_playlists_action_general");
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});

    dialog->CategoryCombo()->setCurrentIndex(1);
    // 3600 is the maximum of the spin box, so it is the largest value that comes through
    // unchanged.
    dialog->HoursEdit()->setValue(3600);
    dialog->IncludeCurrentCheck()->setChecked(false);
    dialog->OverwriteCheck()->setChecked(true);
    dialog->Apply();
    EXPECT_EQ(action->GetDatabaseID(), db->GetUniqueID());
    EXPECT_EQ(action->GetCategory(), 1);
    EXPECT_EQ(action->GetHours(), 3600);
    EXPECT_FALSE(action->GetIncludeCurrent());
    EXPECT_TRUE(action->GetOverwrite());
}

// What the dialog does with an action naming what the instance lacks: a
// connection that is gone selects the first music database, a category past
// the list is clamped, one category hides the group and gives 0, and an
// hour count typed that is no number keeps the action's.
TEST_F(DBActionDialogsTest, UnknownConnectionsAndCategoriesFallBackToWhatIsOffered) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    TRef<TDBGeneratePlaylistsAction> action = NewAction();
    action->SetDatabaseID("KorvandiDB:gone");
    // The database has no extra categories, so 5 lies past the one entry there is and is brought
    // down to 0.
    action->SetCategory(5);
    action->SetHours(4);
    std::unique_ptr<TDBGeneratePlaylistsActionConfigForm> dialog = Dialog(action);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->DatabaseCombo()->currentIndex(), 0);
    EXPECT_TRUE(dialog->CategoryGroup()->isHidden());
    EXPECT_EQ(dialog->CategoryCombo()->currentIndex(), 0);
    // An emptied spin box has no number to read, so Apply must leave the action's 4 hours alone.
    dialog->HoursEdit()->clear();
    dialog->Apply();
    EXPECT_EQ(action->GetDatabaseID(), db->GetUniqueID());
    EXPECT_EQ(action->GetCategory(), 0);
    EXPECT_EQ(action->GetHours(), 4);

    // Without any music database nothing is chosen and the action keeps its own.
    db->SetActive(false);
    fInstance->GetDatabases()->Remove(TRef<IInterface>(static_cast<IDatabase*>(db.Get())));
    // The first Apply replaced the ID with that of the real database, so the unknown one is set
    // again to see whether it survives.
    action->SetDatabaseID("KorvandiDB:gone");
    std::unique_ptr<TDBGeneratePlaylistsActionConfigForm> none = Dialog(action);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->DatabaseCombo()->count(), 0);
    EXPECT_EQ(none->CategoryCombo()->count(), 0);
    none->Apply();
    EXPECT_EQ(action->GetDatabaseID(), "KorvandiDB:gone");
}

} // namespace
} // namespace korvandi::test
