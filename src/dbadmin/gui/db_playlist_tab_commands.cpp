// The playlist tab's commands that fill and empty the hour playlists from
// elsewhere: inserting new items, generating from templates and the mini
// scheduler, importing and exporting playlists, and the mix editor.

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/module.h"
#include "database/db_playlist_generator.h"
#include "database/exchange/db_exchange.h"
#include "dbadmin/gui/db_playlist_tab.h"
#include "dbadmin/playlist_contents_import.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/item_dialogs.h"
#include "gui/mix_editor_window.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kNoTemplatesAvailable = "No templates available";
constexpr const char* kWarningsContinue = "There are warnings - continue anyway?";
// The text goes through translation and then fmt::sprintf with one int, so every translation has
// to keep exactly one %d.
constexpr const char* kPlaylistsSaved = "%d playlists saved.";
// AssignedTemplate binds the four placeholders by position (station, category, weekday, hour), so
// reordering the conditions means reordering its SetInt calls.
constexpr const char* kAssignedTemplateSQL =
    "SELECT template FROM template_assignment WHERE station=? AND category=? AND weekday=? AND hour=?";
// RebuildGenerateMenu reads idx as column 1 and name as column 2; the sort order here is the order
// of the menu entries.
constexpr const char* kTemplatesSQL = "SELECT idx, name FROM templates ORDER BY name";

// A toolbar entry with a drop-down: one that only opens its menu, or one
// whose face runs the action and whose arrow opens the menu.
QAction* AddMenuCommand(QToolBar& ioToolbar, const char* iCaption, const char* iName, QMenu* iMenu,
                        bool iFaceRuns) {
    QAction* action = ioToolbar.addAction(Translated(iCaption));
    action->setObjectName(iName);
    // QAction::setMenu does not take ownership, so the menus passed in are created with the main
    // window as their parent.
    action->setMenu(iMenu);
    // The popup mode belongs to the button the toolbar made for the action, not to the action, so
    // it can only be set once the action has been added.
    if (auto* button = qobject_cast<QToolButton*>(ioToolbar.widgetForAction(action)))
        button->setPopupMode(iFaceRuns ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    return action;
}

} // namespace

void TDBPlaylistTab::BuildCommands(QToolBar& ioToolbar) {
    fMixEditorAction = ioToolbar.addAction(Translated("Mix Editor"));
    fMixEditorAction->setObjectName("actMixEditor");
    // The command stays in the toolbar but is hidden when no module offers the mix editor
    // interface.
    fMixEditorAction->setVisible(FindModuleByInterface(*fInstance, IMixEditorModule::IID, false) != nullptr);
    connect(fMixEditorAction, &QAction::triggered, this, GuardedCall([this] { ShowMixEditor(); }));
    ioToolbar.addSeparator();

    // One entry per insertable item class.
    fInsertMenu = new QMenu(fLinks.Window);
    fInsertMenu->setObjectName("mnuInsert");
    // The entries come from the factory's classes, so a newly registered insertable class shows up
    // here without a change to this code. Each handler captures its class reference by value and
    // thus keeps it beyond the loop.
    for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IAddablePlaylistItem::IID)) {
        QAction* entry = fInsertMenu->addAction(Text(itemClass->GetClassDescription()));
        connect(entry, &QAction::triggered, this, GuardedCall([this, itemClass] { InsertItem(itemClass); }));
    }
    fInsertAction = AddMenuCommand(ioToolbar, "Insert", "actInsert", fInsertMenu, false);

    fGenerateMenu = new QMenu(fLinks.Window);
    fGenerateMenu->setObjectName("mnuGenerate");
    // This entry and the separator after it must stay the first two actions of the menu:
    // RebuildGenerateMenu keeps indexes 0 and 1 and drops whatever follows.
    QAction* scheduler = fGenerateMenu->addAction(Translated("Mini Scheduler"));
    scheduler->setObjectName("actMiniScheduler");
    connect(scheduler, &QAction::triggered, this, GuardedCall([this] { RunMiniScheduler(); }));
    fGenerateMenu->addSeparator();
    // The templates are read anew each time the menu opens, so the list and the highlighted entry
    // match the database and the slot and category shown at that moment.
    connect(fGenerateMenu, &QMenu::aboutToShow, this, GuardedCall([this] { RebuildGenerateMenu(); }));
    fGenerateAction = AddMenuCommand(ioToolbar, "Generate", "actGenerate", fGenerateMenu, true);
    // The face runs the mini scheduler.
    connect(fGenerateAction, &QAction::triggered, this, GuardedCall([this] { RunMiniScheduler(); }));

    fImportMenu = new QMenu(fLinks.Window);
    fImportMenu->setObjectName("mnuImport");
    fImportAction = AddMenuCommand(ioToolbar, "Import", "actImport", fImportMenu, false);
    RebuildImportMenu();

    fExportMenu = new QMenu(fLinks.Window);
    fExportMenu->setObjectName("mnuExport");
    QAction* exportThis = fExportMenu->addAction(Translated("This Playlist..."));
    exportThis->setObjectName("actExportPlaylist");
    // The default entry is the same command the button's face runs, so the menu shows what a plain
    // click does.
    fExportMenu->setDefaultAction(exportThis);
    QAction* exportMany = fExportMenu->addAction(Translated("Multiple Playlists..."));
    exportMany->setObjectName("actExportPlaylists");
    connect(exportThis, &QAction::triggered, this, GuardedCall([this] { ExportPlaylist(); }));
    connect(exportMany, &QAction::triggered, this, GuardedCall([this] { ExportMultiplePlaylists(); }));
    fExportAction = AddMenuCommand(ioToolbar, "Export", "actExport", fExportMenu, true);
    connect(fExportAction, &QAction::triggered, this, GuardedCall([this] { ExportPlaylist(); }));
}

// Builds the whole menu from fCategoryGroups as it is at the time of the call, so it has to run
// again whenever the groups have been read anew. Clearing also deletes the old actions, which the
// menu owns, and their connections with them.
void TDBPlaylistTab::RebuildImportMenu() {
    fImportMenu->clear();
    QAction* single = fImportMenu->addAction(Translated("Single Playlist..."));
    single->setObjectName("actImportPlaylist");
    QAction* multiple = fImportMenu->addAction(Translated("Multiple Playlists..."));
    multiple->setObjectName("actImportPlaylists");
    QAction* contents = fImportMenu->addAction(Translated("Playlist Contents..."));
    contents->setObjectName("actImportContents");
    connect(single, &QAction::triggered, this, GuardedCall([this] { ImportSinglePlaylist(); }));
    connect(multiple, &QAction::triggered, this, GuardedCall([this] { ImportMultiplePlaylists(); }));
    connect(contents, &QAction::triggered, this, GuardedCall([this] {
                // Without a group, the categories are preselected by zero-based index from the
                // first up to the limit: three categories give 0, 1, 2 as long as the limit is not
                // lower.
                std::vector<int> all;
                for (int i = 0; i < std::min(GetCategoryCount(), kMaxContentsCategories); ++i) all.push_back(i);
                ImportPlaylistContents(all);
            }));
    fImportMenu->addSeparator();
    for (const std::string& group : fCategoryGroups) {
        QAction* entry = fImportMenu->addAction(Text(group));
        // The group name is captured by value, since the handler runs long after the loop and
        // fCategoryGroups may have been refilled by then.
        connect(entry, &QAction::triggered, this, GuardedCall([this, group] { ImportCategoryGroup(group); }));
    }
}

// --- insert ---------------------------------------------------------------------------

void TDBPlaylistTab::InsertItem(const TRef<IFactoryClass>& iClass) {
    const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iClass->CreateInstance(fInstance));
    if (!item) return;
    // The item is edited before it joins any list, so cancelling the dialog leaves the playlist
    // untouched and simply drops the new item.
    if (!ExecuteItemProperties(fLinks.Window, fInstance, item)) return;
    int index = -1;
    TRef<IBaseList> list;
    // The view supplies the list along with the index, and the item goes into that list rather
    // than straight into the current category's playlist. The position is taken after the dialog
    // has closed, right before it is used.
    if (!fPlaylistView->GetInsertPosition(index, list) || !list) return;
    list->Insert(index, TRef<IInterface>(item));
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
}

// --- generate ---------------------------------------------------------------------------

int TDBPlaylistTab::AssignedTemplate() {
    const TDateTimeParts parts = DecodeDateTime(fCurrentSlot);
    // DayOfWeek counts from Sunday (1); the assignments from Monday.
    const int weekday = (parts.DayOfWeek + 5) % 7 + 1;
    // Declared before the statement and the rows, the bracket is destroyed after them and so
    // covers the whole read, including the fetch in the return line.
    TReadBracket bracket(*fDB);
    const TRef<ISQLPreparedStatement> query = fDB->GetConnection()->PrepareStatement(kAssignedTemplateSQL);
    query->SetInt(1, static_cast<int32_t>(fDB->GetStation()));
    query->SetInt(2, fCurrentCategory);
    query->SetInt(3, weekday);
    query->SetInt(4, parts.Hour);
    const TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // Only the first row counts. The 0 for no row serves as "none" in RebuildGenerateMenu, where
    // it highlights nothing as long as no template has the id 0.
    return rows->Next() ? rows->GetInt(1) : 0;
}

void TDBPlaylistTab::RebuildGenerateMenu() {
    // actions() returns a copy of the list, so removing entries from the menu does not shift the
    // indexes of the loop. With five entries, 2, 3 and 4 go, while the mini scheduler and the
    // separator stay.
    const QList<QAction*> entries = fGenerateMenu->actions();
    for (int i = 2; i < entries.size(); ++i) {
        fGenerateMenu->removeAction(entries[i]);
        // removeAction only detaches the action. Its deletion is left to the event loop, so
        // nothing still handling the action is left with a dangling pointer.
        entries[i]->deleteLater();
    }
    // The previous default may be one of the entries just removed, and with no template assigned
    // no new default is set below.
    fGenerateMenu->setDefaultAction(nullptr);
    const int assigned = AssignedTemplate();
    std::vector<std::pair<int, std::string>> templates;
    {
        // The inner scope ends the read bracket before the menu entries are built;
        // AssignedTemplate has already closed its own by now.
        TReadBracket bracket(*fDB);
        const TRef<ISQLResultSet> rows = fDB->GetConnection()->CreateStatement()->ExecuteQuery(kTemplatesSQL);
        while (rows->Next())
            templates.emplace_back(rows->GetInt(1), rows->GetString(2));
    }
    // The disabled placeholder sits behind the separator like a template entry, so the next
    // rebuild removes it the same way.
    if (templates.empty()) {
        QAction* none = fGenerateMenu->addAction(Translated(kNoTemplatesAvailable));
        none->setEnabled(false);
        return;
    }
    for (const auto& [id, name] : templates) {
        QAction* entry = fGenerateMenu->addAction(Text(name));
        entry->setData(id);
        if (id == assigned) {
            fGenerateMenu->setDefaultAction(entry);
            QFont bold = entry->font();
            bold.setBold(true);
            entry->setFont(bold);
        }
        // Lambdas could not capture structured bindings before C++20, hence the copy into an
        // ordinary variable.
        const int templateID = id;
        connect(entry, &QAction::triggered, this,
                GuardedCall([this, templateID] { GenerateFromTemplate(templateID); }));
    }
}

// The template is generated into a separate playlist and copied over only once that has succeeded,
// so a failure leaves the category shown as it was. The result lives in the tab's playlist only.
void TDBPlaylistTab::GenerateFromTemplate(int iTemplateID) {
    if (!ConfirmSavePlaylist() || GetCategoryCount() == 0) return;
    // The index is valid only because the count was checked above; with no categories there is no
    // element 0.
    const TRef<TDatabasePlaylist> playlist = fPlaylists[static_cast<size_t>(fCurrentCategory)];
    TRef<IStrings> warnings;
    TRef<IPlaylist> generated;
    try {
        TDBPlaylistGenerator generator(fInstance, fCurrentSlot, fDB);
        generated = generator.GeneratePlaylist(iTemplateID, warnings, fCurrentSlot,
                                               static_cast<double>(fCategories->GetData(fCurrentCategory)));
    } catch (const EMessage& e) {
        // The slot the generator could not fill: the user sees why.
        ShowErrorMessage(e.what());
        return;
    }
    {
        // Contents and base time change within one update bracket, which closes before the
        // warnings dialog opens. The base time comes after Assign, so the slot's time is the one
        // that stands.
        TUpdateBracket bracket(*playlist);
        playlist->Assign(TRef<IBaseList>(generated));
        playlist->SetBaseTime(fCurrentSlot);
    }
    // The generator may leave the warnings reference null, so it is tested before the count.
    // Warnings do not undo the result: the playlist is already filled when they are shown.
    if (warnings && warnings->GetCount() > 0) {
        std::string text;
        for (int i = 0; i < warnings->GetCount(); ++i)
            text += (i > 0 ? "\n" : "") + warnings->GetItem(i);
        ModalPrompts().ShowMessage({text, TPromptType::Warning, {}, 0, 0, {_("OK")}});
    }
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
}

void TDBPlaylistTab::RunMiniScheduler() {
    // The question has to come first, because the forced reload below replaces the playlists in
    // memory without asking.
    if (!ConfirmSavePlaylist()) return;
    try {
        ExecuteMiniScheduler(fLinks.Window, fDB, fInstance, fCurrentCategory);
    } catch (...) {
        // The scheduler may have stored playlists before it failed, so the slot is reloaded on
        // this path too, and the error then goes on to the caller.
        GoToSlot(true, fCurrentSlot);
        throw;
    }
    GoToSlot(true, fCurrentSlot);
}

// --- import ---------------------------------------------------------------------------

void TDBPlaylistTab::ImportSinglePlaylist() {
    if (!ConfirmSavePlaylist() || GetCategoryCount() == 0) return;
    const TRef<TDatabasePlaylist> playlist = fPlaylists[static_cast<size_t>(fCurrentCategory)];
    // The count from before the load helps to tell whether anything arrived, as the dialog loads
    // straight into the category's playlist.
    const int before = playlist->GetCount();
    std::vector<std::string> files;
    const bool loaded = OpenPlaylistWithProgress(fInstance, TRef<IPlaylist>(playlist), _("Import Playlist"), &files,
                                                 TRef<IDatabase>(fDB), true);
    // The base time is set only if files were reported or the count changed. With 12 items before
    // and after and no file names, the playlist keeps its base time; with a file name, 12 items
    // replaced by 12 others still get the slot's time.
    if (loaded && (!files.empty() || playlist->GetCount() != before)) playlist->SetBaseTime(fCurrentSlot);
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
}

void TDBPlaylistTab::ImportMultiplePlaylists() {
    if (!ConfirmSavePlaylist()) return;
    // Unlike the single import, the files are loaded into separate playlists, and the batch dialog
    // receives those; the tab sees the outcome only through the reload afterwards.
    std::vector<TRef<IPlaylist>> playlists;
    if (!OpenPlaylistWithProgressEx(fInstance, playlists, _("Import Playlists"), nullptr, TRef<IDatabase>(fDB),
                                    true))
        return;
    try {
        ExecuteBatchPlaylistImport(fLinks.Window, fDB, fInstance, fCurrentCategory, fCurrentSlot, playlists);
    } catch (...) {
        GoToSlot(true, fCurrentSlot);
        throw;
    }
    GoToSlot(true, fCurrentSlot);
}

void TDBPlaylistTab::ImportCategoryGroup(const std::string& iGroup) {
    // The group is resolved through the database at the time of the click; the resulting numbers
    // are only the initial selection of the preview.
    ImportPlaylistContents(CategoryGroupSelection(*fDB, iGroup));
}

// Runs in stages, each of which can end the import before anything is saved: choosing files,
// loading them, confirming warnings, and the preview. Only SavePlaylistContents at the end stores
// the playlists.
void TDBPlaylistTab::ImportPlaylistContents(const std::vector<int>& iSelection) {
    const std::optional<TPlaylistContentsFiles> chosen = ExecutePlaylistImportSelectFiles(fLinks.Window, fInstance);
    // Files can come back without an importer, and without one there is nothing to read them with.
    if (!chosen || !chosen->importer) return;
    const TRef<IStrings> warnings = TStringsAdapter::CreateEmpty();
    const std::vector<TRef<IPlaylist>> playlists = chosen->importer->LoadPlaylists(
        chosen->files, fDB, warnings, TRef<IProgressIndicator>(fLinks.Progress));
    if (warnings->GetCount() > 0) {
        std::string text;
        for (int i = 0; i < warnings->GetCount(); ++i)
            text += (i > 0 ? "\n" : "") + warnings->GetItem(i);
        const int answer = ModalPrompts().ShowMessage({_(kWarningsContinue) + "\n\n" + text,
                                                       TPromptType::Confirmation,
                                                       _("Confirmation"),
                                                       1,
                                                       1,
                                                       {_("Yes"), _("No")}});
        // The answer is the index of the button, so only 0, "Yes", goes on.
        if (answer != 0) return;
    }
    // From here on the selection returned by the preview counts, not iSelection, which merely
    // fills the dialog at the start.
    std::optional<std::vector<int>> selected = ExecutePlaylistImportPreview(fLinks.Window, fDB, fInstance, playlists, iSelection);
    if (!selected) return;
    int saved = 0;
    IProgressIndicator& progress = *fLinks.Progress;
    progress.StartProgress();
    progress.SetMax(static_cast<int>(playlists.size()));
    try {
        saved = SavePlaylistContents(*fDB, playlists, *selected, &progress);
    } catch (...) {
        // The progress display is stopped on both paths, as an exception would otherwise leave it
        // running in the main window.
        progress.StopProgress();
        throw;
    }
    progress.StopProgress();
    // The number shown is what SavePlaylistContents returned, not the number of playlists loaded.
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kPlaylistsSaved), saved), TPromptType::Information, {}, 0, 0, {_("OK")}});
}

// --- export ---------------------------------------------------------------------------

void TDBPlaylistTab::ExportPlaylist() {
    if (GetCategoryCount() == 0) return;
    // The suggested name is built from the slot with invariant settings, so it does not depend on
    // the user's locale. Year first and two-digit fields make the names sort by time; an hour of 7
    // ends in "-07".
    std::string fileName = FormatDateTime("yyyy-mm-dd-hh", fCurrentSlot, InvariantFormatSettings());
    // The playlist in memory is handed over, so changes not yet saved to the database are exported
    // as well.
    ExecuteSavePlaylistDialog(fInstance, TRef<IPlaylist>(fPlaylists[static_cast<size_t>(fCurrentCategory)]),
                              _("Save playlist"), nullptr, fileName);
}

void TDBPlaylistTab::ExportMultiplePlaylists() {
    // The dialog gets the database and the current position but none of the tab's playlists, so
    // unsaved edits are not passed to it.
    ExecuteBatchPlaylistExport(fLinks.Window, fDB, fInstance, fCurrentCategory, fCurrentSlot);
}

// --- mix editor -----------------------------------------------------------------------

void TDBPlaylistTab::ShowMixEditor() {
    // The window is created on first use and kept, so later calls show the same one again. If none
    // could be made, the pointer stays null and the next call tries again.
    if (!fMixEditor) fMixEditor = MakeMixEditorWindow(fLinks.Window, fInstance);
    if (!fMixEditor) return;
    fMixEditor->Widget()->show();
    fMixEditor->Widget()->raise();
    if (fPlaylistView->GetList()) {
        const TRef<IPlaylist> selection = Supports<IPlaylist>(fPlaylistView->GetSelection());
        // The editor's playlist is replaced only by a selection that has items; with nothing
        // selected, it is shown with what it already holds.
        if (selection && selection->GetCount() > 0) fMixEditor->SetPlaylist(selection);
    }
}

} // namespace korvandi
