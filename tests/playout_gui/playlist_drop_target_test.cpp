/*
 * Tests what a playlist drop target offers its owner when data is dragged over its window. The
 * helpers send Qt drag events straight to the window, so each has been handled when sendEvent
 * returns. Entering makes a pending item from the data and asks the OnDragOver callback whether to
 * accept it; dropping hands that item to OnDrop. The item is gone after a drop or a leave. A test
 * therefore enters with the same data before it drops.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "gui/clipboard.h"
#include "playback_view_fixture.h"
#include "playlist/playlist.h"
#include "playout/gui/playlist_drop_target.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class PlaylistDropTargetTest : public PlaybackViewTest {
protected:
    PlaylistDropTargetTest() {
        fTarget = std::make_unique<TPlaylistDropTarget>(&fWindow, TRef<IInstanceData>(fInstance.Get()));
        fTarget->SetOnDrop([this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem) {
            fDropped.push_back(iItem->GetTitle());
        });
    }
    // Ends the target while fDropped, which its callback fills, still exists; by the reverse order
    // of the members fDropped would go first.
    ~PlaylistDropTargetTest() override { fTarget.reset(); }

    void AcceptAll() {
        fTarget->SetOnDragOver(
            [](TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool& ioAccept) { ioAccept = true; });
    }
    // Enters the window with the data: whether the drag is accepted.
    bool Enter(QMimeData& iData) {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &iData, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&fWindow, &event);
        // Both copy and move are offered, so a drag accepted with another action than copy counts
        // as refused here.
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    bool Drop(QMimeData& iData) {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &iData, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&fWindow, &event);
        return event.isAccepted();
    }
    void Leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&fWindow, &event);
    }

    QWidget fWindow;
    std::unique_ptr<TPlaylistDropTarget> fTarget;
    std::vector<std::string> fDropped;
};

TEST_F(PlaylistDropTargetTest, FilesOfferTheFirstOneOnlyByItsFullPath) {
    TTempFolder folder;
    // The umlauts and the dash lie outside ASCII, so the path has to survive the way through
    // QString and QUrl unchanged.
    const std::string first = folder.WriteFile("Überlänge – " + std::string(300, 'x') + ".mp3");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                   QUrl::fromLocalFile(QString::fromStdString(folder.WriteFile("b.mp3"))),
                   QUrl::fromLocalFile(QString::fromStdString(folder.WriteFile("c.mp3")))});
    // Without OnDragOver every drag is refused.
    EXPECT_FALSE(Enter(files));
    // The refused drag has an item all the same: it is made before the owner has its say, as
    // OnDragOver receives it.
    ASSERT_TRUE(fTarget->PendingItem());
    EXPECT_EQ(Required<IFilePlaylistItem>(fTarget->PendingItem())->GetFilename(), first);

    AcceptAll();
    EXPECT_TRUE(Enter(files));
    EXPECT_EQ(Required<IFilePlaylistItem>(fTarget->PendingItem())->GetFilename(), first);
    EXPECT_TRUE(Drop(files));
    ASSERT_EQ(fDropped.size(), 1u);
    EXPECT_FALSE(fTarget->PendingItem());
}

TEST_F(PlaylistDropTargetTest, ItemsOfAnotherCopyOfferTheFirstItemAndBadDataNone) {
    AcceptAll();
    TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
    list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(File("First", 10, "Artist").Get())));
    list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(File("Second", 10).Get())));
    QMimeData xml;
    xml.setData(kPlaylistClipboardFormat, AllocGlobalText(list->GetXMLUTF8(ofIndent, true)));
    EXPECT_TRUE(Enter(xml));
    ASSERT_TRUE(fTarget->PendingItem());
    EXPECT_EQ(fTarget->PendingItem()->GetTitle(), "First");
    EXPECT_EQ(fTarget->PendingItem()->GetArtistsString(), "Artist");
    // Leaving clears the item; a new drag makes a new one.
    const TRef<IPlaylistItem> before = fTarget->PendingItem();
    Leave();
    EXPECT_FALSE(fTarget->PendingItem());
    EXPECT_TRUE(Enter(xml));
    // The reference in before keeps the old item alive, so its address cannot be used again and a
    // different pointer proves a new object.
    EXPECT_NE(fTarget->PendingItem().Get(), before.Get());
    EXPECT_TRUE(Drop(xml));
    EXPECT_EQ(fDropped, std::vector<std::string>{"First"});

    // Broken XML, an empty playlist, plain text and no files: no item, refused.
    QMimeData broken, empty, text;
    broken.setData(kPlaylistClipboardFormat, "<Playlist><Item");
    empty.setData(kPlaylistClipboardFormat,
                  AllocGlobalText(fInstance->GetFactory()->CreatePlaylist()->GetXMLUTF8(ofIndent, true)));
    // A path given as plain text is not a URL, so it must not be taken for a dropped file.
    text.setText("/music/a.mp3");
    for (QMimeData* data : {&broken, &empty, &text}) {
        EXPECT_FALSE(Enter(*data));
        EXPECT_FALSE(fTarget->PendingItem());
    }
    // An owner that fails refuses the drop and shows why.
    fTarget->SetOnDrop([](TPlaylistDropTarget&, const TRef<IPlaylistItem>&) { throw Exception("failed"); });
    EXPECT_TRUE(Enter(xml));
    // The prompts must be in place before the drop, since the message comes up while the drop
    // event is still being handled.
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    EXPECT_FALSE(Drop(xml));
    EXPECT_EQ(fDropped.size(), 1u);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "failed");
    EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
}

} // namespace
