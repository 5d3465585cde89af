// The template, assignment and week grid windows of the database program on
// a real SQLite music database, offscreen: a template made in the dialogs is
// stored, read by the generator and used by the on-air program's
// generate-playlists action; the slot dialogs, the slot view, the grid's
// import, export and save, and the week grid's deletes.

#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/gui/db_select_playlist_form.h"
#include "dbadmin/gui/db_template_item_config_forms.h"
#include "dbadmin/gui/db_template_tree_view.h"
#include "dbadmin/gui/dbadmin_template_edit_form.h"
#include "dbadmin/gui/dbadmin_template_grid_form.h"
#include "dbadmin/gui/dbadmin_templates_form.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/edit_db_template_form.h"
#include "playlist/items/command_playlist_item.h"
#include "playout/action.h"
#include "support/gui_idle.h"
#include "support/music_database.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"
#include "gui/window_helpers.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Drives real dialogs against a database and checks both ends: what the windows display and what
// the tables hold afterwards. The fixture opens the database, registers it with the instance and
// scripts the message boxes, while OnModal answers dialogs that block the test in their own event
// loop. An answer must therefore be queued before the call that opens its dialog, and a prompt's
// answer pushed before the click that asks. The user level case works on PostgreSQL logins instead
// of the fixture's file. Times are day counts, so 09:00 on kDay is kDay + 9 / 24.0.
constexpr TDateTime kDay = 46368; // Saturday, 2026-12-12

// Acts on the next modal dialog of class T as soon as its loop runs.
template <class T, class TAnswer> void OnModal(TAnswer iAnswer) {
    QTimer::singleShot(0, [iAnswer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this lambda only, not from the test, so iAnswer is skipped
        // when another window or none is on top.
        ASSERT_TRUE(dialog) << "no " << T::staticMetaObject.className();
        iAnswer(*dialog);
    });
}

class TemplateWindowsTest : public ConfiguredMusicDBFixture {
protected:
    // The database joins the instance's list before it is opened. The generate action further down
    // is given just a database ID, so it depends on this registration. The synchronous open lets a
    // test body use the database at once.
    TemplateWindowsTest() {
        ConnectConfigured();
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDatabase.Get())));
        fDatabase->SetActiveSync();
    }
    // This body runs before the base fixture's members are destroyed, so fInstance is still alive
    // here. Deferred deletes normally wait for an event loop, and none runs after the test;
    // sending them by hand frees the windows while what they point to exists.
    ~TemplateWindowsTest() override {
        fInstance->GetDatabases()->Clear();
        // Windows freed later hold the instance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Run and Query take the file's name and not the database object, so a test can change data
    // behind the object's back and check what really reached the file rather than what the object
    // remembers.
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    std::string Query(const std::string& iSQL) { return QuerySQLite(fDatabase->GetFilename(), iSQL); }
    // Stores a dummy item 180 seconds long and returns its database ID as text, the form that a
    // specific slot's Item attribute and its dialog's edit field take. The ID is read after the
    // save, since the save is what puts the item in the database.
    std::string Item(const std::string& iTitle) {
        TRef<IPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        item->SetDuration(180);
        fDatabase->SavePlaylistItemEx(item, {soAddItem}, 0);
        return item->GetDatabaseID();
    }
    // Finds the slot class by its ID among the factory's classes for the template item interface.
    // An unknown ID records a failure but does not stop the test, so a caller that goes on to use
    // the slot has to check for null.
    TRef<IDBTemplateItem> NewSlot(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& slotClass : fInstance->GetFactory()->GetClasses(IDBTemplateItem::IID))
            if (slotClass->GetClassID() == iClassID)
                return Supports<IDBTemplateItem>(slotClass->CreateInstance(fInstance));
        ADD_FAILURE() << "no slot class " << iClassID;
        return nullptr;
    }
    // The template is created by the database but exists in memory only; nothing is stored until
    // SaveTemplate is called with it. A test can thus keep the object and watch a window change
    // its slots.
    TRef<IDBTemplate> FromXML(const std::string& iXML) {
        TRef<IDBTemplate> result = fDatabase->CreateTemplate();
        result->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return result;
    }
    // Problems a user would see, and a picture when one was asked for.
    void Look(QWidget& iWindow, const std::string& iName) {
        // The window must be shown and its pending events run first, because Qt settles the final
        // layout only then. Comparing against an empty list makes a failure print the problems
        // themselves. The window stays open afterwards, so this can be used in the middle of a
        // modal dialog.
        iWindow.show();
        RunGuiUntilIdle();
        SaveScreenshot(iWindow, iName);
        EXPECT_EQ(LayoutProblems(iWindow), std::vector<std::string>()) << iName;
    }

    // Answers are button positions, 0 for the first button and 1 for the second, and are queued
    // before the click that prompts. The prompts shown are collected in Messages for checking
    // afterwards.
    TScriptedPrompts fPrompts;
};

// Three levels are nested here: the click on New blocks in the template dialog, whose answer adds
// a slot, which in turn blocks in the slot's dialog. Each inner answer is armed just before the
// call that opens its dialog.
TEST_F(TemplateWindowsTest, ATemplateMadeInTheDialogsIsStoredAndGeneratesItsHour) {
    const std::string song = Item("Morning Song");
    TDBAdminTemplatesForm list(nullptr, *fDatabase, fInstance);
    EXPECT_EQ(list.TemplateList()->count(), 0);
    EXPECT_FALSE(list.EditButton()->isEnabled());
    EXPECT_TRUE(list.NewButton()->isEnabled());

    OnModal<TDBAdminTemplateEditForm>([&](TDBAdminTemplateEditForm& iDialog) {
        EXPECT_EQ(iDialog.windowTitle(), "Edit Hour Template - New template");
        // A new template opens on the general page, where its name is entered; an existing one
        // opens on its items, as the next test shows.
        EXPECT_EQ(iDialog.Pages()->currentWidget(), iDialog.GeneralPage());
        iDialog.NameEdit()->setText("Morning");
        iDialog.DescriptionEdit()->setPlainText("Weekday mornings");
        // The slot's dialog: the item, and an opener that is no number.
        OnModal<TSpecificDBTemplateItemConfigForm>([&](TSpecificDBTemplateItemConfigForm& iSlotDialog) {
            EXPECT_EQ(iSlotDialog.OpenerEdit()->text(), "");
            EXPECT_FALSE(iSlotDialog.FixTimeEdit()->isEnabled());
            iSlotDialog.ItemEdit()->setText(QString::fromStdString(song));
            // Text that is no number is accepted by the dialog and stored as opener 0, which is
            // checked below on the reloaded template.
            iSlotDialog.OpenerEdit()->setText("abc");
            iSlotDialog.FixedCheck()->setChecked(true);
            iSlotDialog.OkButton()->click();
        });
        // Returns only after the slot's dialog has closed, so the count on the next line already
        // includes the accepted slot.
        iDialog.SlotPage()->AddItem(NewSlot("Specific"));
        EXPECT_EQ(iDialog.SlotPage()->Template()->GetCount(), 1);
        Look(iDialog, "hour_template_dialog");
        iDialog.Pages()->setCurrentWidget(iDialog.ItemsPage());
        Look(iDialog, "hour_template_dialog_items");
        iDialog.OkButton()->click();
    });
    list.NewButton()->click();

    ASSERT_EQ(list.TemplateList()->count(), 1);
    EXPECT_EQ(list.TemplateList()->item(0)->text(), "Morning");
    // The list keeps the template's database id in the item's user data. The checks that follow
    // use it to read the row and a freshly loaded template, not the object the dialog edited.
    const int id = list.TemplateList()->item(0)->data(Qt::UserRole).toInt();
    EXPECT_EQ(Query("SELECT description FROM templates WHERE idx=" + std::to_string(id)), "Weekday mornings");
    TRef<IDBTemplate> stored = fDatabase->LoadTemplate(id);
    ASSERT_EQ(stored->GetCount(), 1);
    TRef<ISpecificDBTemplateItem> slot = Supports<ISpecificDBTemplateItem>(stored->GetItem(0));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->GetItem(), song);
    EXPECT_EQ(slot->GetOpener(), 0);
    EXPECT_TRUE(slot->GetFixed());

    // The generator reads the stored template.
    TRef<IPlaylist> hour = fDatabase->GeneratePlaylist(id, 3600);
    ASSERT_EQ(hour->GetCount(), 1);
    EXPECT_EQ(hour->GetItem(0)->GetTitle(), "Morning Song");
    Look(list, "hour_template_list");
}

// Follows one template through its whole life: it is stored with the old song, changed in the
// dialogs to the fresh one, assigned to an hour and then used by the action. Finding the fresh
// song in the playlist proves that the edit was stored and that the assignment was read.
TEST_F(TemplateWindowsTest, TheGenerateActionUsesATemplateEditedAndAssignedInTheWindows) {
    const std::string old = Item("Old Song");
    const std::string fresh = Item("Fresh Song");
    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate><DBTemplateItem Class="Specific" Item=")" + old +
                                     R"("/></DBTemplate>)");
    hour->SetName("Saturday");
    // The returned id is what the assignment row has to contain after the grid is saved.
    const int id = fDatabase->SaveTemplate(0, hour);

    // Edit the template's slot in place: its dialog from the slot view.
    TDBAdminTemplatesForm list(nullptr, *fDatabase, fInstance);
    // Edit works on the current row, so one has to be selected before the click.
    list.TemplateList()->setCurrentRow(0);
    OnModal<TDBAdminTemplateEditForm>([&](TDBAdminTemplateEditForm& iDialog) {
        EXPECT_EQ(iDialog.Pages()->currentWidget(), iDialog.ItemsPage());
        TDBTemplateTreeView* view = iDialog.SlotPage()->TemplateView();
        // The configure action opens the dialog of the view's current slot, so the index is set
        // before the action is triggered.
        view->setCurrentIndex(view->Model().index(0, tcType));
        OnModal<TSpecificDBTemplateItemConfigForm>([&](TSpecificDBTemplateItemConfigForm& iSlotDialog) {
            iSlotDialog.ItemEdit()->setText(QString::fromStdString(fresh));
            iSlotDialog.OkButton()->click();
        });
        iDialog.SlotPage()->ConfigureAction()->trigger();
        iDialog.NameEdit()->setText("Saturday hits");
        iDialog.OkButton()->click();
    });
    list.EditButton()->click();
    EXPECT_EQ(list.TemplateList()->item(0)->text(), "Saturday hits");

    // Assign it to Saturday 11:00 in the assignment grid.
    TDBAdminTemplateGridForm grid(nullptr, *fDatabase, fInstance);
    // Rows are hours and columns are weekdays, so row 11, column 6 is Saturday 11:00. The same
    // pair comes back from the table as weekday 6 and hour 11.
    grid.GridView()->setRangeSelected(QTableWidgetSelectionRange(11, 6, 11, 6), true);
    // The first two entries of the change menu are not templates; the templates start at index 2.
    // With a single template stored, that entry is the one edited above.
    grid.ChangeMenu()->actions().at(2)->trigger();
    grid.OkButton()->click();
    EXPECT_EQ(Query("SELECT weekday || '/' || hour || '=' || template FROM template_assignment"),
              "6/11=" + std::to_string(id));

    // The on-air program's action generates the coming hour from it.
    TRef<IAction> action;
    for (const TRef<IFactoryClass>& actionClass : fInstance->GetFactory()->GetClasses(IAction::IID))
        if (actionClass->GetClassID() == "DatabaseGeneratePlaylists")
            action = Supports<IAction>(actionClass->CreateInstance(fInstance));
    ASSERT_TRUE(action);
    // The action gets its database as an ID in its XML and asks for one hour. The ID can be
    // resolved because the fixture put the database into the instance's list.
    action->LoadFromXML(LoadXMLFromString(R"(<Action Class="DatabaseGeneratePlaylists"><DatabaseID>)" +
                                          fDatabase->GetUniqueID() + "</DatabaseID><Hours>1</Hours></Action>")
                            ->GetDocumentElement());
    // The clock is set to 10:20, since 620 minutes / 1440 is the fraction of the day passed. The
    // next full hour is then 11:00 on Saturday, the one cell that has a template. A time outside
    // 10:00 to 11:00 would ask for an hour without an assignment.
    fClock.SetNow(kDay + (10 * 60 + 20) / 1440.0);
    action->Execute(-1, 0);
    // Pending work has to finish before the table is read.
    RunUntilIdle();
    // Characters 12 to 16 of the stored slot time are its hours and minutes, counted from 1 as
    // SQLite does.
    EXPECT_EQ(Query("SELECT substr(p.slot, 12, 5) || ' ' || i.title FROM playlist p JOIN items i ON i.idx=p.item"),
              "11:00 Fresh Song");
}

// Uses one slot of each interesting kind: a fixed one in a known folder, an optional one in folder
// 99, which does not exist, and a specific one with a soft fix time. Their rows keep this order,
// so row 1 is the slot with the missing folder throughout.
TEST_F(TemplateWindowsTest, TheSlotViewShowsTheSlotsAndChangesThemInPlace) {
    Run("INSERT INTO folders (idx, parent, name) VALUES (4, NULL, 'Pop'), (5, NULL, 'Rock')");
    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate>
        <DBTemplateItem Class="Random" Folder="4" Type="Music" Fixed="1"/>
        <DBTemplateItem Class="Random" Folder="99" Optional="1"/>
        <DBTemplateItem Class="Specific" Item="12" Timing="Soft" FixTime="00:30:00"/>
      </DBTemplate>)");
    TEditDBTemplateForm page(nullptr, *fDatabase, fInstance);
    // The page works on this very object, not on a copy: the edits made in the view below are read
    // back from hour.
    page.SetTemplate(hour);
    page.resize(760, 300);
    TDBTemplateTreeView& view = *page.TemplateView();
    TListTreeModel& model = view.Model();
    const auto text = [&](int iRow, int iColumn) { return model.index(iRow, iColumn).data().toString().toStdString(); };
    EXPECT_EQ(text(0, tcPosition), "1");
    EXPECT_EQ(text(0, tcFolder), "Pop");
    EXPECT_EQ(text(0, tcFilter), "Type=Music");
    EXPECT_EQ(text(0, tcFixed), "fixed");
    // A folder number without a row in the table is shown as a question mark, not as an empty cell
    // or as the number. For a specific slot the same column shows the item's ID, here 12.
    EXPECT_EQ(text(1, tcFolder), "?");
    EXPECT_EQ(text(1, tcOptional), "optional");
    EXPECT_EQ(text(2, tcFolder), "12");
    EXPECT_EQ(text(2, tcType), "Specific item");
    EXPECT_FALSE(text(2, tcTime).empty());
    // Row 0 is the only fixed slot and row 2 the only one with a timing. Being optional gives row
    // 1 no colour; an invalid QColor means that the view has none to paint.
    EXPECT_EQ(view.RowColor(model.Root()->Children[0].get()), QColor(245, 169, 169));
    EXPECT_FALSE(view.RowColor(model.Root()->Children[1].get()).isValid());
    EXPECT_EQ(view.RowColor(model.Root()->Children[2].get()), QColor(208, 245, 169));
    EXPECT_TRUE(page.LoadAction()->isEnabled());
    EXPECT_TRUE(page.SaveAction()->isEnabled());
    Look(page, "hour_template_slots");

    // The focused slot's flags toggle; the random slot's folder is chosen in place.
    view.setCurrentIndex(model.index(1, tcFixed));
    view.ToggleFlag(tcFixed);
    EXPECT_TRUE(hour->GetItem(1)->GetFixed());
    EXPECT_TRUE(view.CanEditNode(model.Root()->Children[1].get(), tcFolder));
    // The folder column can be edited for a random slot, but not for a specific one, where it
    // holds the item's ID.
    EXPECT_FALSE(view.CanEditNode(model.Root()->Children[2].get(), tcFolder));
    view.setCurrentIndex(model.index(1, tcFolder));
    // The in-place editor opens from the event loop after the focus has moved, so it cannot be
    // found before the pending events have run.
    RunGuiUntilIdle();
    auto* editor = view.findChild<QComboBox*>("cbEditLink");
    ASSERT_TRUE(editor);
    // Folder 99 matches no entry, so the combo starts without a selection instead of proposing
    // some other folder.
    EXPECT_EQ(editor->currentIndex(), -1);
    // The entry is looked up by its data, the folder number as text, so the test does not depend
    // on the order of the folders. FinishEdit then writes the choice into the slot.
    editor->setCurrentIndex(editor->findData("5"));
    view.FinishEdit();
    EXPECT_EQ(Supports<IRandomDBTemplateItem>(hour->GetItem(1))->GetFolder(), 5);
    EXPECT_EQ(text(1, tcFolder), "Rock");
}

// The template filters on Mood, which an item in the database has, and on Language, which no item
// has. The dialog must show both and must not drop Language when it is applied.
TEST_F(TemplateWindowsTest, TheRandomSlotDialogKeepsFiltersOfUnknownAttributes) {
    Run("INSERT INTO items (idx) VALUES (1)");
    Run("INSERT INTO item_attributes (item, name, value) VALUES (1, 'Mood', 'sad'), (1, 'Mood', 'happy')");
    Run("INSERT INTO folders (idx, parent, name) VALUES (4, NULL, 'Pop')");
    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate><DBTemplateItem Class="Random" Folder="4"
        Timing="Hard" FixTime="00:15:00" Opener="7">
        <Attributes><Item><Name>Mood</Name><Value>happy</Value></Item>
                    <Item><Name>Language</Name><Value>de</Value></Item></Attributes>
      </DBTemplateItem></DBTemplate>)");
    TRef<IDBTemplateItem> slot = hour->GetItem(0);
    // The context is handed to the form by address. It is declared before the form, so it is
    // destroyed after it.
    TDBTemplateItemEditContext context;
    context.Database = fDatabase.Get();
    context.Folders = fDatabase->GetFolders(true);
    context.Categories = fDatabase->GetPlaylistCategories();
    // The column from which the dialog is opened decides its first page; the filter column leads
    // to the filters.
    context.Column = kTemplateFilterColumn;
    TRef<IConfigFormAdapter> dialogClass = FindConfigForm(fInstance, slot);
    ASSERT_TRUE(dialogClass);
    EXPECT_EQ(dialogClass->GetClassID(), "TRandomDBTemplateItemConfigForm");
    TFormPtr<TBaseConfigForm> form(dialogClass->CreateEmbedded(nullptr, fInstance, slot, &context));
    form->SetEmbedded(false);
    // The cast to a reference throws if the form has another class, which fails the test here
    // instead of at a later null access.
    auto& dialog = dynamic_cast<TRandomDBTemplateItemConfigForm&>(*form);
    // Opened from the filter column: the filters first.
    EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.FiltersPage());
    EXPECT_EQ(dialog.OpenerEdit()->text(), "7");
    EXPECT_EQ(dialog.FolderCombo()->currentData().toString(), "4");
    QTableWidget& grid = *dialog.AttributeGrid();
    ASSERT_EQ(grid.rowCount(), 2);
    // The XML lists Mood first, but the grid shows the attributes by name: Language in row 0, Mood
    // in row 1. The edits below rely on this order.
    EXPECT_EQ(grid.item(0, 0)->text(), "Language");
    EXPECT_EQ(grid.item(0, 1)->text(), "de");
    EXPECT_EQ(grid.item(1, 0)->text(), "Mood");
    EXPECT_EQ(grid.item(1, 1)->text(), "happy");
    Look(dialog, "random_slot_dialog_filters");
    dialog.Pages()->setCurrentIndex(0);
    Look(dialog, "random_slot_dialog_general");

    // Normal timing disables the picker but keeps its time; a cleared filter goes.
    dialog.TimingCombo()->setCurrentIndex(timNormal);
    EXPECT_FALSE(dialog.FixTimeEdit()->isEnabled());
    grid.item(1, 1)->setText("");
    // An emptied opener is stored as 0, just like one that is no number.
    dialog.OpenerEdit()->setText("");
    dialog.Apply();
    EXPECT_EQ(slot->GetTiming(), timNormal);
    EXPECT_EQ(DBTemplateFixTimeToStr(slot->GetFixTime()), "00:15:00");
    EXPECT_EQ(slot->GetOpener(), 0);
    EXPECT_EQ(Supports<IRandomDBTemplateItem>(slot)->GetAttributes()->GetCommaText(), "Language=de");
}

// Covers the three slot kinds that take a category, two of which share a dialog. Category numbers
// here are positions in the category list, which is why a number can point beyond its end.
TEST_F(TemplateWindowsTest, TheCategorySlotDialogsChooseTheCategoryAndTheContainersProperties) {
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', '', 300), "
        "(2, 'Ads', '', 120)");
    TDBTemplateItemEditContext context;
    context.Database = fDatabase.Get();
    context.Folders = fDatabase->GetFolders(true);
    context.Categories = fDatabase->GetPlaylistCategories();
    // Two rows give three entries: the list has an entry 0 that does not come from the table. News
    // is therefore 1 and Ads is 2.
    ASSERT_EQ(context.Categories->GetCount(), 3);
    // Each category slot kind opens its dialog.
    for (const auto& [kind, dialog] : std::vector<std::pair<std::string, std::string>>{
             {"NextFromCategory", "TBaseCategoryDBTemplateItemConfigForm"},
             {"AllFromCategory", "TBaseCategoryDBTemplateItemConfigForm"},
             {"CategoryContainer", "TCategoryContainerDBTemplateItemConfigForm"}}) {
        TRef<IDBTemplateItem> slot = NewSlot(kind);
        ASSERT_TRUE(slot) << kind;
        TRef<IConfigFormAdapter> dialogClass = FindConfigForm(fInstance, slot);
        ASSERT_TRUE(dialogClass) << kind;
        EXPECT_EQ(dialogClass->GetClassID(), dialog) << kind;
    }

    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate>
        <DBTemplateItem Class="CategoryContainer" Category="9" Title="News block" Artist="Desk" Type="News" Opener="3"/>
        <DBTemplateItem Class="AllFromCategory" Category="1" Optional="1"/>
      </DBTemplate>)");
    {
        // A number beyond the list selects the last category; saving stores it.
        TRef<IDBTemplateItem> slot = hour->GetItem(0);
        TFormPtr<TBaseConfigForm> form(FindConfigForm(fInstance, slot)->CreateEmbedded(nullptr, fInstance, slot, &context));
        form->SetEmbedded(false);
        auto& dialog = dynamic_cast<TCategoryContainerDBTemplateItemConfigForm&>(*form);
        EXPECT_EQ(dialog.Pages()->count(), 1);
        EXPECT_EQ(dialog.CategoryCombo()->count(), 3);
        // The slot holds category 9, but the last position is 2, so Ads is selected. Applying the
        // dialog without a change replaces the 9 by 2.
        EXPECT_EQ(dialog.CategoryCombo()->currentText(), "Ads");
        EXPECT_EQ(dialog.TitleEdit()->text(), "News block");
        EXPECT_EQ(dialog.ArtistEdit()->text(), "Desk");
        EXPECT_EQ(dialog.TypeCombo()->count(), 29);
        // Type positions equal the item type constants, so both this check and the selection of
        // the unknown type below use a constant as the index.
        EXPECT_EQ(dialog.TypeCombo()->currentIndex(), pitNews);
        EXPECT_EQ(dialog.OpenerEdit()->text(), "3");
        Look(dialog, "category_container_slot_dialog");
        dialog.Apply();
        EXPECT_EQ(Supports<ICategoryDBTemplateItem>(slot)->GetCategory(), 2);
        // The edited properties go into the slot; "(unknown)" leaves the type to the items.
        dialog.TitleEdit()->setText("Ad break");
        dialog.ArtistEdit()->setText("");
        dialog.TypeCombo()->setCurrentIndex(pitUnknown);
        dialog.CategoryCombo()->setCurrentIndex(1);
        dialog.OpenerEdit()->setText("x");
        dialog.Apply();
        TRef<ICategoryContainerDBTemplateItem> container = Supports<ICategoryContainerDBTemplateItem>(slot);
        EXPECT_EQ(container->GetCategory(), 1);
        EXPECT_EQ(container->GetTitle(), "Ad break");
        EXPECT_EQ(container->GetArtist(), "");
        EXPECT_EQ(container->GetItemType(), pitUnknown);
        EXPECT_EQ(slot->GetOpener(), 0);
    }
    {
        TRef<IDBTemplateItem> slot = hour->GetItem(1);
        TFormPtr<TBaseConfigForm> form(FindConfigForm(fInstance, slot)->CreateEmbedded(nullptr, fInstance, slot, &context));
        form->SetEmbedded(false);
        auto& dialog = dynamic_cast<TBaseCategoryDBTemplateItemConfigForm&>(*form);
        EXPECT_EQ(dialog.CategoryCombo()->currentText(), "News");
        EXPECT_TRUE(dialog.OptionalCheck()->isChecked());
        Look(dialog, "category_slot_dialog");
        dialog.CategoryCombo()->setCurrentIndex(0);
        dialog.Apply();
        EXPECT_EQ(Supports<ICategoryDBTemplateItem>(slot)->GetCategory(), 0);
    }
    // The stored form keeps what the dialogs wrote.
    TRef<IDBTemplate> copy = FromXML(hour->GetXMLUTF8(ofNone, false));
    EXPECT_EQ(Supports<ICategoryContainerDBTemplateItem>(copy->GetItem(0))->GetTitle(), "Ad break");
    EXPECT_EQ(Supports<ICategoryDBTemplateItem>(copy->GetItem(0))->GetCategory(), 1);
    EXPECT_EQ(Supports<ICategoryDBTemplateItem>(copy->GetItem(1))->GetCategory(), 0);
}

// For category slots the folder column shows the category. A number beyond the list is shown as a
// question mark, yet the editor opened on it starts at the last category, the same choice that the
// slot's dialog makes.
TEST_F(TemplateWindowsTest, TheSlotViewChoosesTheCategoryOfACategorySlotInPlace) {
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', '', 300), "
        "(2, 'Ads', '', 120)");
    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate>
        <DBTemplateItem Class="NextFromCategory" Category="1"/>
        <DBTemplateItem Class="CategoryContainer" Category="7"/>
      </DBTemplate>)");
    TEditDBTemplateForm page(nullptr, *fDatabase, fInstance);
    page.SetTemplate(hour);
    page.resize(760, 300);
    TDBTemplateTreeView& view = *page.TemplateView();
    TListTreeModel& model = view.Model();
    const auto text = [&](int iRow) { return model.index(iRow, tcFolder).data().toString().toStdString(); };
    EXPECT_EQ(text(0), "News");
    EXPECT_EQ(text(1), "?");
    EXPECT_TRUE(view.CanEditNode(model.Root()->Children[1].get(), tcFolder));
    Look(page, "hour_template_category_slots");

    view.setCurrentIndex(model.index(1, tcFolder));
    RunGuiUntilIdle();
    auto* editor = view.findChild<QComboBox*>("cbEditLink");
    ASSERT_TRUE(editor);
    // Entry 0 and the two rows of the table; position 1 is News.
    ASSERT_EQ(editor->count(), 3);
    EXPECT_EQ(editor->currentText(), "Ads");
    editor->setCurrentIndex(1);
    view.FinishEdit();
    EXPECT_EQ(Supports<ICategoryDBTemplateItem>(hour->GetItem(1))->GetCategory(), 1);
    EXPECT_EQ(text(1), "News");
}

// Takes the grid through export, import into another category, a refused save and a repeated one.
// The only row at the start is template 3 on weekday 1 at 6:00 in category 0, and it has to
// survive all of this.
TEST_F(TemplateWindowsTest, TheAssignmentGridImportsExportsAndStaysOpenWhenSavingFails) {
    Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
    Run("INSERT INTO templates (idx, name, xmldata) VALUES (3, 'Beta', ''), (7, 'Alpha', '')");
    Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, 0, 1, 6, 3)");
    TDBAdminTemplateGridForm grid(nullptr, *fDatabase, fInstance);
    // One tab for category 0, which has no row of its own, and one for Ads.
    EXPECT_EQ(grid.CategoryTabs()->count(), 2);
    EXPECT_EQ(grid.GridView()->item(6, 1)->text(), "Beta");
    EXPECT_EQ(grid.GridView()->item(6, 1)->foreground().color(), QColor(0, 128, 0));
    ASSERT_EQ(grid.ChangeMenu()->actions().size(), 4);
    // Templates are listed by name, not by id: Alpha with id 7 comes before Beta with id 3.
    EXPECT_EQ(grid.ChangeMenu()->actions().at(2)->text(), "Alpha");
    Look(grid, "template_assignment_grid");

    const std::string file = fData.File("week.xml");
    fPrompts.SaveAnswers.push_back(file);
    grid.ExportButton()->click();
    // The exported file names no category. That is what lets a file be imported into whichever tab
    // is shown.
    EXPECT_EQ(LoadXMLFromFile(file)->GetDocumentElement()->GetXML(ofNone),
              R"(<TemplateAssignments><TemplateAssignment Day="1" Hour="6">3</TemplateAssignment></TemplateAssignments>)");

    // Into the other category, with a reference to a template that is gone.
    grid.CategoryTabs()->setCurrentIndex(1);
    std::ofstream(fData.File("import.xml"))
        << R"(<TemplateAssignments><TemplateAssignment Day="2" Hour="3">7</TemplateAssignment>
              <TemplateAssignment Day="2" Hour="4">8</TemplateAssignment></TemplateAssignments>)";
    fPrompts.OpenAnswers.push_back({fData.File("import.xml")});
    fPrompts.MessageAnswers.push_back(0);
    grid.ImportButton()->click();
    // Template 7 exists and 8 does not. The unknown reference causes a single message, and the
    // valid assignment is still taken over.
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages.back().Text,
              "The import file contained one or more references to templates that don't exist anymore.");
    EXPECT_EQ(grid.GridView()->item(3, 2)->text(), "Alpha");
    // The cell for weekday 1 at 6:00 is empty because this tab shows category 1; Beta belongs to
    // the other tab and reappears in the final query.
    EXPECT_EQ(grid.GridView()->item(6, 1)->text(), "");

    // The trigger refuses just the rows of category 1, so the save fails in the middle of its data
    // and not at the start. The text passed to RAISE must reach the user in the message.
    Run("CREATE TRIGGER refuse BEFORE INSERT ON template_assignment WHEN NEW.category = 1 "
        "BEGIN SELECT RAISE(ABORT, 'category 1 refused'); END");
    // The dialog is shown without a modal loop. Without this it would be invisible anyway, and the
    // check that it stays open would mean nothing.
    grid.show();
    fPrompts.MessageAnswers.push_back(0);
    grid.OkButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 2u);
    EXPECT_NE(fPrompts.Messages.back().Text.find("category 1 refused"), std::string::npos);
    EXPECT_TRUE(grid.isVisible());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM template_assignment"), "1");
    Run("DROP TRIGGER refuse");
    // With the trigger gone, a second click saves the same edits, which shows that the failed
    // attempt lost none of them.
    grid.OkButton()->click();
    EXPECT_EQ(grid.result(), QDialog::Accepted);
    // Each entry reads category/weekday/hour=template, so 1/2/3=7 is the imported Alpha. The
    // import's reference to template 8 was not stored.
    EXPECT_EQ(Query("SELECT group_concat(category || '/' || weekday || '/' || hour || '=' || template, ' ') FROM "
                    "(SELECT * FROM template_assignment ORDER BY category)"),
              "0/1/6=3 1/2/3=7");
}

// Stores five playlist rows: two items in each of two Saturday hours and one on Friday. Refusing a
// deletion leaves 5, deleting Saturday leaves 1 and deleting the week leaves 0.
TEST_F(TemplateWindowsTest, TheWeekGridShowsTheWeekDeletesAndAnswersTheSelectedSlot) {
    Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
    for (int hour : {9, 10})
        StoreHour(*fDatabase, fInstance, kDay + hour / 24.0, 0, {"A", "B"});
    StoreHour(*fDatabase, fInstance, kDay - 1 + 9 / 24.0, 0, {"C"});
    TDBSelectPlaylistForm form(nullptr, kDay + 9 / 24.0, 0, *fDatabase, fInstance);
    EXPECT_EQ(form.WeekLabel()->text(), "Week 50/2026");
    EXPECT_EQ(form.GridView()->currentRow(), 9);
    EXPECT_EQ(form.GridView()->currentColumn(), 6);
    EXPECT_FALSE(form.GridView()->item(9, 6)->text().isEmpty());
    // An hour with a playlist has a green background and an hour without one, such as 8:00, a red
    // one.
    EXPECT_EQ(form.GridView()->item(9, 6)->background().color(), QColor(208, 245, 169));
    EXPECT_EQ(form.GridView()->item(8, 6)->background().color(), QColor(245, 169, 169));
    EXPECT_TRUE(form.DeleteWeekAction()->isVisible());
    Look(form, "select_playlist_week");

    fPrompts.MessageAnswers.push_back(1); // No
    form.DeletePlaylistAction()->trigger();
    // The date is built with the same formatter that the message is expected to use, so the text
    // does not depend on the machine's date format.
    EXPECT_EQ(fPrompts.Messages.back().Text,
              "Delete playlist for " + FormatDateTime("dddd ddddd", kDay) + " 09:00?");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist"), "5");
    fPrompts.MessageAnswers.push_back(0); // Yes
    form.DeleteDayAction()->trigger();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist"), "1");
    EXPECT_TRUE(form.GridView()->item(10, 6)->text().isEmpty());

    // Another week shown: OK still answers the slot selected before.
    form.NextButton()->click();
    EXPECT_EQ(form.WeekLabel()->text(), "Week 51/2026");
    // Deleting a week applies to the one on display, so the view goes back to the week with
    // Friday's remaining row first.
    form.PreviousButton()->click();
    fPrompts.MessageAnswers.push_back(0);
    form.DeleteWeekAction()->trigger();
    EXPECT_EQ(fPrompts.Messages.back().Text, "Delete all playlists for the current week?");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist"), "0");
    OnModal<TDBSelectPlaylistForm>([](TDBSelectPlaylistForm& iDialog) {
        iDialog.NextButton()->click();
        iDialog.OkButton()->click();
    });
    // Starts at 12:00 with category 5, although the last category is 1. The dialog falls back to
    // 1, and paging to the next week leaves the selected slot at 12:00 on kDay.
    const std::optional<TSelectedPlaylistSlot> chosen = ExecuteSelectPlaylistDialog(nullptr, *fDatabase, kDay + 0.5, 5);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->slot, kDay + 0.5);
    EXPECT_EQ(chosen->category, 1);
}

} // namespace

namespace {

// No OnModal is armed here, so each call has to return by itself once its message is answered; a
// window that opened in spite of the error would block the test. The select dialog reports the
// failure as an empty result.
TEST_F(TemplateWindowsTest, AWindowWhoseDataCannotBeReadShowsTheDatabasesMessage) {
    Run("DROP TABLE template_assignment");
    Run("DROP TABLE templates");
    Run("DROP TABLE playlist");
    fPrompts.MessageAnswers = {0, 0, 0};
    ExecuteHourTemplatesDialog(nullptr, *fDatabase);
    ExecuteTemplateAssignmentDialog(nullptr, *fDatabase);
    EXPECT_FALSE(ExecuteSelectPlaylistDialog(nullptr, *fDatabase, kDay, 0));
    ASSERT_EQ(fPrompts.Messages.size(), 3u);
    for (const TMessagePrompt& message : fPrompts.Messages) {
        EXPECT_EQ(message.Type, TPromptType::Error);
        // This is SQLite's own wording, so the cause of the error reaches the user.
        EXPECT_NE(message.Text.find("no such table"), std::string::npos) << message.Text;
    }
}

} // namespace

namespace {

// Below the manager level the windows show but do not change: a DJ edits no
// template and no assignment, and only from the DJ level on are stored
// playlists deleted. The levels are the server's roles of the login.
TEST_F(TemplateWindowsTest, LowerUserLevelsSeeTheWindowsWithoutChangingThem) {
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    ASSERT_TRUE(cluster.Running());
    const std::string name = CreatePostgresMusicDatabase(cluster);
    TRef<ISQLConnection> admin = cluster.Connect(name);
    TRef<ISQLStatement> sql = admin->CreateStatement();
    sql->Execute("INSERT INTO templates (idx, name, xmldata) VALUES (3, 'Beta', '')");
    // Both logins may read all tables, so a disabled button comes from the user level and not from
    // data that could not be read.
    sql->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO PUBLIC");
    for (const char* login : {"dj", "studio"}) {
        // Roles belong to the whole server and outlast this test's database. A role that already
        // exists is therefore accepted instead of failing the test.
        sql->Execute(std::string("DO $$BEGIN CREATE ROLE korvandi_") + login +
                     "; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
        sql->Execute(std::string("DO $$BEGIN CREATE ROLE templates_") + login +
                     " LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
        // The login's user level follows from this membership: templates_dj gets the DJ level
        // through korvandi_dj.
        sql->Execute(std::string("GRANT korvandi_") + login + " TO templates_" + login);
    }

    TRef<TKorvandiDBProPG> dj = NewPostgresDatabase(name, "templates_dj");
    dj->SetActiveSync();
    ASSERT_EQ(dj->GetUserLevel(), ulDJ);
    {
        TDBAdminTemplatesForm list(nullptr, *dj, fInstance);
        list.TemplateList()->setCurrentRow(0);
        // A DJ may open a template to look at it; the dialog's OK button is what stays disabled.
        EXPECT_TRUE(list.EditButton()->isEnabled());
        EXPECT_FALSE(list.NewButton()->isEnabled());
        EXPECT_FALSE(list.DeleteButton()->isEnabled());
        TDBAdminTemplateEditForm dialog(nullptr, dj->LoadTemplate(3), *dj, fInstance);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        EXPECT_FALSE(dialog.NameEdit()->isEnabled());
        EXPECT_FALSE(dialog.SlotPage()->AddAction()->isEnabled());
        EXPECT_FALSE(dialog.SlotPage()->LoadAction()->isEnabled());
        // What only reads remains available: the slot page's Save and the grid's Export are
        // enabled, while Load, which would change the template, is not.
        EXPECT_TRUE(dialog.SlotPage()->SaveAction()->isEnabled());

        TDBAdminTemplateGridForm grid(nullptr, *dj, fInstance);
        EXPECT_FALSE(grid.OkButton()->isEnabled());
        EXPECT_FALSE(grid.ClearAction()->isEnabled());
        EXPECT_FALSE(grid.ChangeMenu()->actions().at(2)->isEnabled());
        EXPECT_TRUE(grid.ExportButton()->isEnabled());

        TDBSelectPlaylistForm week(nullptr, kDay, 0, *dj, fInstance);
        EXPECT_TRUE(week.DeleteWeekAction()->isVisible());
    }
    TRef<TKorvandiDBProPG> studio = NewPostgresDatabase(name, "templates_studio");
    studio->SetActiveSync();
    ASSERT_EQ(studio->GetUserLevel(), ulStudio);
    {
        TDBSelectPlaylistForm week(nullptr, kDay, 0, *studio, fInstance);
        EXPECT_FALSE(week.DeletePlaylistAction()->isVisible());
        EXPECT_FALSE(week.DeleteDayAction()->isVisible());
        EXPECT_FALSE(week.DeleteWeekAction()->isVisible());
    }
    // The windows were destroyed at the end of their blocks, so nothing uses the connections any
    // more when they are closed.
    dj->SetActive(false);
    studio->SetActive(false);
    RunUntilIdle();
}

} // namespace
