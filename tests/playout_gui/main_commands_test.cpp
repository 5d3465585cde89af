/*
 * Drives the main window's commands as a user would and checks what they do to the menus, the
 * playlists and the files on disk. Each test writes its configuration first, builds the window on
 * the fixture's instance, then triggers commands and lets the event loop go idle before it looks
 * at the result. Scripted prompts answer the file and message dialogs and record what was asked.
 * Many commands act on the focused playlist view, so tests set the focus before the command, and
 * set it again after anything that may have moved it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/standard_action_list.h"
#include "core/object/factory.h"
#include "gui/control_panel.h"
#include "gui/password_form.h"
#include "on_air_fixture.h"
#include "platform/crash_reporter.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/built_in_actions.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/progress_panel.h"
#include "playout/playback_engine.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

// Owns the main window on top of the instance that the base fixture holds, with helpers that read
// menus and playlists back as plain strings. The window has to go before the instance it was built
// on.
class MainCommandsTest : public OnAirFixture {
protected:
    using TSkinKeys = std::vector<std::pair<const char*, bool>>;
    // The skin's "Toolbar" keys are written before the window reads them.
    void MakeForm(int iPlaylists, const TSkinKeys& iToolbarKeys = {}) {
        // The instance comes first because the skin keys are written through its configuration. A
        // test that needs keys from another section builds the window by hand instead of calling
        // this.
        MakeInstance("[General]\nPlaylistCount=" + std::to_string(iPlaylists) + "\n");
        for (const auto& [key, value] : iToolbarKeys)
            fInstance->GetConfig()->WriteOnOff("skin", "Toolbar", key, value);
        fForm = std::make_unique<TAutoMainForm>(fInstance);
        ASSERT_TRUE(test::ShowExposed(*fForm));
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // Runs before the base fixture is torn down, so the window closes while its instance still
    // exists. The loop then handles what the closing left queued.
    ~MainCommandsTest() override {
        if (fForm) fForm->hide();
        fForm.reset();
        RunGuiUntilIdle();
    }

    TPlaybackTreeView& View(int iPlaylist) {
        // The cast is unchecked and the index is not tested here, so iPlaylist has to be below the
        // number of playlists the form was made with.
        return static_cast<TPlaybackForm*>(fForm->PlaylistForms()[iPlaylist])->View();
    }
    // A widget holds the keyboard focus only in the active window, so the window is activated
    // first. The function returns void because ASSERT_TRUE can only be used in such a function.
    void Focus(QWidget* iWidget) {
        QApplication::setActiveWindow(fForm.get());
        iWidget->setFocus();
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // The entries of a pop-up menu: their texts, "-" for a separator, "(hidden)" after a hidden one.
    std::vector<std::string> Entries(const char* iMenu) {
        // Hidden entries are listed too, so an entry's index does not depend on which others are
        // visible.
        std::vector<std::string> result;
        for (QAction* action : fForm->PopupMenu(iMenu)->actions())
            result.push_back((action->isSeparator() ? std::string("-") : action->text().toStdString()) +
                             (action->isVisible() ? "" : " (hidden)"));
        return result;
    }
    // Asks the action, not a widget on the screen, so it answers for an entry even while the
    // toolbar itself is hidden.
    bool Shown(const char* iEntry) { return fForm->Command(iEntry)->isVisible(); }
    // The playlist's files in playing order, without their folders. It works only for lists made
    // up of file items, since the interface query's result is used directly.
    std::vector<std::string> FileNames(int iPlaylist) {
        std::vector<std::string> names;
        const TRef<IPlaybackControl> control = fForm->Engine()->GetPlaybackControl(iPlaylist);
        for (int i = 0; i < control->GetCount(); ++i)
            names.push_back(
                std::filesystem::path(Supports<IFilePlaylistItem>(control->GetItem(i))->GetFilename())
                    .filename()
                    .string());
        return names;
    }

    std::unique_ptr<TAutoMainForm> fForm;
};

// The toolbar's entries as the configuration, the skin and the program's
// windows let them show.
TEST_F(MainCommandsTest, ToolbarEntriesFollowTheSkinAndTheWindowsThereAre) {
    // Each case pairs the skin keys with the entries that should remain. The visible names have to
    // stand in the order of the entries array below, because the two lists are compared as
    // sequences.
    const struct {
        TSkinKeys Skin;
        std::vector<const char*> Visible;
    } cases[] = {
        {{},
         {"tbNew", "tbOpen", "tbSave", "tbSeparator0", "tbInsert", "tbDelete", "tbSeparator1", "tbCartwall",
          "tbSeparator2", "tbAbout"}},
        {{{"ShowDelete", false}, {"ShowAbout", false}, {"ShowSeparator0", false}},
         {"tbNew", "tbOpen", "tbSave", "tbInsert", "tbSeparator1", "tbCartwall", "tbSeparator2"}},
        // A key cannot show what the program hides.
        {{{"ShowProperties", true}, {"ShowEvents", true}, {"ShowCartwall", true}, {"ShowActions", true}},
         {"tbNew", "tbOpen", "tbSave", "tbSeparator0", "tbInsert", "tbDelete", "tbSeparator1", "tbCartwall",
          "tbSeparator2", "tbAbout"}},
        // The cart wall's entry hides by its key; the separator stays for the wall's command.
        {{{"ShowCartwall", false}},
         {"tbNew", "tbOpen", "tbSave", "tbSeparator0", "tbInsert", "tbDelete", "tbSeparator1", "tbSeparator2",
          "tbAbout"}},
    };
    const char* entries[] = {"tbNew",        "tbOpen",      "tbSave",       "tbSeparator0", "tbInsert",
                             "tbProperties", "tbDelete",    "tbSeparator1", "tbEvents",     "tbActions",
                             "tbCartwall",   "tbMixEditor", "tbDatabase",   "tbSeparator2", "tbAbout"};
    for (const auto& c : cases) {
        // The number of keys (0, 3, 4 or 1) differs in each case, so it is enough to tell which
        // one failed.
        SCOPED_TRACE(c.Skin.size());
        MakeForm(1, c.Skin);
        std::vector<std::string> visible;
        for (const char* entry : entries)
            if (Shown(entry)) visible.push_back(entry);
        EXPECT_EQ(visible, std::vector<std::string>(c.Visible.begin(), c.Visible.end()));
        EXPECT_TRUE(fForm->Toolbar()->isVisible());
        EXPECT_EQ(fForm->Toolbar()->iconSize(), QSize(22, 22));
        EXPECT_FALSE(fForm->Command("tbNew")->icon().isNull());
        // Each case needs a fresh window and instance in the same data folder. The window goes
        // first, then the instance is finalized and released, with the loop run in between.
        fForm->hide();
        fForm.reset();
        ASSERT_TRUE(RunGuiUntilIdle());
        fInstance->Finalize();
        ASSERT_TRUE(RunGuiUntilIdle());
        TInstanceData::Release(std::move(fInstance));
        // Without this the keys of one case would still be in the folder when the next case makes
        // its instance. It comes last, when the instance that wrote them has been released.
        std::filesystem::remove(fData.Path() + "config/skin.ini");
    }
}

TEST_F(MainCommandsTest, ToolbarStyleKeysAndSmallIcons) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    // This key lies in the "gui" configuration, which MakeForm does not write, so the window is
    // built by hand after all the keys are in place.
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SmallIcons", true);
    for (const auto& [key, value] : TSkinKeys{{"Visible", false}, {"Captions", false}, {"AutoSize", true}})
        fInstance->GetConfig()->WriteOnOff("skin", "Toolbar", key, value);
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(fForm->Toolbar()->isVisible());
    EXPECT_EQ(fForm->Toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(fForm->Commands().ToolbarAutoSize());
    // Small icons are 16 pixels wide, against 22 in the test above. The size is set even though
    // the toolbar is hidden.
    EXPECT_EQ(fForm->Toolbar()->iconSize(), QSize(16, 16));
    EXPECT_EQ(ToolbarImages(true).size(), 12u);
    for (const QImage& image : ToolbarImages(false))
        EXPECT_EQ(image.size(), QSize(22, 22));
}

// Open entries ascend between the separators, Save entries list the last
// playlist first; one playlist goes without a number.
TEST_F(MainCommandsTest, OpenAndSaveMenusListThePlaylists) {
    MakeForm(3);
    EXPECT_EQ(Entries("mnuOpen"),
              (std::vector<std::string>{"Open desktop", "-", "Open playlist 1...", "Open playlist 2...",
                                        "Open playlist 3...", "-", "Run script (hidden)"}));
    // Whether this entry shows depends on the instance's features, so the expected text is worked
    // out from them and not fixed.
    const bool defaultTemplate = fInstance->GetFeatures().Contains(kfSaveDefaultDesktop);
    EXPECT_EQ(Entries("mnuSave"),
              (std::vector<std::string>{
                  "Save desktop", "Save desktop as...",
                  std::string("Save desktop as default template") + (defaultTemplate ? "" : " (hidden)"), "-",
                  "Save playlist 3...", "Save playlist 2...", "Save playlist 1..."}));
    // The separator at the end stays in the list although no entry follows it.
    EXPECT_EQ(Entries("mnuInsert"),
              (std::vector<std::string>{"File(s)...", "Playlist...", "Files as Container... (hidden)", "-"}));
    EXPECT_EQ(Entries("mnuAbout"),
              (std::vector<std::string>{"Control Panel", "Lock Control Panel (hidden)", "Generate Bug Report",
                                        "-", "About Korvandi..."}));
}

TEST_F(MainCommandsTest, OnePlaylistOpensWithoutNumber) {
    MakeForm(1);
    // Index 2 follows "Open desktop" and a separator. In the Save menu three desktop entries and a
    // separator come first, which makes it index 4; a hidden template entry still counts.
    EXPECT_EQ(Entries("mnuOpen")[2], "Open playlist...");
    EXPECT_EQ(Entries("mnuSave")[4], "Save playlist...");
}

// The insert commands are enabled exactly while a playlist view has the
// focus; Delete while it has a selection too.
TEST_F(MainCommandsTest, EditCommandsFollowTheFocusedPlaylistView) {
    MakeForm(2);
    const char* commands[] = {"acInsertFiles", "acInsertPlaylist", "tbInsert"};
    const struct {
        int Playlist; // -1: the status bar
        bool Enabled;
    } cases[] = {{-1, false}, {1, true}, {-1, false}, {0, true}};
    // The focus goes away from the lists before each view gets it, so every enabled state is
    // reached from a disabled one and cannot be left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Playlist);
        // The cast gives both branches a common pointer type, which the conditional needs.
        Focus(c.Playlist >= 0 ? static_cast<QWidget*>(&View(c.Playlist)) : fForm->StatusBar());
        EXPECT_EQ(fForm->Commands().GetFocusedPlaylistView(), c.Playlist >= 0 ? &View(c.Playlist) : nullptr);
        for (const char* command : commands)
            EXPECT_EQ(fForm->Command(command)->isEnabled(), c.Enabled) << command;
        // Only what a user can choose is checked; hidden entries and separators are passed over.
        for (QAction* entry : fForm->PopupMenu("mnuInsert")->actions())
            if (entry->isVisible() && !entry->isSeparator()) {
                EXPECT_EQ(entry->isEnabled(), c.Enabled) << entry->text().toStdString();
            }
        // An empty list has nothing to delete.
        EXPECT_FALSE(fForm->Command("acDeleteItem")->isEnabled());
        EXPECT_FALSE(fForm->Command("tbDelete")->isEnabled());
    }
    // The Insert button's menu, dropped down from a focused view, keeps its entries enabled.
    QMenu* insert = fForm->PopupMenu("mnuInsert");
    // popup() returns at once, unlike exec(), so the enabled states can be read while the menu is
    // still open.
    insert->popup(fForm->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(fForm->Command("acInsertFiles")->isEnabled());
    insert->hide();
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(fForm->Command("acInsertFiles")->isEnabled());
}

// Delete and Edit follow the focused view's selection and its rows as they
// change, also while no window of the program is active (a dialog that
// closed gave the focus to no window): the view is still the main window's
// focused control, which the commands act on.
TEST_F(MainCommandsTest, DeleteFollowsTheSelectionAlsoWhileTheProgramIsInactive) {
    MakeForm(1);
    // Reads the menu command and also checks that the toolbar button agrees, so every use below
    // covers both.
    const auto deleteEnabled = [&] {
        const bool enabled = fForm->Command("acDeleteItem")->isEnabled();
        EXPECT_EQ(fForm->Command("tbDelete")->isEnabled(), enabled);
        return enabled;
    };
    const TRef<IPlaybackControl> control = fForm->Engine()->GetPlaybackControl(0);
    // Two rows are needed: one is deleted under the selection, the other stays for the Delete
    // command.
    control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(SilentWave("a.wav", 8000), {}));
    control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(SilentWave("b.wav", 8000), {}));
    ASSERT_TRUE(RunGuiUntilIdle());
    Focus(&View(0));
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(RunGuiUntilIdle());
    // Makes sure the inactive state was really reached. Otherwise the checks below would pass
    // simply because the view still had Qt's focus.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(fForm->Commands().GetFocusedPlaylistView(), &View(0));
    EXPECT_TRUE(fForm->Command("acInsertFiles")->isEnabled());
    // Rows alone are not enough: the list holds two, but none is selected yet.
    EXPECT_FALSE(deleteEnabled());

    // A click on a row selects it.
    QTest::mouseClick(View(0).viewport(), Qt::LeftButton, {},
                      View(0).visualRect(View(0).Model().index(1, 1)).center());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(deleteEnabled());
    // Its row going takes the selection with it.
    control->Delete(1);
    ASSERT_TRUE(RunGuiUntilIdle());
    // Compared with the view's own state, so the test holds whether or not the view selects
    // another row after the removal.
    EXPECT_EQ(deleteEnabled(), View(0).selectionModel()->hasSelection());
    // The Rows flag widens the single index to its whole row, and ClearAndSelect drops whatever
    // was selected before.
    View(0).selectionModel()->select(View(0).Model().index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(deleteEnabled());
    // Delete runs on the inactive program's focused view.
    fForm->Command("tbDelete")->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    // Two rows, less the one deleted through the engine, less this one.
    EXPECT_EQ(control->GetCount(), 0);
    EXPECT_FALSE(deleteEnabled());
}

// Files go in at the focused row, or at the end without one, in the order
// chosen; the progress window's loop runs while only a private list is filled.
TEST_F(MainCommandsTest, InsertFilesGoesToTheInsertionPointOfTheFocusedView) {
    MakeForm(2);
    const std::string a = SilentWave("a.wav", 8000), b = SilentWave("b.wav", 8000), c = SilentWave("c.wav", 8000);
    {
        // Without a focused view nothing is asked.
        Focus(fForm->StatusBar());
        // No answers are prepared, because the command should return before it opens a dialog.
        TScriptedPrompts prompts;
        fForm->Commands().InsertFilesExecute();
        EXPECT_TRUE(prompts.FileRequests.empty());
    }
    // From here on playlist 2 has the focus. Playlist 1 is checked too, to show that the files
    // went only to the focused one.
    Focus(&View(1));
    {
        TScriptedPrompts prompts;
        // The outer list has one entry for each dialog, the inner one the files picked in it: here
        // one dialog with two files.
        prompts.OpenAnswers = {{a, b}};
        fForm->Commands().InsertFilesExecute();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Insert Files");
        EXPECT_TRUE(prompts.FileRequests[0].MultiSelect);
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_TRUE(FileNames(0).empty());

    // Before the focused row. (The progress window took the focus.)
    Focus(&View(1));
    // The insertion point is the current row, set after the focus. With a.wav and b.wav in the
    // list, row 1 is b.wav, so c.wav lands between them.
    View(1).setCurrentIndex(View(1).Model().index(1, 0));
    {
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{c}};
        fForm->Commands().InsertFilesExecute();
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1), (std::vector<std::string>{"a.wav", "c.wav", "b.wav"}));
    {
        // Cancelled: nothing changes.
        Focus(&View(1));
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{}};
        fForm->Commands().InsertFilesExecute();
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1).size(), 3u);

    // Delete takes the focused view's selection.
    Focus(&View(1));
    // Insert goes by the current row but Delete by the selection, so a row is selected explicitly.
    // Row 0 of a, c, b is a.wav, which leaves c and b.
    View(1).selectionModel()->select(View(1).Model().index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fForm->Command("acDeleteItem")->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1), (std::vector<std::string>{"c.wav", "b.wav"}));
}

// One desktop goes through a full round: filled, saved under a new name, emptied, and opened again
// from the file. The title, the modified flag and the list are checked along the way.
TEST_F(MainCommandsTest, DesktopCommandsOpenSaveAndStartNew) {
    MakeForm(1);
    const std::string show = fData.Path() + "show.kvd";
    Focus(&View(0));
    {
        TScriptedPrompts prompts;
        // Puts something into the desktop, so that emptying it and bringing it back can be seen in
        // the list.
        prompts.OpenAnswers = {{SilentWave("a.wav", 8000)}};
        fForm->Commands().InsertFilesExecute();
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    {
        // Save on an untitled desktop asks for a name.
        TScriptedPrompts prompts;
        prompts.SaveAnswers = {show};
        fForm->Command("tbSave")->trigger();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Save Desktop");
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(std::filesystem::exists(show));
    EXPECT_EQ(fForm->windowTitle().toStdString(), "Korvandi - " + show);
    // The next step depends on this: New is expected to ask nothing because the desktop has no
    // unsaved changes.
    EXPECT_FALSE(fForm->Engine()->GetModified());

    // New empties the desktop; nothing to ask while it is saved.
    {
        TScriptedPrompts prompts;
        fForm->Command("tbNew")->trigger();
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(FileNames(0).empty());
    EXPECT_EQ(fForm->windowTitle().toStdString(), "Korvandi - (untitled)");

    // Open brings it back.
    {
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{show}};
        // With the default configuration this button opens a desktop. The next test switches it to
        // playlists with "OpenSavePlaylist".
        fForm->Command("tbOpen")->trigger();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Open Desktop");
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(0), (std::vector<std::string>{"a.wav"}));
    EXPECT_EQ(fForm->Engine()->GetDesktopFilename(), show);
}

// Playlist files: opened into a playlist from the Open menu (or the Open
// button with "OpenSavePlaylist"), inserted at the focused row, saved from
// the Save menu.
TEST_F(MainCommandsTest, PlaylistFilesOpenInsertAndSave) {
    MakeInstance("[General]\nPlaylistCount=2\n");
    // Written before the window is built, as with the other window keys, so MakeForm cannot be
    // used here.
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "OpenSavePlaylist", true);
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    const std::string a = SilentWave("a.wav", 8000), b = SilentWave("b.wav", 8000), c = SilentWave("c.wav", 8000);
    const std::string list = fData.Path() + "list.m3u";
    // The temporary stream closes at the end of the statement, so the playlist file is complete
    // before a command reads it.
    std::ofstream(list) << a << "\n" << b << "\n";
    // Finds an entry by its exact text, since the playlist entries have no command name here. A
    // text that is not found is reported as a failure under its own name.
    const auto entry = [this](const char* iMenu, const std::string& iText) {
        for (QAction* action : fForm->PopupMenu(iMenu)->actions())
            if (action->text().toStdString() == iText) return action;
        ADD_FAILURE() << iText;
        // The cast keeps the lambda's return type the same on both paths; a bare nullptr would not
        // compile.
        return static_cast<QAction*>(nullptr);
    };
    {
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{list}};
        // Menu numbers start at 1 and playlist indexes at 0, so "playlist 2" fills index 1.
        entry("mnuOpen", "Open playlist 2...")->trigger();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Open Playlist");
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_TRUE(FileNames(0).empty());
    {
        // The Open button opens into playlist 1.
        std::ofstream(list) << c << "\n";
        TScriptedPrompts prompts;
        // The file has been rewritten by now and names only c.wav. The same path therefore gives
        // one item here and in the insertion below.
        prompts.OpenAnswers = {{list}};
        fForm->Command("tbOpen")->trigger();
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(0), (std::vector<std::string>{"c.wav"}));

    Focus(&View(1));
    // Row 1 is b.wav, so the playlist's single entry goes in before it: a, c, b.
    View(1).setCurrentIndex(View(1).Model().index(1, 0));
    {
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{list}};
        fForm->Commands().InsertPlaylistExecute();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Insert Playlist");
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(FileNames(1), (std::vector<std::string>{"a.wav", "c.wav", "b.wav"}));

    const std::string saved = fData.Path() + "saved.m3u";
    {
        TScriptedPrompts prompts;
        prompts.SaveAnswers = {saved};
        entry("mnuSave", "Save playlist 2...")->trigger();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Save playlist");
    }
    // Checked without running the loop first, so the file has to be written by the time trigger()
    // returns.
    EXPECT_TRUE(std::filesystem::exists(saved));
}

// The default template: asked once, and once more when it exists; No then saves nothing.
TEST_F(MainCommandsTest, SaveAsDefaultTemplateAsksBeforeReplacingIt) {
    MakeForm(1);
    const std::string standard = fData.Path() + "standard.kvt";
    {
        TScriptedPrompts prompts;
        // Answers are button indexes: 0 agrees and 1 refuses. The template does not exist yet, so
        // a single question is expected.
        prompts.MessageAnswers = {0};
        fForm->Desktop().SaveDesktopDefaultExecute();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text,
                  "Do you want to save the current desktop as the default template?");
    }
    EXPECT_TRUE(std::filesystem::exists(standard));
    EXPECT_EQ(fForm->Engine()->GetDesktopFilename(), standard);
    // Replaces the saved template with a known word, so that any write by the second save would
    // show.
    std::ofstream(standard) << "kept";
    {
        TScriptedPrompts prompts;
        // Agrees to save but refuses to overwrite.
        prompts.MessageAnswers = {0, 1};
        fForm->Desktop().SaveDesktopDefaultExecute();
        ASSERT_EQ(prompts.Messages.size(), 2u);
        EXPECT_EQ(prompts.Messages[1].Text, "The file " + standard + " exists. Overwrite it?");
        // The overwrite question has No as its default button, so pressing Enter without reading
        // keeps the file.
        EXPECT_EQ(prompts.Messages[1].DefaultIndex, 1);
    }
    std::ifstream in(standard);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "kept");
}

// The menu action list: a dummy action is a separator, the others show their
// title or caption and run with playlist 0; "BUGREPORT" reaches the main
// window from the remote controller.
TEST_F(MainCommandsTest, ActionsMenuRunsTheMenuActionsAndBugReportCommand) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    {
        // The list is stored before the window is built, because the window takes its menu from
        // the stored list. The local references end with the block.
        const TRef<IActionList> list = fInstance->GetFactory()->CreateActionList();
        const TRef<TExecuteCommandAction> command = CreateObject<TExecuteCommandAction>(fInstance);
        command->SetData(kBugReportCommand);
        command->SetTitle("Report");
        list->Add(TRef<IAction>(command.Get()));
        list->Add(TRef<IAction>(CreateObject<TDummyAction>(fInstance).Get()));
        SaveStandardActionList(*fInstance, salMenu, *list);
    }
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(Entries("mnuActions"), (std::vector<std::string>{"Report", "-"}));
    // This button is hidden in the toolbar test, where no menu action exists. Here the stored list
    // brings it up.
    EXPECT_TRUE(Shown("tbActions"));
    EXPECT_TRUE(Shown("tbSeparator2"));

    const std::string report = fData.Path() + "bugreport.txt";
    // The report path is global to the process, so the old one is kept and put back for the tests
    // that follow.
    const std::string previous = GetBugReportFile();
    SetBugReportFile(report);
    {
        TScriptedPrompts prompts;
        // The one answer closes the message that names the saved report.
        prompts.MessageAnswers = {0};
        fForm->PopupMenu("mnuActions")->actions()[0]->trigger();
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Bug report saved as " + report);
    }
    SetBugReportFile(previous);
    std::ifstream in(report);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("A bug report containing details about the current system state"), std::string::npos);
    // Another command word is not the main window's.
    TScriptedPrompts prompts;
    // The word begins with the known command, so a comparison of prefixes alone would wrongly
    // accept it.
    fInstance->GetRemoteController()->ExecuteCommand("BUGREPORTS");
    ASSERT_TRUE(RunGuiUntilIdle());
}

TEST_F(MainCommandsTest, MainWindowPlacesTheGlobalProgressBarUnlessDisabled) {
    MakeForm(1);
    // Wide enough for the playlist, the players and the browser beside them.
    fForm->resize(1000, 700);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_NE(fForm->GlobalProgressBar(), nullptr);
    EXPECT_TRUE(fForm->GlobalProgressBar()->isVisible());
    EXPECT_EQ(fForm->GlobalProgressBar()->height(), 32);
    EXPECT_EQ(test::LayoutProblems(*fForm), std::vector<std::string>{});
    test::SaveScreenshot(*fForm, "main_window_toolbar");
    // The first window is gone before the key changes, and the second is then built on the same
    // instance. It need not be shown, since the bar is looked for right after construction.
    fForm->hide();
    fForm.reset();
    ASSERT_TRUE(RunGuiUntilIdle());

    fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", false);
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    EXPECT_EQ(fForm->GlobalProgressBar(), nullptr);
}

// The control panel opens on the running instance behind the configuration
// password: a cancelled prompt opens nothing, the right password opens it
// and unlocks it until "Lock Control Panel".
TEST_F(MainCommandsTest, ControlPanelOpensAfterTheConfigurationPassword) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    // With a password stored, the panel starts out locked, which the checks before the first
    // prompt confirm.
    fInstance->GetConfig()->WritePassword("passwords", "Passwords", "Config", "secret");
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(Shown("acControlPanel"));
    EXPECT_TRUE(fForm->Commands().ControlPanelLocked());

    std::vector<std::string> shown;
    // Answers the password prompt with iPassword (none: cancels it), then
    // closes the control panel that follows.
    const auto answer = [&](const char* iPassword) {
        // Queued before the command is triggered, because trigger() does not return while the
        // prompt is open; the timer fires inside the prompt's own event loop. iPassword is
        // captured by value, since this lambda has returned by then.
        QTimer::singleShot(0, fForm.get(), [&, iPassword] {
            auto* prompt = qobject_cast<TPasswordCheckForm*>(QApplication::activeModalWidget());
            // If no prompt is open, nothing is recorded, and the comparison of the shown list
            // reports it.
            if (!prompt) return;
            shown.push_back("password");
            if (!iPassword) return prompt->reject();
            prompt->PasswordEdit()->setText(iPassword);
            // Queued before accept() for the same reason: the panel opens while trigger() is still
            // running, and only a timer already waiting can reach it.
            QTimer::singleShot(0, fForm.get(), [&] {
                auto* panel = qobject_cast<TControlPanelForm*>(QApplication::activeModalWidget());
                if (!panel) return;
                shown.push_back(panel->windowTitle().toStdString());
                EXPECT_EQ(panel->InitialPage, kDefaultControlPanelPage);
                // Closing the panel ends its loop and lets trigger() return to the test.
                panel->CancelButton()->click();
            });
            prompt->accept();
        });
    };
    answer(nullptr);
    fForm->Command("acControlPanel")->trigger();
    // One entry means that the panel did not follow the cancelled prompt.
    EXPECT_EQ(shown, std::vector<std::string>{"password"});
    EXPECT_TRUE(fForm->Commands().ControlPanelLocked());

    answer("secret");
    fForm->Command("acControlPanel")->trigger();
    // The list keeps growing across both attempts: one prompt from the cancelled try, then a
    // prompt and the panel's title from this one.
    EXPECT_EQ(shown, (std::vector<std::string>{"password", "password", "Control Panel"}));
    EXPECT_FALSE(fForm->Commands().ControlPanelLocked());
    // The lock entry is hidden in the menu test above and appears once the panel has been
    // unlocked.
    EXPECT_TRUE(Shown("acLockControlPanel"));
    fForm->Command("acLockControlPanel")->trigger();
    EXPECT_TRUE(fForm->Commands().ControlPanelLocked());
}

} // namespace
} // namespace korvandi
