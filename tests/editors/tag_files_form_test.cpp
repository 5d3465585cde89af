/*
 * Drives the tag files window through its public surface: a playlist handed to the form shows an
 * edit dialog for its item inside the right panel, and a second playlist replaces that dialog.
 * Foreign drag data must open nothing, and the folder tree must start in the right place and
 * order. Each test shows the form and calls Idle() before looking, so that pending work has run.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTreeView>

#include <filesystem>

#include "editors/edit_playlist_item_form.h"
#include "editors/item_property_pages.h"
#include "editors/tag_files_form.h"
#include "playlist/playlist.h"
#include "playout/gui/browser_host.h"
#include "playout/gui/file_browsers.h"
#include "playout_gui/playback_view_fixture.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TagFilesFormTest : public PlaybackViewTest {
protected:
    // The base fixture is constructed first, so fInstance already exists here, and both
    // registrations are done before a test body builds its form.
    TagFilesFormTest() {
        RegisterItemPropertyPages(fInstance->fFactory);
        RegisterBrowserClasses(fInstance->fFactory);
    }
    TRef<IPlaylist> PlaylistOf(const TRef<IPlaylistItem>& iItem) {
        TRef<IPlaylist> playlist = fInstance->fFactory.CreatePlaylist();
        playlist->Add(iItem);
        return playlist;
    }
};

TEST_F(TagFilesFormTest, OpeningASecondFileReplacesTheEmbeddedDialog) {
    TTagFilesForm form(fInstance);
    form.show();
    Idle();
    ASSERT_EQ(form.BrowserHost()->GetBrowserCount(), 1);
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());

    const TRef<IFilePlaylistItem> first = File("First", 100, "A");
    const TRef<IFilePlaylistItem> second = File("Second", 120, "B");
    form.OpenPlaylist(PlaylistOf(first));
    Idle();
    TEditPlaylistItemForm* firstDialog = form.Dialog();
    ASSERT_NE(firstDialog, nullptr);
    EXPECT_EQ(firstDialog->parentWidget(), form.RightPanel());
    EXPECT_TRUE(firstDialog->isVisible());

    form.OpenPlaylist(PlaylistOf(second));
    Idle();
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().front(), form.Dialog());
    // Looked up by item, so this fails if the first item's dialog lingers, even while
    // form.Dialog() already points to the second.
    EXPECT_EQ(TEditPlaylistItemForm::FindDialog(TRef<IPlaylistItem>(first)), nullptr);
    EXPECT_NE(TEditPlaylistItemForm::FindDialog(TRef<IPlaylistItem>(second)), nullptr);
    EXPECT_EQ(form.Dialog()->parentWidget(), form.RightPanel());
}

TEST_F(TagFilesFormTest, ADragWithoutAPlaylistIsRefused) {
    TTagFilesForm form(fInstance);
    form.show();
    Idle();
    QMimeData files;
    files.setText("not a playlist");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // A Qt drop event starts out ignored, which would make the check below pass with no handling
    // at all. Starting from accepted means the flag must be cleared during delivery.
    enter.setAccepted(true);
    QCoreApplication::sendEvent(form.RightPanel(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Sent although the drag was refused, to check that a drop alone opens no dialog either.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.RightPanel(), &drop);
    Idle();
    EXPECT_EQ(form.Dialog(), nullptr);
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
}


// Without a desktop folder the tree opens on the home folder, not on "/";
// its folders are in natural order, letter case ignored.
TEST_F(TagFilesFormTest, TheTreeOpensOnTheDesktopElseTheHomeFolderInOrder) {
    TTempFolder home;
    TTempFolder settings;
    // The names tell the orders apart: plain byte order would put "Delta" before "beta" and "gamma
    // 10" before "gamma 9".
    for (const char* name : {"beta", "Alpha", "gamma 10", "Delta", "gamma 9"})
        std::filesystem::create_directory(home.Path() + name);
    // Path() ends in a separator, as the appended names above rely on; the expected start folder
    // has none, so "/tmp/x/" becomes "/tmp/x".
    const std::string homePath = home.Path().substr(0, home.Path().size() - 1);
    TScopedEnv homeVariable("HOME", homePath.c_str());
    // Nothing is written to this folder, so it offers no user-dirs.dirs, where a desktop folder
    // elsewhere could be configured.
    TScopedEnv settingsVariable("XDG_CONFIG_HOME", settings.Path().c_str());
    EXPECT_EQ(TTagFilesForm::StartFolder(), homePath);
    {
        TTagFilesForm form(fInstance);
        form.show();
        Idle();
        ASSERT_EQ(form.BrowserHost()->GetBrowserCount(), 1);
        auto* pane = dynamic_cast<TBaseDirectoryBrowserForm*>(form.BrowserHost()->GetBrowser(0));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetCaption(), homePath);
        QTreeView& tree = *pane->Tree();
        // The model reads the folder on a thread of its own.
        QSignalSpy loaded(pane->FileSystem(), &QFileSystemModel::directoryLoaded);
        // Waits only while rows are missing: a folder already loaded may send no further signal,
        // and the wait would then time out and fail.
        if (tree.model()->rowCount(tree.rootIndex()) < 5) { ASSERT_TRUE(loaded.wait(10000)); }
        Idle();
        std::vector<std::string> names;
        for (int row = 0; row < tree.model()->rowCount(tree.rootIndex()); ++row)
            names.push_back(tree.model()->index(row, 0, tree.rootIndex()).data().toString().toStdString());
        EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma 9", "gamma 10"}));
        SaveScreenshot(form, "tag_window_home");
    }
    std::filesystem::create_directory(home.Path() + "Desktop");
    EXPECT_EQ(TTagFilesForm::StartFolder(), home.Path() + "Desktop");
}

} // namespace
