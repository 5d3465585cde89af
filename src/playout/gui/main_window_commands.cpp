/*
 * Builds the main window's commands, pop-up menus and toolbar, decides which of them show, and
 * runs what the user picks. Actions, menus and toolbar entries are tied together by object name,
 * so CreateActions has to come first and a name changed in one place breaks the lookups in the
 * others. BuildActionsMenu belongs before ApplyCommandVisibility, which checks whether that menu
 * has entries and also reads the settings ApplyToolbarSettings needs. Afterwards, focus and
 * selection changes drive UpdateEditActions, while window show and hide events drive
 * UpdateActionStates. Most command handlers act on the playlist view that has the focus, or do
 * nothing without one.
 */
#include "playout/gui/main_window_commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/contracts/scripting_contracts.h"
#include "core/instance/standard_action_list.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/about_form.h"
#include "gui/control_panel.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_startup.h"
#include "gui/image_store.h"
#include "gui/item_dialogs.h"
#include "gui/mix_editor_window.h"
#include "gui/modal_prompts.h"
#include "gui/password_form.h"
#include "gui/playlist_dialogs.h"
#include "gui/progress_window.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "playlist/item_helpers.h"
#include "playout/built_in_actions.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/event_scheduler_hook.h"
#include "playout/gui/main_form.h"
#include "playout/gui/main_window_databases.h"
#include "playout/gui/main_window_desktop.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/progress_panel.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"

namespace korvandi {

namespace {

// The position in this array is the image number passed to AddAction and AddToolbarEntry, from 0
// for New to 11 for the mix editor. Add new pictures at the end, or every later number in
// CreateActions shifts to the wrong picture.
constexpr const char* kToolbarImageNames[] = {
    "nuvola__16x16__actions__filenew",
    "nuvola__16x16__actions__fileopen",
    "nuvola__16x16__actions__filesave",
    "nuvola__16x16__filesystems__trashcan_full",
    "nuvola__16x16__actions__edit_add",
    "nuvola__16x16__apps__kate",
    "nuvola__16x16__apps__ktimer",
    "nuvola__16x16__apps__kdat",
    "nuvola__16x16__apps__package_development",
    "other__korvandi_logo16",
    "other__korvandidb_logo16",
    "other__mixeditor16",
};

// "16x16" becomes "22x22" and a final "16" becomes "22".
std::string LargeImageName(std::string iName) {
    // For example, "nuvola__16x16__apps__kate" becomes "nuvola__22x22__apps__kate". Only the first
    // match is replaced.
    if (const size_t at = iName.find("16x16"); at != std::string::npos) iName.replace(at, 5, "22x22");
    // This catches names without a size folder: "other__mixeditor16" becomes "other__mixeditor22".
    // The length test has to come first, because size() - 2 would wrap around for a shorter name.
    if (iName.size() >= 2 && iName.compare(iName.size() - 2, 2, "16") == 0)
        iName.replace(iName.size() - 2, 2, "22");
    return iName;
}

} // namespace

// Gives the toolbar pictures at 16 or 22 pixels. Each size is loaded on the first call that asks
// for it and then kept in a static list, so the returned reference stays valid after the call.
const std::vector<QImage>& ToolbarImages(bool iSmall) {
    static std::vector<QImage> lists[2];
    std::vector<QImage>& list = lists[iSmall ? 0 : 1];
    // Being empty is the only sign of "not loaded yet", so a load that yields no pictures is tried
    // again on the next call.
    if (list.empty()) {
        std::vector<std::string> names;
        for (const char* name : kToolbarImageNames)
            names.push_back(iSmall ? std::string(name) : LargeImageName(name));
        list = CreatePNGImageList(iSmall ? 16 : 22, nullptr, names);
    }
    return list;
}

TMainWindowCommands::TMainWindowCommands(TMainWindowLinks iLinks, TMainWindowDesktop& iDesktop,
                                         TMainWindowDatabases& iDatabases)
    : fLinks(std::move(iLinks)), fDesktop(iDesktop), fDatabases(iDatabases) {
    fConfigPassword = fLinks.Instance->GetConfig()->ReadPassword(kPasswordsCategory, kPasswordsSection,
                                                                 kConfigPasswordKey, "");
    // The control panel starts locked only when a password is configured. Without one it opens at
    // once, and the lock command stays hidden (see UpdateActionStates).
    fControlPanelLocked = !fConfigPassword.empty();
}

TMainWindowCommands::~TMainWindowCommands() = default;

// ---- Building -------------------------------------------------------------

QAction* TMainWindowCommands::AddAction(const char* iName, const char* iCaption, int iImage,
                                        const QKeySequence& iShortcut, std::function<void()> iHandler) {
    // The window owns the action. ApplyCommandVisibility later finds the actions to give pictures
    // to among the window's direct children, so an action with another parent would get no icon.
    auto* action = new QAction(Translated(iCaption), fLinks.Window);
    action->setObjectName(iName);
    action->setShortcut(iShortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setProperty("imageIndex", iImage);
    // Adding the action to the window itself keeps its shortcut working even when the action sits
    // in no menu or toolbar that is showing.
    fLinks.Window->addAction(action);
    // With a null handler the action is made but does nothing until the caller connects it, as
    // CreateActions does for acSaveAs and acProperties.
    if (iHandler)
        connect(action, &QAction::triggered, this,
                [handler = std::move(iHandler)] { GuardGuiCall([&] { handler(); }); });
    return action;
}

// Adds one toolbar entry in one of three forms: an empty caption makes a separator, a null caption
// takes the text of iAction, and any other caption is translated. An entry without an action must
// bring its own caption and an image number of 0 or more, since both fall back on iAction, which
// would be null.
QAction* TMainWindowCommands::AddToolbarEntry(const char* iName, const char* iCaption, int iImage,
                                              QMenu* iMenu, QAction* iAction) {
    QAction* entry = nullptr;
    if (iCaption && iCaption[0] == '\0') {
        entry = fLinks.Toolbar->addSeparator();
    } else {
        entry = new QAction(iCaption ? Translated(iCaption) : iAction->text(), fLinks.Window);
        // An image of -1 means the action's own picture: tbInsert passes -1 and so gets number 4
        // from acInsertFiles.
        entry->setProperty("imageIndex", iImage >= 0 ? iImage : iAction->property("imageIndex").toInt());
        if (iMenu) entry->setMenu(iMenu);
        fLinks.Toolbar->addAction(entry);
        // The button exists only once the entry is in the toolbar, so this has to follow
        // addAction. MenuButtonPopup splits it: a click on the button triggers the entry, and the
        // arrow beside it opens the menu.
        if (iMenu)
            if (auto* button = qobject_cast<QToolButton*>(fLinks.Toolbar->widgetForAction(entry)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        if (iAction) {
            // The entry runs its action and shows its state.
            connect(entry, &QAction::triggered, iAction, &QAction::trigger);
            // Checkable is set before checked, since a check mark only shows on a checkable
            // action. Visibility is left out on purpose of this copy: it comes from fToolbarSkin,
            // where the skin settings can hide an entry whose action is visible.
            const auto follow = [entry, iAction] {
                entry->setEnabled(iAction->isEnabled());
                entry->setCheckable(iAction->isCheckable());
                entry->setChecked(iAction->isChecked());
            };
            connect(iAction, &QAction::changed, entry, follow);
            // The changed signal reports later changes only, so the state the action has now is
            // copied once by hand.
            follow();
        }
    }
    entry->setObjectName(iName);
    // Separators are recorded too, with a null action, because ApplyCommandVisibility decides on
    // the visibility of every recorded entry.
    fToolbarLinks.emplace_back(entry, iAction);
    return entry;
}

// Makes the actions, then the menus, then the toolbar. The order matters: menus look up actions by
// name, and toolbar entries look up both. The connections that follow an AddAction or
// AddToolbarEntry call likewise need the object just named.
void TMainWindowCommands::CreateActions() {
    AddAction("acSaveDesktop", "Save", 2, QKeySequence("Ctrl+S"), [this] { fDesktop.SaveDesktopExecute(); });
    AddAction("acSaveDesktopDefault", "Save desktop as default template", -1, {},
              [this] { fDesktop.SaveDesktopDefaultExecute(); });
    AddAction("acSaveAs", "Save desktop as...", 2, QKeySequence("Ctrl+T"), nullptr);
    connect(Command("acSaveAs"), &QAction::triggered, this,
            [this] { GuardGuiCall([this] { fDesktop.SaveDesktopAs(); }); });
    AddAction("acDeleteItem", "Delete", 3, QKeySequence("Shift+Del"), [this] { DeleteItemExecute(); });
    AddAction("acProperties", "Edit", 5, {}, nullptr);
    connect(Command("acProperties"), &QAction::triggered, this, [this] {
        GuardGuiCall([this] {
            if (TPlaybackTreeView* view = GetFocusedPlaylistView()) view->ShowFocusedItemProperties();
        });
    });
    AddAction("acOpenDesktop", "Open desktop", 1, QKeySequence("Ctrl+O"),
              [this] { fDesktop.OpenDesktopExecute(); });
    AddAction("acCartWall", "Cartwall", 7, {}, [this] { CartWallExecute(); })->setCheckable(true);
    AddAction("acInsertFiles", "File(s)...", 4, {}, [this] { InsertFilesExecute(); });
    AddAction("acRunScript", "Run script", -1, {}, [this] { RunScriptExecute(); });
    AddAction("acInsertPlaylist", "Playlist...", -1, {}, [this] { InsertPlaylistExecute(); });
    AddAction("acInsertContainer", "Files as Container...", -1, {}, nullptr);
    AddAction("acControlPanel", "Control Panel", -1, QKeySequence("Ctrl+Alt+X"),
              [this] { ControlPanelExecute(); });
    AddAction("acEvents", "Events", 6, {}, [this] { EventsExecute(); });
    AddAction("acAbout", "About Korvandi...", 9, {}, [this] { AboutExecute(); });
    AddAction("acLockControlPanel", "Lock Control Panel", -1, {}, [this] { LockControlPanelExecute(); });
    AddAction("acDatabase", "Database", 10, {}, [this] { fDatabases.DatabaseExecute(); });
    AddAction("acMixEditor", "Mix Editor", 11, {}, [this] { MixEditorExecute(); })->setCheckable(true);
    AddAction("acBugReport", "Generate Bug Report", -1, {}, [this] { BugReportExecute(); });

    // The pop-up menus with their fixed entries.
    const auto menu = [this](const char* iName) {
        auto* result = new QMenu(fLinks.Window);
        result->setObjectName(iName);
        return result;
    };
    const auto separator = [](QMenu* iMenu, const char* iName) {
        iMenu->addSeparator()->setObjectName(iName);
    };
    QMenu* open = menu("mnuOpen");
    // The entries for the single playlists are added later by BuildOpenSaveEntries, which finds
    // the separator N1 by name and puts them in front of it, so they land between N3 and N1.
    open->addAction(Command("acOpenDesktop"));
    separator(open, "N3");
    separator(open, "N1");
    open->addAction(Command("acRunScript"));
    QMenu* save = menu("mnuSave");
    // A separate entry lets the menu read "Save desktop" while acSaveDesktop keeps its shorter
    // text "Save". It only passes its trigger on, so both run the same handler.
    auto* saveDesktop = new QAction(Translated("Save desktop"), fLinks.Window);
    saveDesktop->setObjectName("miSave");
    connect(saveDesktop, &QAction::triggered, Command("acSaveDesktop"), &QAction::trigger);
    save->addAction(saveDesktop);
    save->addAction(Command("acSaveAs"));
    save->addAction(Command("acSaveDesktopDefault"));
    separator(save, "N4");
    QMenu* insert = menu("mnuInsert");
    insert->addAction(Command("acInsertFiles"));
    insert->addAction(Command("acInsertPlaylist"));
    insert->addAction(Command("acInsertContainer"));
    separator(insert, "N2");
    // Stays empty here. BuildActionsMenu fills it, and while it has no entries the toolbar's
    // Actions button is hidden.
    menu("mnuActions");
    QMenu* about = menu("mnuAbout");
    about->addAction(Command("acControlPanel"));
    about->addAction(Command("acLockControlPanel"));
    about->addAction(Command("acBugReport"));
    separator(about, "N5");
    about->addAction(Command("acAbout"));
    QMenu* databases = menu("mnuDatabases");
    // The check marks are worked out anew each time the menu opens. Entry i stands for database i,
    // so the menu has to hold its entries in database order with nothing between them, separators
    // included.
    connect(databases, &QMenu::aboutToShow, this, [this, databases] {
        const QList<QAction*> entries = databases->actions();
        for (int i = 0; i < entries.size(); ++i) {
            QWidget* window = fDatabases.DatabaseWindow(i);
            entries[i]->setChecked(window && window->isVisible());
        }
    });

    // The toolbar, left to right.
    AddToolbarEntry("tbNew", "New", 0, nullptr, nullptr);
    connect(Command("tbNew"), &QAction::triggered, this,
            [this] { GuardGuiCall([this] { fDesktop.NewDesktopClick(); }); });
    AddToolbarEntry("tbOpen", "Open", 1, open, nullptr);
    connect(Command("tbOpen"), &QAction::triggered, this,
            [this] { GuardGuiCall([this] { fDesktop.OpenClick(); }); });
    AddToolbarEntry("tbSave", "Save", 2, save, nullptr);
    connect(Command("tbSave"), &QAction::triggered, this,
            [this] { GuardGuiCall([this] { fDesktop.SaveClick(); }); });
    AddToolbarEntry("tbSeparator0", "", -1, nullptr, nullptr);
    // A click on the button itself inserts files through acInsertFiles; the other ways to insert
    // are in the menu behind the arrow.
    AddToolbarEntry("tbInsert", "Insert", -1, insert, Command("acInsertFiles"));
    AddToolbarEntry("tbProperties", nullptr, -1, nullptr, Command("acProperties"));
    AddToolbarEntry("tbDelete", nullptr, -1, nullptr, Command("acDeleteItem"));
    AddToolbarEntry("tbSeparator1", "", -1, nullptr, nullptr);
    AddToolbarEntry("tbEvents", nullptr, -1, nullptr, Command("acEvents"));
    AddToolbarEntry("tbActions", "Actions", 8, PopupMenu("mnuActions"), nullptr);
    // This entry has no command of its own, so AddToolbarEntry's split button is changed to one
    // that opens the menu wherever it is clicked.
    if (auto* button = qobject_cast<QToolButton*>(fLinks.Toolbar->widgetForAction(Command("tbActions"))))
        button->setPopupMode(QToolButton::InstantPopup);
    AddToolbarEntry("tbCartwall", nullptr, -1, nullptr, Command("acCartWall"));
    AddToolbarEntry("tbMixEditor", nullptr, -1, nullptr, Command("acMixEditor"));
    AddToolbarEntry("tbDatabase", nullptr, -1, nullptr, Command("acDatabase"));
    AddToolbarEntry("tbSeparator2", "", -1, nullptr, nullptr);
    AddToolbarEntry("tbAbout", "Korvandi", 9, about, nullptr);
    connect(Command("tbAbout"), &QAction::triggered, this,
            [this] { GuardGuiCall([this] { AboutExecute(); }); });
}

// Fills the Actions menu from the instance's standard action list. The list is kept in
// fMenuActions because an entry holds only its index; ActionMenuClick fetches the action from the
// list when the entry is chosen.
void TMainWindowCommands::BuildActionsMenu() {
    QMenu* menu = PopupMenu("mnuActions");
    fMenuActions = LoadStandardActionList(*fLinks.Instance, salMenu);
    const int count = fMenuActions ? fMenuActions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const TRef<IAction> action = fMenuActions->GetItem(i);
        // A dummy action stands for a separator. It still uses up its index, so the numbers of the
        // entries after it match their positions in the list.
        if (Supports<IDummyAction>(action)) {
            menu->addSeparator()->setData(i);
            continue;
        }
        const std::string title = action->GetTitle();
        QAction* entry =
            menu->addAction(QString::fromStdString(title.empty() ? action->GetCaption() : title));
        entry->setData(i);
        connect(entry, &QAction::triggered, this,
                [this, i] { GuardGuiCall([this, i] { ActionMenuClick(i); }); });
    }
}

void TMainWindowCommands::BuildEventsMenu() {
    // With several playlists the button offers one entry per playlist.
    const int playlists = fLinks.Engine->GetPlaybackControlCount();
    // With a single playlist the button keeps no menu and triggers acEvents, whose handler opens
    // playlist 0 directly. With none, ApplyCommandVisibility hides the button.
    if (playlists < 2) return;
    QAction* entry = Command("tbEvents");
    auto* menu = new QMenu(fLinks.Window);
    menu->setObjectName("mnuEvents");
    for (int i = 0; i < playlists; ++i) {
        QAction* playlist = menu->addAction(QString::fromStdString(fmt::sprintf(_("Playlist %d"), i + 1)));
        playlist->setData(i);
        connect(playlist, &QAction::triggered, this, [this, i] { GuardGuiCall([this, i] { EventsMenuClick(i); }); });
    }
    entry->setMenu(menu);
    if (auto* button = qobject_cast<QToolButton*>(fLinks.Toolbar->widgetForAction(entry)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// Decides which commands and toolbar entries show, from the features, the loaded modules and the
// skin settings, then reads the toolbar's look and sets the pictures. Call it after
// BuildActionsMenu, because an Actions menu that is still empty would hide its button.
void TMainWindowCommands::ApplyCommandVisibility(bool iCartWallButton) {
    IConfiguration& config = *fLinks.Instance->GetConfig();
    const TKorvandiFeatures features = fLinks.Instance->GetFeatures();
    const int playlists = fLinks.Engine->GetPlaybackControlCount();

    // The module found is kept: RunScriptExecute uses it directly and does nothing when it is
    // null.
    fScriptingModule =
        Supports<IScriptingModule>(FindModuleByInterface(*fLinks.Instance, IScriptingModule::IID, false));
    Command("acRunScript")->setVisible(fScriptingModule != nullptr);
    Command("acSaveDesktopDefault")->setVisible(features.Contains(kfSaveDefaultDesktop));
    Command("acCartWall")->setVisible(iCartWallButton);
    Command("acCartWall")->setEnabled(iCartWallButton);
    // Edit opens the item properties window, which comes with the editing windows.
    const bool properties = features.Contains(kfProperties) && ItemDialogsInstalled();
    Command("acProperties")->setVisible(properties);
    UpdateEditActions();
    // The event scheduler needs the events module and its dialog.
    Command("acEvents")
        ->setVisible(FindModuleByInterface(*fLinks.Instance, IEventsModule::IID, false) != nullptr &&
                     EventSchedulerInstalled());
    // The container (which opens the item properties window for the new
    // item) is not part of the program yet; its command stays hidden. The
    // database command shows once UpdateDatabases finds a database for it.
    Command("acInsertContainer")->setVisible(false);
    // The toolbar loop below reads this hidden state for tbDatabase, so a call to
    // ShowDatabaseCommand has to come after this method or its effect is lost.
    Command("acDatabase")->setVisible(false);
    // The mix editor shows while its module is loaded.
    fMixEditorModule = FindModuleByInterface(*fLinks.Instance, IMixEditorModule::IID, false) != nullptr;
    Command("acMixEditor")->setVisible(fMixEditorModule);

    QAction* sep2 = Command("tbSeparator2");
    bool actionsVisible = !PopupMenu("mnuActions")->actions().isEmpty();
    bool eventsVisible = playlists > 0 && Command("acEvents")->isVisible();
    const struct {
        const char* Entry;
        const char* Key;
    } keys[] = {{"tbNew", "ShowNew"},
                {"tbOpen", "ShowOpen"},
                {"tbSave", "ShowSave"},
                {"tbInsert", "ShowInsert"},
                {"tbProperties", "ShowProperties"},
                {"tbDelete", "ShowDelete"},
                {"tbActions", "ShowActions"},
                {"tbEvents", "ShowEvents"},
                {"tbCartwall", "ShowCartwall"},
                {"tbMixEditor", "ShowMixEditor"},
                {"tbSeparator0", "ShowSeparator0"},
                {"tbSeparator1", "ShowSeparator1"},
                {"tbSeparator2", "ShowSeparator2"}};
    // The list is built anew on each call. It holds the final decision for each entry, and
    // SyncToolbarEntries applies it.
    fToolbarSkin.clear();
    for (const auto& [entry, action] : fToolbarLinks) {
        // Start from the linked command; an entry without one counts as visible. The tests below
        // then replace this for the Actions and Events buttons and the second separator, whose
        // visibility depends on more than one command.
        bool visible = action ? action->isVisible() : true;
        if (entry == Command("tbActions")) visible = actionsVisible;
        if (entry == Command("tbEvents")) visible = eventsVisible;
        // The second separator shows only if at least one of Actions, Events or Cartwall does, so
        // it does not stand at the end of an empty group.
        if (entry == sep2) visible = actionsVisible || eventsVisible || Command("acCartWall")->isVisible();
        // A skin key can only hide an entry, never bring back one that its command or module has
        // ruled out. For example, ShowEvents set to on does not show Events when there is no
        // playlist.
        for (const auto& k : keys)
            if (entry->objectName() == k.Entry)
                visible = visible && config.ReadOnOff(kSkinCategory, kToolbarSection, k.Key, true);
        // The About button depends on its skin key alone.
        if (entry == Command("tbAbout"))
            visible = config.ReadOnOff(kSkinCategory, kToolbarSection, "ShowAbout", true);
        fToolbarSkin.emplace_back(entry, visible);
    }
    SyncToolbarEntries();
    // The toolbar keeps its own colour, not the window's.
    fLinks.Toolbar->setPalette(QApplication::palette(fLinks.Toolbar));
    fLinks.Toolbar->setAutoFillBackground(true);
    fToolbarVisible = config.ReadOnOff(kSkinCategory, kToolbarSection, "Visible", true);
    fLinks.Toolbar->setVisible(fToolbarVisible);
    fToolbarList = config.ReadOnOff(kSkinCategory, kToolbarSection, "List", false);
    fToolbarCaptions = config.ReadOnOff(kSkinCategory, kToolbarSection, "Captions", true);
    fToolbarAutoSize = config.ReadOnOff(kSkinCategory, kToolbarSection, "AutoSize", false);

    // The pictures: 16 pixels with small icons, else 22.
    const bool small = fLinks.Options.Contains(mfoSmallIcons);
    const std::vector<QImage>& images = ToolbarImages(small);
    fLinks.Toolbar->setIconSize(QSize(small ? 16 : 22, small ? 16 : 22));
    for (QAction* action : fLinks.Window->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
        const QVariant index = action->property("imageIndex");
        // Separators and menu entries made without an image number have no valid property, and -1
        // means no picture; both are skipped. The upper bound guards against an image list shorter
        // than the numbers in use.
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < static_cast<int>(images.size()))
            action->setIcon(QIcon(QPixmap::fromImage(images[index.toInt()])));
    }
}

// Applies the stored decisions. Toolbar entries do not follow the visibility of their commands by
// themselves, so after a change to fToolbarSkin this has to run.
void TMainWindowCommands::SyncToolbarEntries() {
    for (const auto& [entry, visible] : fToolbarSkin)
        entry->setVisible(visible);
}

void TMainWindowCommands::ShowDatabaseCommand(bool iVisible) {
    Command("acDatabase")->setVisible(iVisible);
    // The toolbar entry has no skin key of its own: it follows the command.
    for (auto& [entry, visible] : fToolbarSkin)
        if (entry == Command("tbDatabase")) visible = iVisible;
    SyncToolbarEntries();
}

void TMainWindowCommands::BuildOpenSaveEntries() {
    QMenu* open = PopupMenu("mnuOpen");
    QMenu* save = PopupMenu("mnuSave");
    // The insertion point starts at the separator N1 and moves to each new entry in turn. With
    // three playlists, number 3 goes before N1, 2 before 3, and 1 before 2. If N1 were not found,
    // the null pointer would make insertAction append the first one at the end.
    QAction* before = nullptr;
    for (QAction* action : open->actions())
        if (action->objectName() == "N1") before = action;
    const int playlists = fLinks.Engine->GetPlaybackControlCount();
    for (int n = playlists - 1; n >= 0; --n) {
        const std::string number = std::to_string(n + 1);
        auto* openEntry = new QAction(
            QString::fromStdString(playlists == 1 ? _("Open playlist...")
                                                  : fmt::sprintf(_("Open playlist %d..."), n + 1)),
            open);
        openEntry->setData(n);
        connect(openEntry, &QAction::triggered, this,
                [this, n] { GuardGuiCall([this, n] { fDesktop.OpenPlaylist(n); }); });
        // Inserted before the separator in descending order, they end up ascending.
        open->insertAction(before, openEntry);
        before = openEntry;
        QAction* saveEntry = save->addAction(QString::fromStdString(
            playlists == 1 ? _("Save playlist...") : fmt::sprintf(_("Save playlist %d..."), n + 1)));
        saveEntry->setData(n);
        connect(saveEntry, &QAction::triggered, this,
                [this, n] { GuardGuiCall([this, n] { fDesktop.SavePlaylist(n); }); });
    }
}

// List style wins over captions: with fToolbarList set, the text stands beside the icon whatever
// fToolbarCaptions says. The three settings are read in ApplyCommandVisibility, so that has to run
// first.
void TMainWindowCommands::ApplyToolbarSettings() {
    fLinks.Toolbar->setToolButtonStyle(fToolbarList       ? Qt::ToolButtonTextBesideIcon
                                       : fToolbarCaptions ? Qt::ToolButtonTextUnderIcon
                                                          : Qt::ToolButtonIconOnly);
    // Without auto-size every button is at least as wide as the form's
    // buttons (54 pixels); with it each takes its own width.
    for (const auto& [entry, action] : fToolbarLinks)
        if (auto* button = qobject_cast<QToolButton*>(fLinks.Toolbar->widgetForAction(entry)))
            button->setMinimumWidth(fToolbarAutoSize ? 0 : 54);
}

// Keeps the edit commands in step with the focus and with each playlist view's own state. The
// connections are stored so that DisconnectEditActions can end them, and the last line sets the
// present state, since signals only report later changes.
void TMainWindowCommands::ConnectEditActions() {
    const auto update = [this] { GuardGuiCall([this] { UpdateEditActions(); }); };
    fEditConnections.push_back(connect(qApp, &QApplication::focusChanged, this, update));
    // A dialog that closes while no window of the program becomes active
    // takes the focus with it and gives none back.
    fEditConnections.push_back(connect(qApp, &QGuiApplication::focusWindowChanged, this, update));
    for (QWidget* window : *fLinks.PlaylistForms)
        if (auto* form = qobject_cast<TPlaybackForm*>(window))
            fEditConnections.push_back(connect(&form->View(), &TPlaybackTreeView::EditStateChanged, this, update));
    UpdateEditActions();
}

// Meant to run before the playlist windows are freed: focus still changes while windows are being
// destroyed, and each change would make UpdateEditActions walk the list of playlist windows.
void TMainWindowCommands::DisconnectEditActions() {
    for (const QMetaObject::Connection& connection : fEditConnections)
        disconnect(connection);
    fEditConnections.clear();
}

// ---- State ----------------------------------------------------------------

TPlaybackTreeView* TMainWindowCommands::GetFocusedPlaylistView() const {
    // An inactive program has no focus widget, but the main window keeps the
    // control that has its focus and gets it back when it is active again.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = fLinks.Window->focusWidget();
    if (!focus) return nullptr;
    for (QWidget* window : *fLinks.PlaylistForms)
        if (auto* form = qobject_cast<TPlaybackForm*>(window)) {
            TPlaybackTreeView* view = &form->View();
            // The focus may sit on a widget inside the view, such as an open editor, and the view
            // still counts as the focused one.
            if (focus == view || view->isAncestorOf(focus)) return view;
        }
    return nullptr;
}

void TMainWindowCommands::UpdateEditActions() {
    TPlaybackTreeView* view = GetFocusedPlaylistView();
    const bool focused = view != nullptr;
    for (const char* name : {"acInsertFiles", "acInsertPlaylist", "acInsertContainer"})
        Command(name)->setEnabled(focused);
    // The test for focused comes first because view is null when no playlist view has the focus;
    // the same holds for the next line.
    Command("acProperties")->setEnabled(focused && view->GetFocusedPlaylistItem() != nullptr);
    Command("acDeleteItem")->setEnabled(focused && view->selectionModel()->hasSelection());
    // The Insert button's own entry: it follows acInsertFiles, which it runs.
    Command("tbInsert")->setEnabled(focused);
    // Goes over the whole menu, not just the three commands above, so entries added to it from
    // elsewhere are enabled and disabled with them.
    for (QAction* entry : PopupMenu("mnuInsert")->actions())
        if (!entry->isSeparator()) entry->setEnabled(focused);
}

void TMainWindowCommands::UpdateActionStates() {
    // Looked up once: the clock's pass runs this every second.
    if (!fLockControlPanelAction) {
        fLockControlPanelAction = Command("acLockControlPanel");
        fCartWallAction = Command("acCartWall");
        fMixEditorAction = Command("acMixEditor");
    }
    // Lock Control Panel is offered only while there is something to lock: a password is set and
    // it has already been entered. It disappears again once LockControlPanelExecute has run.
    fLockControlPanelAction->setVisible(!fConfigPassword.empty() && !fControlPanelLocked);
    const auto [cartWall, mixEditor, database] = ActionWindows();
    const auto shown = [](QWidget* iWindow) { return iWindow && iWindow->isVisible(); };
    fCartWallAction->setChecked(shown(cartWall));
    fMixEditorAction->setChecked(shown(mixEditor));
    // With several databases a single check mark could not stand for all their windows; the
    // Databases menu then marks each one when it opens.
    if (fDatabases.Count() == 1) Command("acDatabase")->setChecked(shown(database));
    // A window shown or hidden from elsewhere (its own close box, a remote
    // command) sets its check mark at once; installing again is harmless.
    for (QWidget* window : ActionWindows())
        if (window && fWatchActionWindows) window->installEventFilter(this);
}

// The windows whose visibility a command's check mark shows, in the fixed order cart wall, mix
// editor, database. UpdateActionStates unpacks them by position, so the order must not change. A
// window that does not exist is null, and callers have to test for that.
std::array<QWidget*, 3> TMainWindowCommands::ActionWindows() {
    return {fLinks.CartWall(), fMixEditor ? fMixEditor->Widget() : nullptr,
            fDatabases.Count() == 1 ? fDatabases.DatabaseWindow(0) : nullptr};
}

void TMainWindowCommands::StopWatchingActionWindows() {
    // The flag is cleared first, so that a later UpdateActionStates does not install the filter
    // again. Call this while the windows still exist, as it reaches into each of them.
    fWatchActionWindows = false;
    for (QWidget* window : ActionWindows())
        if (window) window->removeEventFilter(this);
}

bool TMainWindowCommands::eventFilter(QObject* iObject, QEvent* iEvent) {
    if ((iEvent->type() == QEvent::Show || iEvent->type() == QEvent::Hide) && fWatchActionWindows &&
        fLockControlPanelAction) {
        const std::array<QWidget*, 3> windows = ActionWindows();
        // The object is compared by pointer with the present windows. The events of other objects
        // cause no update, and every event is passed on, since the base class does not hold it
        // back.
        if (iObject && std::find(windows.begin(), windows.end(), iObject) != windows.end()) UpdateActionStates();
    }
    return QObject::eventFilter(iObject, iEvent);
}

QWidget* TMainWindowCommands::MixEditor() const {
    return fMixEditor ? fMixEditor->Widget() : nullptr;
}

// Clearing the pointer makes MixEditor and ActionWindows report no window, and lets ShowMixEditor
// make a new one if it is called again.
void TMainWindowCommands::FreeMixEditor() {
    if (fMixEditor) delete fMixEditor->Widget();
    fMixEditor = nullptr;
}

void TMainWindowCommands::CartWallExecute() {
    // Only the window is switched here. Its check mark follows through the event filter once the
    // window shows or hides.
    if (QWidget* cartWall = fLinks.CartWall()) cartWall->setVisible(!cartWall->isVisible());
}

// Opens the mix editor on first use and switches it between shown and hidden after that. The
// selection is read before anything is shown, because the editor window can take the focus, and
// then no playlist view might be found.
void TMainWindowCommands::MixEditorExecute() {
    TPlaybackTreeView* view = GetFocusedPlaylistView();
    const TRef<IPlaylist> selection = view ? view->GetPlaylistSelection() : nullptr;
    if (!fMixEditor) {
        ShowMixEditor(selection);
    } else if (fMixEditor->Widget()->isVisible()) {
        fMixEditor->Widget()->hide();
    } else {
        fMixEditor->Widget()->show();
        // On showing the window again, only a selection with items replaces what the editor holds;
        // without one it keeps its earlier playlist.
        if (selection && selection->GetCount() > 0) fMixEditor->SetPlaylist(selection);
    }
    // Triggering a checkable action flips its check mark whatever the handler does. This sets the
    // mark back to the window's real state, for instance when no editor could be made.
    UpdateActionStates();
}

// Shows the mix editor with the given playlist and brings it to the front, making the window if
// needed. Nothing happens when the module was not found by ApplyCommandVisibility or when no
// window could be made.
void TMainWindowCommands::ShowMixEditor(const TRef<IPlaylist>& iPlaylist) {
    if (!fMixEditorModule) return;
    if (!fMixEditor) fMixEditor = MakeMixEditorWindow(fLinks.Window, fLinks.Instance);
    if (!fMixEditor) return;
    fMixEditor->Widget()->show();
    fMixEditor->Widget()->raise();
    fMixEditor->SetPlaylist(iPlaylist);
    UpdateActionStates();
}

// Finds where new items go in the focused view. Use oPlaylist and oIndex only when it returns
// true: it fails without a focused view, without an insert position, or when the list at that
// position is not a playlist, and oIndex may have been written by then.
bool TMainWindowCommands::FocusedInsertPoint(TRef<IPlaylist>& oPlaylist, int& oIndex) const {
    TPlaybackTreeView* view = GetFocusedPlaylistView();
    if (!view) return false;
    TRef<IBaseList> list;
    if (!view->GetInsertPosition(oIndex, list)) return false;
    oPlaylist = Supports<IPlaylist>(list);
    return oPlaylist != nullptr;
}

// ---- Items ----------------------------------------------------------------

void TMainWindowCommands::DeleteItemExecute() {
    if (TPlaybackTreeView* view = GetFocusedPlaylistView()) {
        TRef<IPlaylist> removed;
        view->DeletePlaylistSelection(removed);
    }
}

void TMainWindowCommands::InsertFilesExecute() {
    TRef<IPlaylist> target;
    int index = 0;
    // The target is fixed before the file dialog opens, because the dialog takes the focus that
    // the lookup depends on.
    if (!FocusedInsertPoint(target, index)) return;
    TFileDialogRequest request;
    request.Title = _("Insert Files");
    request.Filter = GetAudioFileFilter(*fLinks.Instance);
    request.InitialFolder = ReadDefaultDirectory(*fLinks.Instance->GetConfig(), ddInsertFiles, "");
    request.MultiSelect = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const TRef<TStringsAdapter> files = TStringsAdapter::CreateEmpty();
    for (const std::string& file : answer->Files)
        files->Add(file);
    // Read into a list of its own first; the on-air playlist is locked only
    // for the one insertion of the whole list.
    const TRef<IPlaylist> imported = ImportFilesWithProgress(fLinks.Instance, files);
    // The playlist can get shorter while the dialog is open or the files are read, so the index is
    // limited to its present length: an index of 8 in a list now holding 5 items appends at 5.
    if (imported->GetCount() > 0) target->InsertList(std::min(index, target->GetCount()), imported, true);
}

void TMainWindowCommands::InsertPlaylistExecute() {
    TRef<IPlaylist> target;
    int index = 0;
    if (!FocusedInsertPoint(target, index)) return;
    const TRef<IPlaylist> loaded = fLinks.Instance->GetFactory()->CreateTemporaryPlaylist();
    // A false result leaves the target as it was, because loading goes into the temporary playlist
    // and the target is touched only by the insertion below.
    if (!OpenPlaylistWithProgress(fLinks.Instance, loaded, _("Insert Playlist"), nullptr, nullptr, true))
        return;
    if (loaded->GetCount() > 0) target->InsertList(std::min(index, target->GetCount()), loaded, true);
}

// ---- Actions, script, about, bug report -------------------------------------

void TMainWindowCommands::ActionMenuClick(int iIndex) {
    // An index from a menu entry is checked against the list again, so a missing or shorter list
    // makes the click do nothing.
    if (!fMenuActions || iIndex < 0 || iIndex >= fMenuActions->GetCount()) return;
    try {
        fMenuActions->GetItem(iIndex)->Execute(0, 0);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kActionErrorText), e.what()));
    }
}

void TMainWindowCommands::EventsExecute() {
    // Opens the scheduler directly only when there is exactly one playlist. With more, the choice
    // is made in the menu from BuildEventsMenu, and this does nothing.
    if (fLinks.Engine->GetPlaybackControlCount() == 1) EventsMenuClick(0);
}

void TMainWindowCommands::EventsMenuClick(int iPlaylist) {
    const TRef<IPlaybackControl> control = fLinks.Engine->GetPlaybackControl(iPlaylist);
    if (control) ShowEventScheduler(fLinks.Window, iPlaylist, control->GetEventList(), fLinks.Instance);
}

void TMainWindowCommands::RunScriptExecute() {
    if (!fScriptingModule) return;
    TFileDialogRequest request;
    request.Title = _("Run Script");
    request.Filter = GetScriptFileFilter();
    request.InitialFolder = ReadDefaultDirectory(*fLinks.Instance->GetConfig(), ddRunScript, "");
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    try {
        // Errors from the script are caught here, so that the message says the script failed and
        // gives the reason.
        fScriptingModule->RunScript(answer->Files.front());
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kScriptErrorText), e.what()));
    }
}

void TMainWindowCommands::AboutExecute() {
    const TFormPtr<TAboutForm> about(new TAboutForm(fLinks.Window, fLinks.Instance));
    about->exec();
}

void TMainWindowCommands::BugReportExecute() {
    // The report of the present state goes to the bug report file; the user
    // is told where it is.
    SaveBugReport(_(kBugReportText));
    // fmt::runtime is needed because the format text comes from the translation and is not known
    // when the program is built. A translation must therefore keep a placeholder that fits the one
    // argument, the file's path.
    ModalPrompts().ShowMessage({fmt::format(fmt::runtime(_(kBugReportSavedAs)), GetBugReportFile()),
                                TPromptType::Information,
                                ApplicationTitle(),
                                0,
                                0,
                                {_("OK")}});
}

void TMainWindowCommands::ControlPanelExecute() {
    OpenControlPanel(fLinks.Window, kDefaultControlPanelPage);
}

// Opens the control panel at the given page, asking for the password only while the panel is
// locked. A wrong or cancelled entry returns before anything changes.
void TMainWindowCommands::OpenControlPanel(QWidget* iSender, const TGUID& iPage) {
    (void)iSender;
    if (fControlPanelLocked && !CheckPassword(fConfigPassword)) return;
    // The panel stays unlocked after it is closed, and later calls do not ask again until
    // LockControlPanelExecute runs. The update after this makes the lock command appear.
    fControlPanelLocked = false;
    UpdateActionStates();
    TFormPtr<TControlPanelForm> panel(new TControlPanelForm(fLinks.Window, fLinks.Instance));
    // The start page is set before RunModal, which does not return until the panel is closed.
    panel->InitialPage = iPage;
    RunModal(*panel);
}

void TMainWindowCommands::LockControlPanelExecute() {
    fControlPanelLocked = true;
    UpdateActionStates();
}

} // namespace korvandi
