#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>

#include "editors/edit_playlist_item_form.h"
#include "editors/item_property_pages.h"
#include "editors/tag_files_form.h"
#include "playlist/playlist.h"
#include "playout/gui/browser_host.h"
#include "playout/gui/file_browsers.h"
#include "playout_gui/playback_view_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TagFilesFormTest : public PlaybackViewTest {
protected:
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
    enter.setAccepted(true);
    QCoreApplication::sendEvent(form.RightPanel(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.RightPanel(), &drop);
    Idle();
    EXPECT_EQ(form.Dialog(), nullptr);
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
}

} // namespace
