// The PFL player screen object on the real engine's source controls over a
// device that plays silence of each item's length, on the virtual clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "gui/drag_data.h"
#include "playback_view_fixture.h"
#include "playlist/items/command_playlist_item.h"
#include "playout/gui/pfl_tool_window.h"
#include "playout/source_control.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::TTestDragSource;

class PFLToolWindowTest : public test::PlaybackViewTest {
protected:
    // Runs before the base fixture's destructor, so the window is gone while the instance it was
    // made on still exists.
    ~PFLToolWindowTest() override { fWindow.reset(); }
    // Makes, sizes and shows the window, then lets pending work finish. A second call in one test
    // destroys the earlier window, so references to that one must no longer be used.
    TPFLToolWindowForm& Window() {
        fWindow.reset(static_cast<TPFLToolWindowForm*>(
            TPFLToolWindowForm::Class.CreateToolWindow(nullptr, TRef<IInstanceData>(fInstance))));
        fWindow->resize(305, fWindow->GetDefaultHeight());
        fWindow->SetPlaced(true);
        EXPECT_TRUE(test::ShowExposed(*fWindow));
        Idle();
        return *fWindow;
    }
    TRef<IPlaylist> Playlist(const std::vector<TRef<IPlaylistItem>>& iItems) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        for (const TRef<IPlaylistItem>& item : iItems) playlist->Add(item);
        return playlist;
    }
    // An in-program drag of the items as Qt delivers it to the window.
    bool Drag(const TRef<IPlaylist>& iPlaylist, Qt::KeyboardModifiers iKeys = {}) {
        TTestDragSource source(iPlaylist, -1);
        TDragSourceMimeData data(&source, &source);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, iKeys);
        QApplication::sendEvent(fWindow.get(), &enter);
        // As in Qt, a refused enter means that no drop follows. The result is true only when the
        // window accepts both events.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, iKeys);
        QApplication::sendEvent(fWindow.get(), &drop);
        // The source and its data are locals, so work queued by the drop gets to run here while
        // they still exist.
        Idle();
        return drop.isAccepted();
    }
    // The enabled buttons (P)ause, (S)tart, (E)nd, (C)lose, upper case when
    // down, "-" when disabled; then the bar's state and the time panel.
    std::string State() {
        std::string text;
        for (auto [button, letter] : {std::pair{fWindow->PauseButton(), 'p'}, std::pair{fWindow->StartButton(), 's'},
                                      std::pair{fWindow->EndMonButton(), 'e'}, std::pair{fWindow->CloseButton(), 'c'}})
            text += !button->isEnabled() ? '-' : button->isChecked() ? static_cast<char>(std::toupper(letter)) : letter;
        text += fWindow->PositionBar()->isEnabled() ? " bar " : " off ";
        text += std::to_string(fWindow->PositionBar()->value()) + " " + fWindow->TimePanel()->text().toStdString();
        return text;
    }

    std::unique_ptr<TPFLToolWindowForm> fWindow;
};

TEST(PFLBarPosition, RoundsUpAndStandsAtTheStartWithoutALength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        TTimeValue Position, Duration;
        int Bar;
    };
    // The bar counts thousandths of the length: 2.5 of 10 is 250. A position of 0.0001 of 10 would
    // be 0.01 and rounds up to 1, so a started item has left the start. Positions past the end
    // stop at 1000, and a zero, negative or NaN length, or a NaN position, gives 0.
    for (const TCase& c : std::vector<TCase>{{2.5, 10, 250}, {0.0001, 10, 1}, {10, 10, 1000}, {12, 10, 1000},
                                             {0, 10, 0}, {5, 0, 0}, {0, 0, 0}, {5, -1, 0}, {nan, 10, 0}, {5, nan, 0}})
        EXPECT_EQ(PFLBarPosition(c.Position, c.Duration), c.Bar) << c.Position << " / " << c.Duration;
}

TEST_F(PFLToolWindowTest, PreListensADroppedItemOnThePFLDevice) {
    TPFLToolWindowForm& window = Window();
    EXPECT_EQ(State(), "---- off 0 Drag item here");
    EXPECT_EQ(window.GetDefaultHeight(), 73);

    // The item lasts 100 seconds, so one second moves the bar by 10. The drop alone starts
    // playback: Start is down in the next state without a click.
    ASSERT_TRUE(Drag(Playlist({File("Jingle", 100)})));
    ASSERT_TRUE(window.SourceControl());
    EXPECT_NE(dynamic_cast<TPFLSourceControl*>(window.SourceControl().Get()), nullptr);
    EXPECT_EQ(window.SourceControl()->GetItem()->GetTitle(), "Jingle");
    EXPECT_EQ(State(), "pSec bar 0 0:00:00 / 0:01:40");
    Step(3000);
    EXPECT_EQ(State(), "pSec bar 30 0:00:03 / 0:01:37");

    window.PauseButton()->click();
    Idle();
    EXPECT_EQ(State(), "Psec bar 30 0:00:03 / 0:01:37");
    // Three more seconds pass on the clock, but the paused position has to stay at 3.
    Step(3000);
    EXPECT_EQ(window.SourceControl()->GetPosition(), 3);

    // Moving the bar seeks and plays; its last position is the end, as 1000 is.
    window.PositionBar()->setValue(500);
    Idle();
    // 500 of 1000 is half of the 100 seconds. The second played afterwards brings the bar to 510
    // and leaves 49 seconds.
    EXPECT_EQ(window.SourceControl()->GetPosition(), 50);
    EXPECT_TRUE(window.SourceControl()->IsPlaying());
    Step(1000);
    EXPECT_EQ(State(), "pSec bar 510 0:00:51 / 0:00:49");
    window.Seek(1001);
    // No time is stepped between the two seeks, so playback can't account for a difference between
    // the positions.
    const TTimeValue atLast = window.SourceControl()->GetPosition();
    window.Seek(1000);
    EXPECT_EQ(window.SourceControl()->GetPosition(), atLast);

    // Closing unloads the item but keeps the window, which returns to the state it had before the
    // first drop.
    window.CloseButton()->click();
    Idle();
    EXPECT_FALSE(window.SourceControl());
    EXPECT_EQ(State(), "---- off 0 Drag item here");
}

// An item of no length (empty, or not measured yet) plays without moving the
// bar off its start.
TEST_F(PFLToolWindowTest, AnItemOfNoLengthKeepsTheBarAtTheStart) {
    TPFLToolWindowForm& window = Window();
    // Loads the item directly, without a drag. The bar is enabled because an item is loaded,
    // though without a length each position maps to 0, and so does the seek to the middle below.
    window.LoadItem(File("Not measured yet", 0));
    Step(200);
    EXPECT_EQ(window.PositionBar()->value(), 0);
    EXPECT_TRUE(window.PositionBar()->isEnabled());
    window.Seek(500);
    EXPECT_EQ(window.PositionBar()->value(), 0);
}

TEST_F(PFLToolWindowTest, DropsMakeACopyAContainerOrAHookContainer) {
    TPFLToolWindowForm& window = Window();
    TRef<IPlaylistItem> one = File("One", 10);
    // The second argument chooses the hook container. Without it, a single item comes back as a
    // copy, a different object with the same title, and several items come back inside one
    // container.
    TRef<IPlaylistItem> copy = window.ItemOfDroppedPlaylist(Playlist({one}), false);
    EXPECT_NE(copy.Get(), one.Get());
    EXPECT_EQ(copy->GetTitle(), "One");

    TRef<IContainerPlaylistItem> container =
        Supports<IContainerPlaylistItem>(window.ItemOfDroppedPlaylist(Playlist({File("A", 10), File("B", 20)}), false));
    // Supports yields an empty reference when the item is no container, so the test has to stop
    // here before using it.
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 2);

    TRef<IPlaylistItem> hooks =
        window.ItemOfDroppedPlaylist(Playlist({File("A", 10), File("B", 10), File("C", 10)}), true);
    // The hook container takes its title from its items, joined by commas in list order.
    EXPECT_EQ(hooks->GetTitle(), "A, B, C");

    // Refused: nothing to play, an empty list, a drag from the window itself.
    EXPECT_FALSE(Drag(Playlist({})));
    TRef<IPlaylistItem> pause = CreateObject<TBreakPlaylistItem>(TRef<IInstanceData>(fInstance));
    // The list isn't empty here, but a break item on its own gives the player nothing to play.
    EXPECT_FALSE(Drag(Playlist({pause})));
    // Plain text carries no playlist, so it's already turned down at the enter event and no drop
    // needs to be sent.
    QMimeData text;
    text.setText("nothing to load");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(fWindow.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Holds for the whole test: the direct calls of ItemOfDroppedPlaylist only build items and
    // load none, and the refused drags leave the player empty.
    EXPECT_FALSE(window.SourceControl());
}

} // namespace
} // namespace korvandi
