/*
 * Drives the on-air playlist view with the input a user or a remote control gives it: keys,
 * clicks, drags, the clipboard, the popup menu and text commands. A test makes the engine, fills
 * the playlist, shows the view and then acts on it. The results are read back mostly from the
 * playlist itself, as titles in order, and otherwise from the view, the prompts or the system log.
 * The engine has to exist before the playlist is filled, because the items go in through its
 * playback control. Input is followed by a run to idle wherever the playlist or the rows need time
 * to catch up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>

#include <cerrno>

#include "audio/tools/audio_tools_library.h"
#include "audio/tools/mixdown.h"
#include "gui/clipboard.h"
#include "gui/drag_data.h"
#include "playback_view_fixture.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Another window of the program that offers a playlist when dragged.
class TListSource final : public QObject, public TSemiInterfacedObject, public IDragDataProvider {
public:
    // Asked for during the drag, so switching Offers off makes the same source, and mime data
    // already built on it, stop offering a playlist.
    bool SupportsDragData(const TGUID& iGUID) override { return Offers && iGUID == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override { return List; }
    // Gives -1 for whatever list is asked about, since the offered playlist lies in none of the
    // view's lists. The drop test expects its items to arrive as copies.
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }

    TRef<IPlaylist> List;
    bool Offers = true;
};

// Adds the steps the tests share: filling the playlist, choosing rows and playing a whole drag
// through the viewport. The helpers work on fControl and fView, so the engine must be made before
// Fill and the view before Select, PointOf or a drag.
class PlaybackViewInputTest : public PlaybackViewTest {
protected:
    // Reads the count and the items under one read bracket, so both belong to the same state of
    // the list. It goes one level deep: a container gives its own title, and its content needs a
    // second call with the inner playlist.
    std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> titles;
        TReadBracket read(iList);
        for (int i = 0; i < iList.GetCount(); ++i)
            titles.push_back(iList.GetItem(i)->GetTitle());
        return titles;
    }
    std::vector<std::string> Titles() { return Titles(Control()); }
    // All items go in under one update bracket, as a single change of the playlist.
    void Fill(const std::vector<TRef<IPlaylistItem>>& iItems) {
        TUpdateBracket bracket(Control());
        for (const auto& item : iItems)
            Control().Add(TRef<IInterface>(item.Get()));
    }
    // Makes a container whose inner items last 10 seconds each. The reference returned by File
    // lives until the end of the statement, which keeps the raw pointer valid until the list has
    // been handed its own reference.
    TRef<IContainerPlaylistItem> Box(const std::string& iTitle, const std::vector<std::string>& iInner) {
        TRef<IContainerPlaylistItem> box = fInstance->GetFactory()->CreateContainerPlaylistItem();
        box->SetTitle(iTitle);
        for (const std::string& title : iInner)
            box->GetPlaylist()->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(File(title, 10).Get())));
        return box;
    }
    // Looks the row up again at each call, so a number means the row's place after the moves made
    // so far. In the expected results row 0 is the first title.
    TListTreeNode* Node(int iRow) { return Root()->Children.at(iRow).get(); }
    TListTreeNode* Node(int iRow, int iChild) { return Node(iRow)->Children.at(iChild).get(); }
    // Replaces the selection and puts the focus on the first node given, whatever its row:
    // {Node(2), Node(1)} focuses row 2. clear() drops the current index as well, so an empty list
    // leaves neither selection nor focus.
    void Select(std::initializer_list<TListTreeNode*> iNodes) {
        QItemSelectionModel& selection = *fView->selectionModel();
        selection.clear();
        for (TListTreeNode* node : iNodes)
            selection.select(fView->Model().IndexOf(node),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the focus without touching the selection just built; another flag could
        // reduce several selected rows to one.
        if (iNodes.size() > 0)
            selection.setCurrentIndex(fView->Model().IndexOf(*iNodes.begin()), QItemSelectionModel::NoUpdate);
    }
    // Turns a drop mode into a pointer position, from which the view has to work out the mode
    // itself. Above and below lie one pixel inside the row's edges, so the point still hits this
    // row and not its neighbour. Without a node the point is just above the viewport's lower edge,
    // which is empty space as long as the rows do not fill the view.
    QPoint PointOf(TListTreeNode* iNode, TDropMode iMode) {
        if (!iNode) return QPoint(10, fView->viewport()->height() - 2);
        const QRect rect = fView->visualRect(fView->Model().IndexOf(iNode, pcTitle));
        switch (iMode) {
        case TDropMode::dmAbove:
            return QPoint(rect.center().x(), rect.top() + 1);
        case TDropMode::dmBelow:
            return QPoint(rect.center().x(), rect.bottom() - 1);
        default:
            return rect.center();
        }
    }
    // Drags the data over the row and drops it there: whether the view
    // accepted it while it hovered.
    bool DragAndDrop(QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                     Qt::KeyboardModifiers iModifiers = {}) {
        // The events come in the order of a real drag: enter, move, then either drop or leave.
        // They go to the viewport because that is where the row coordinates apply.
        const QPoint point = PointOf(iNode, iMode);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, actions, &iData, Qt::LeftButton, iModifiers);
        QCoreApplication::sendEvent(fView->viewport(), &enter);
        QDragMoveEvent move(point, actions, &iData, Qt::LeftButton, iModifiers);
        QCoreApplication::sendEvent(fView->viewport(), &move);
        // The answer is taken from the move event, so true means the view was willing to take the
        // drop, not that the insertion worked. A move that fails after the drop still returns
        // true.
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(point), actions, &iData, Qt::LeftButton, iModifiers);
            QCoreApplication::sendEvent(fView->viewport(), &drop);
            // The view reports no action even after a successful drop. A source told of a move
            // might remove its rows itself, although the view has already moved them.
            EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);
        } else {
            // A refused drag ends with a leave, so the view is not left in the middle of a hover
            // when the next drag begins.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(fView->viewport(), &leave);
        }
        Idle();
        return accepted;
    }
    // Drags the rows selected at the time of the call, with the view as its own source. Select
    // therefore has to come first.
    bool MoveRows(TListTreeNode* iNode, TDropMode iMode) {
        TDragSourceMimeData data(fView.get(), fView.get());
        return DragAndDrop(data, iNode, iMode);
    }
    // The run to idle matters for tests that click or drag at once: they take their positions from
    // the rows' rectangles, which need a shown and laid out view.
    TPlaybackTreeView& ShowView() {
        TPlaybackTreeView& view = MakeView();
        EXPECT_TRUE(ShowExposed(view));
        Idle();
        return view;
    }
};

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each case pairs a set of options with a key. With the Next option, Space fades the first player
// and automation goes on. Escape with Stop fades the player and ends automation, while Break ends
// automation and lets the player run on. With both set, Stop wins, which the fading player shows.
// Without an option the keys change nothing.
TEST_F(PlaybackViewInputTest, SpaceAndEscapeDriveTheAutomationAsTheOptionsSay) {
    struct TCase {
        TPlaylistGUIOptions Options;
        Qt::Key Key;
        // The first player's state afterwards and whether automation still plays.
        TPlayerState FirstPlayer;
        bool StillPlaying;
    };
    const TCase cases[] = {
        {{plgoSpacebarAutomationNext}, Qt::Key_Space, psFading, true},
        {{}, Qt::Key_Space, psPlaying, true},
        {{plgoEscapeAutomationStop}, Qt::Key_Escape, psFading, false},
        {{plgoEscapeAutomationBreak}, Qt::Key_Escape, psPlaying, false},
        {{plgoEscapeAutomationStop, plgoEscapeAutomationBreak}, Qt::Key_Escape, psFading, false},
        {{}, Qt::Key_Escape, psPlaying, true},
    };
    for (const TCase& test : cases) {
        // The case's index in the table, from the distance between its address and the start of
        // the array. This works because the loop takes the cases by reference.
        SCOPED_TRACE(static_cast<int>(&test - cases));
        // Every case starts with a new engine, so the automation state of the previous one cannot
        // carry over. The view goes first because it was built on the control.
        fView.reset();
        fEngine.Reset();
        fControl.Reset();
        MakeEngine();
        Fill({File("A", 60), File("B", 60)});
        TPlaybackTreeView& view = ShowView();
        view.SetGUIOptions(test.Options);
        Control().SetAutomation(true);
        Control().AutomationPlay();
        Idle();
        // Four of the cases differ from the others just in whether this player fades, so the run
        // stops here if it was not playing before the key.
        ASSERT_EQ(Control().GetPlayer(0)->GetState(), psPlaying);
        QTest::keyClick(&view, test.Key);
        Idle();
        EXPECT_EQ(Control().GetPlayer(0)->GetState(), test.FirstPlayer);
        EXPECT_EQ(Control().GetAutomationPlaying(), test.StillPlaying);
    }
}

// Clicks the same link cell twice to see the option go on and off again, then tries the two places
// that must not flip it: a row inside a container and another column of a top-level row.
TEST_F(PlaybackViewInputTest, AClickOnTheLinkCellFlipsTheLinkOfTopLevelRowsOnly) {
    MakeEngine();
    TRef<IFilePlaylistItem> single = File("Single", 10);
    TRef<IContainerPlaylistItem> box = Box("Box", {"Inner"});
    Fill({single, box});
    TPlaybackTreeView& view = ShowView();
    const auto linkCell = [&](TListTreeNode* iNode) {
        return view.visualRect(view.Model().IndexOf(iNode, pcLink)).center();
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, linkCell(Node(0)));
    Idle();
    EXPECT_TRUE(single->GetOptions().Contains(pioLinked));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, linkCell(Node(0)));
    Idle();
    EXPECT_FALSE(single->GetOptions().Contains(pioLinked));
    // The child row of the container.
    const TRef<IPlaylistItem> inner = box->GetPlaylist()->GetItem(0);
    // The inner row has a rectangle to click because its container is expanded; for a row in a
    // collapsed one visualRect would be empty and the click would prove nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, linkCell(Node(1, 0)));
    Idle();
    EXPECT_FALSE(inner->GetOptions().Contains(pioLinked));
    // A click elsewhere in a top-level row changes nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.Model().IndexOf(Node(0), pcDuration)).center());
    Idle();
    EXPECT_FALSE(single->GetOptions().Contains(pioLinked));
}

// The drops follow on from one another, so the order each one leaves is the start of the next. Row
// numbers in Select and Node refer to that order.
TEST_F(PlaybackViewInputTest, RowsMovedByDragGoWhereTheyAreDroppedAndNeverOntoThemselves) {
    MakeEngine();
    TRef<IContainerPlaylistItem> box = Box("Box", {"Inner"});
    Fill({File("A", 10), File("B", 10), File("C", 10), box});
    TPlaybackTreeView& view = ShowView();
    // The later drop below this row goes into the container just because it is expanded, so that
    // state is checked first.
    ASSERT_TRUE(view.isExpanded(view.Model().IndexOf(Node(3))));

    Select({Node(0)});
    EXPECT_TRUE(MoveRows(Node(2), TDropMode::dmBelow));
    EXPECT_THAT(Titles(), ElementsAre("B", "C", "A", "Box"));
    // Selected in reverse, A before C, yet they arrive as C, A: the moved rows keep their order in
    // the playlist, not the order of selection.
    Select({Node(2), Node(1)});
    EXPECT_TRUE(MoveRows(Node(0), TDropMode::dmAbove));
    EXPECT_THAT(Titles(), ElementsAre("C", "A", "B", "Box"));
    // Onto a selected row: refused.
    Select({Node(0), Node(1)});
    EXPECT_FALSE(MoveRows(Node(1), TDropMode::dmBelow));
    EXPECT_THAT(Titles(), ElementsAre("C", "A", "B", "Box"));
    // Below an expanded container: to the top of its inner playlist.
    Select({Node(2)});
    // B leaves row 2 and lands ahead of Inner, at index 0 of the container's list. Below an
    // expanded container the next row on screen is its first child, so the drop goes there.
    EXPECT_TRUE(MoveRows(Node(3), TDropMode::dmBelow));
    EXPECT_THAT(Titles(), ElementsAre("C", "A", "Box"));
    EXPECT_THAT(Titles(*box->GetPlaylist()), ElementsAre("B", "Inner"));
    // Onto the empty space below the rows: to the end.
    Select({Node(0)});
    EXPECT_TRUE(MoveRows(nullptr, TDropMode::dmNowhere));
    EXPECT_THAT(Titles(), ElementsAre("A", "Box", "C"));
}

// Covers two ways a move can go wrong: a target inside the moved container, refused while
// hovering, and an item the target list rejects, found out after the drop. In both the outer and
// the inner list must end as they began.
TEST_F(PlaybackViewInputTest, AContainerIsNeverMovedIntoItselfAndAFailedMovePutsTheItemsBack) {
    MakeEngine();
    TRef<IContainerPlaylistItem> box = Box("Box", {"Inner", "Second"});
    TRef<IPlaylistItem> pause = CreateObject<TBreakPlaylistItem>(TRef<IInstanceData>(fInstance.Get()));
    pause->SetTitle("Pause");
    Fill({File("A", 10), box, pause});
    TPlaybackTreeView& view = ShowView();

    // The container onto one of its own rows, on it and below it.
    Select({Node(1)});
    EXPECT_FALSE(MoveRows(Node(1, 0), TDropMode::dmOnNode));
    EXPECT_FALSE(MoveRows(Node(1, 1), TDropMode::dmBelow));
    EXPECT_THAT(Titles(), ElementsAre("A", "Box", "Pause"));
    EXPECT_THAT(Titles(*box->GetPlaylist()), ElementsAre("Inner", "Second"));
    // Even when asked directly.
    view.MoveSelection(box->GetPlaylist(), 1);
    // This call had no drag before it, so the check has to be in MoveSelection too and not just in
    // the handling of the hover.
    EXPECT_THAT(Titles(), ElementsAre("A", "Box", "Pause"));
    EXPECT_THAT(Titles(*box->GetPlaylist()), ElementsAre("Inner", "Second"));

    // A container takes only cueable items: the break goes back where it stood.
    Select({Node(0), Node(2)});
    // A could go into the container and the break could not. The expected lists show that the move
    // is undone as a whole: A does not stay behind in the box.
    const auto errorLines = [&] {
        std::vector<std::string> errors;
        for (const std::string& line : fLog.Items())
            if (line.rfind("E: ", 0) == 0) errors.push_back(line);
        return errors;
    };
    // Remembers how many errors the log already holds, so that the comparison below sees just
    // those of this move.
    const size_t errorsBefore = errorLines().size();
    const std::string refusal =
        "The item 'Automation Break Point (Pause)' has an invalid type and cannot be added to this playlist.";
    // Stands in for the message box and supplies its one answer; the move would otherwise have to
    // wait for somebody to close it.
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    // Accepted while hovering, since the row itself is a valid target. The item's type is objected
    // to when it is added.
    EXPECT_TRUE(MoveRows(Node(1), TDropMode::dmOnNode));
    EXPECT_THAT(Titles(), ElementsAre("A", "Box", "Pause"));
    EXPECT_THAT(Titles(*box->GetPlaylist()), ElementsAre("Inner", "Second"));
    // The person who dragged sees why; the log has it too.
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, refusal);
    EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
    const std::vector<std::string> errors = errorLines();
    EXPECT_THAT(std::vector<std::string>(errors.begin() + errorsBefore, errors.end()),
                ElementsAre("E: " + refusal));
}

TEST_F(PlaybackViewInputTest, DroppedFilesPlaylistsAndOtherWindowsItemsAreInsertedAtTheRow) {
    MakeEngine();
    Fill({File("A", 10), File("B", 10)});
    ShowView();
    TTempFolder folder;
    // The name mixes umlauts, a dash outside Latin-1 and spaces, so a path that lost its UTF-8 on
    // the way would not compare equal.
    const std::string first = folder.WriteFile("Grüße aus Köln – ein sehr langer Dateiname.mp3");
    const std::string second = folder.WriteFile("second.mp3");
    const auto filename = [&](int iIndex) {
        return Required<IFilePlaylistItem>(Control().GetItem(iIndex))->GetFilename();
    };

    // Files from the file manager: with their full UTF-8 paths, below row A.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                   QUrl::fromLocalFile(QString::fromStdString(second))});
    EXPECT_TRUE(DragAndDrop(files, Node(0), TDropMode::dmBelow));
    // The two files stand between A and B, in the order of the URL list: A, first, second, B.
    ASSERT_EQ(Control().GetCount(), 4);
    EXPECT_EQ(filename(1), first);
    EXPECT_EQ(filename(2), second);
    // With Shift held they arrive as one container.
    EXPECT_TRUE(DragAndDrop(files, nullptr, TDropMode::dmNowhere, Qt::ShiftModifier));
    // The same two files add one entry this time, at the end, and are found inside it.
    ASSERT_EQ(Control().GetCount(), 5);
    const TRef<IContainerPlaylistItem> box = Supports<IContainerPlaylistItem>(Control().GetItem(4));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetPlaylist()->GetCount(), 2);

    // Items of another copy of the program in its own format, above row A.
    TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
    list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(File("Xml", 10).Get())));
    QMimeData xml;
    // The data is the playlist's XML as UTF-8 under the program's own clipboard format, the same
    // one that Cut is expected to put on the clipboard.
    xml.setData(kPlaylistClipboardFormat, AllocGlobalText(list->GetXMLUTF8(ofIndent, true)));
    EXPECT_TRUE(DragAndDrop(xml, Node(0), TDropMode::dmAbove));
    EXPECT_EQ(Titles().front(), "Xml");

    // Another window of the program: a copy of what it offers; refused when it offers no playlist.
    TListSource source;
    source.List = fInstance->GetFactory()->CreatePlaylist();
    TRef<IPlaylistItem> offered = File("Offered", 10);
    source.List->Add(TRef<IInterface>(offered.Get()));
    TDragSourceMimeData fromWindow(&source, &source);
    // The list starts Xml, A here. A drop on the middle of A, which is no container, inserts
    // before it, so the new item takes index 1.
    EXPECT_TRUE(DragAndDrop(fromWindow, Node(1), TDropMode::dmOnNode));
    EXPECT_EQ(Titles().at(1), "Offered");
    // A different object with the same title: the item was copied, and the other window keeps its
    // own.
    EXPECT_NE(Control().GetItem(1).Get(), offered.Get());
    source.Offers = false;
    EXPECT_FALSE(DragAndDrop(fromWindow, Node(1), TDropMode::dmOnNode));
    // Two items at the start, two files, one container, one from XML and one from the window make
    // 7; the refused drag added nothing.
    EXPECT_EQ(Control().GetCount(), 7);
}

// Follows one playlist through cut, paste, copy and the shortcut's action, with the title order
// after each change of the list showing where the items went.
TEST_F(PlaybackViewInputTest, CutCopyAndPasteGoThroughTheClipboard) {
    MakeEngine();
    Fill({File("A", 10), File("B", 10), File("C", 10)});
    TPlaybackTreeView& view = ShowView();

    Select({Node(1)});
    view.CutToClipboard();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "C"));
    // The clipboard owns this object and may replace it at its next change, so it is read here,
    // before anything else is copied.
    const QMimeData& data = *QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data.hasFormat(kPlaylistClipboardFormat));
    // The clipboard also carries the items' file names, beside the program's own format.
    EXPECT_EQ(MimeDataFileNames(data), QStringList{"/music/B.mp3"});

    // Before the focused row; without one at the end.
    Select({Node(1)});
    view.PasteFromClipboard();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "B", "C"));
    // Clearing the selection model removes the focused row too, and with it the place to insert
    // before.
    view.selectionModel()->clear();
    view.PasteFromClipboard();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "B", "C", "B"));
    // Copy leaves the playlist as it is.
    Select({Node(0)});
    view.CopyToClipboard();
    Select({Node(2)});
    view.PasteFromClipboard();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "B", "A", "C", "B"));
    // The view's Ctrl+X does the same.
    Select({Node(4)});
    const QList<QAction*> actions = view.actions();
    const auto cut = std::find_if(actions.begin(), actions.end(), [](QAction* iAction) {
        return iAction->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_X);
    });
    ASSERT_NE(cut, actions.end());
    (*cut)->trigger();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "B", "A", "C"));
}

// The keys reach the view's one Copy, Cut and Paste (a second command on
// the same key would leave the key to neither). While the clipboard cannot
// be opened each says so in the system log, and Cut keeps the items.
TEST_F(PlaybackViewInputTest, CtrlCXAndVWorkTheClipboardAndACutThatCannotOpenItKeepsTheItems) {
    MakeEngine();
    Fill({File("A", 10), File("B", 10), File("C", 10)});
    TPlaybackTreeView& view = ShowView();
    // Shortcuts go to the active window; without a window manager nobody else makes it so.
    QApplication::setActiveWindow(&view);
    // Empties what an earlier test may have left, so the first paste can bring nothing but the
    // item cut here.
    QGuiApplication::clipboard()->clear();
    const auto press = [&](Qt::Key iKey) {
        QTest::keyClick(&view, iKey, Qt::ControlModifier);
        Idle();
    };
    Select({Node(1)});
    press(Qt::Key_X);
    EXPECT_THAT(Titles(), ElementsAre("A", "C"));
    Select({Node(0)});
    press(Qt::Key_V);
    EXPECT_THAT(Titles(), ElementsAre("B", "A", "C"));
    Select({Node(2)});
    press(Qt::Key_C);
    Select({Node(0)});
    press(Qt::Key_V);
    // C was copied from row 2 and pasted before row 0, so it now stands at both ends.
    EXPECT_THAT(Titles(), ElementsAre("C", "B", "A", "C"));

    // Runs the three keys against the same list. Each must report the failure once and change
    // nothing, so the expected titles are the same in every round.
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_C, Qt::Key_V}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        Select({Node(1)});
        // The log goes on growing through the rounds; lines from this position on belong to this
        // key.
        const size_t logged = fLog.Count();
        const std::string busyText = "Cannot open clipboard: error " + std::to_string(EBUSY);
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        {
            // Holds the clipboard while the key is handled, which makes the view's attempt to open
            // it fail as busy. The block releases it before the next round.
            TClipboardReadGuard busy;
            press(key);
        }
        // Shown to the person who pressed the key, and logged.
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, busyText);
        const std::vector<std::string> lines = fLog.Items();
        EXPECT_THAT(std::vector<std::string>(lines.begin() + logged, lines.end()),
                    ElementsAre("E: " + busyText));
        // For Cut this shows that the rows are removed only once the clipboard has taken them.
        EXPECT_THAT(Titles(), ElementsAre("C", "B", "A", "C"));
    }
}

// Cut, copy, paste and delete follow the focused row and the clipboard as
// they change, menu or not: a menu opened on an empty clipboard leaves Paste
// working once something is copied.
TEST_F(PlaybackViewInputTest, TheEditCommandsFollowTheFocusedRowAndTheClipboardWithoutTheMenu) {
    MakeEngine();
    Fill({File("A", 10), File("B", 10), File("C", 10)});
    TPlaybackTreeView& view = ShowView();
    QGuiApplication::clipboard()->clear();
    // Finds a command by its shortcut. The return type is written out because the two returns, a
    // QAction* and nullptr, would otherwise deduce different types.
    const auto command = [&](const QKeySequence& iKey) -> QAction* {
        for (QAction* action : view.actions())
            if (action->shortcut() == iKey) return action;
        ADD_FAILURE() << iKey.toString().toStdString();
        return nullptr;
    };
    QAction* copy = command(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* cut = command(QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* paste = command(QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* remove = view.DeleteAction();
    ASSERT_TRUE(copy && cut && paste);
    // One digit each for copy, cut, paste and delete, in this order. A 1 needs the action to be
    // both visible and enabled, so "0010" means that just Paste can be used.
    const auto states = [&] {
        std::string shown;
        for (QAction* action : {copy, cut, paste, remove})
            shown += (action->isVisible() && action->isEnabled()) ? "1" : "0";
        return shown;
    };
    view.selectionModel()->clear();
    // Raises the menu's signal without opening it, so the commands are set as they would be for a
    // menu opened with no row and an empty clipboard.
    QMetaObject::invokeMethod(view.PopupMenu(), "aboutToShow");
    EXPECT_EQ(states(), "0000");

    Select({Node(0)});
    // Read without running to idle: the commands must follow the focus at once. Paste stays off
    // because the clipboard is still empty.
    EXPECT_EQ(states(), "1101");
    copy->trigger();
    Idle();
    // Paste has come on through the clipboard's change alone; the menu has not been opened again
    // since.
    EXPECT_EQ(states(), "1111");
    Select({Node(2)});
    paste->trigger();
    Idle();
    EXPECT_THAT(Titles(), ElementsAre("A", "B", "A", "C"));
    view.selectionModel()->clear();
    // With no focused row Paste still works, as it can add at the end, while the other three have
    // nothing to act on.
    EXPECT_EQ(states(), "0010");
    QGuiApplication::clipboard()->clear();
    Idle();
    EXPECT_EQ(states(), "0000");
}

// Sends text commands through the remote controller and checks that the view answers those for its
// own playlist. The texts count playlists and players from 1, the code from 0: "PLAYLIST 1" is
// Playlist0, and "PLAYER 1-2" is GetPlayer(1).
TEST_F(PlaybackViewInputTest, ThePlaylistCommandsWorkTheViewOfTheirPlaylistOnly) {
    // Set before the engine is made. The last part looks played items up by their index, so they
    // have to stay in the playlist instead of being cleaned away.
    Config().WriteOnOff(ccMain, "Playlist0", "CleanUpHistory", false);
    MakeEngine();
    TRef<IContainerPlaylistItem> box = Box("Box", {"Inner"});
    Fill({File("A", 10), File("B", 10), box});
    TRef<IRemoteController> remote = CreateObject<TRemoteController>(TRef<IInstanceData>(fInstance.Get()));
    // The controller must be in the instance before the view is made, or the commands given to it
    // below would not reach the view.
    fInstance->fRemote = remote;
    TPlaybackTreeView& view = ShowView();
    const auto focused = [&]() -> std::string {
        TListTreeNode* node = view.GetFocusedNode();
        return node ? view.GetNodeText(node, pcTitle).section(QLatin1Char('\n'), 0, 0).toStdString() : "-";
    };
    // Goes through the controller, not straight to the view, and may hold several commands
    // separated by semicolons.
    const auto run = [&](const std::string& iCommand) {
        remote->ExecuteCommand(iCommand);
        Idle();
    };

    // Cursor: from no row to the first, into and out of containers.
    view.selectionModel()->clear();
    // An invalid index makes sure that no row has the focus, the state from which the first CURSOR
    // DOWN must reach row 0.
    view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    run("PLAYLIST 1 CURSOR DOWN");
    EXPECT_EQ(focused(), "A");
    run("PLAYLIST 1 CURSOR DOWN;PLAYLIST 1 CURSOR DOWN");
    EXPECT_EQ(focused(), "Box");
    // Moves just the focus to the inner row and leaves the selection on Box. Going up must then
    // reach the container, and the count below shows that one row is selected.
    view.selectionModel()->setCurrentIndex(view.Model().IndexOf(Node(2, 0)), QItemSelectionModel::NoUpdate);
    run("PLAYLIST 1 CURSOR UP");
    EXPECT_EQ(focused(), "Box");
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    run("PLAYLIST 1 CURSOR UP");
    EXPECT_EQ(focused(), "B");

    // Moves: other playlists' texts, lower case and long texts are left alone.
    run("PLAYLIST 1 MOVE UP");
    EXPECT_THAT(Titles(), ElementsAre("B", "A", "Box"));
    // Each text differs from a valid command in one respect, such as another playlist, a number
    // that merely begins with 1, a trailing word, an unknown switch word or a player out of range.
    // They go straight to the view, whose false says it did not take them.
    for (const std::string& ignored : std::vector<std::string>{
             "PLAYLIST 2 MOVE UP", "playlist 1 move down", "PLAYLIST 1 MOVE DOWN NOW",
             "PLAYLIST 11 MOVE DOWN", "PLAYLIST 1 MOVE DOWN" + std::string(5000, ' '),
             "PLAYLIST 1 " + std::string(10000, 'X'), "PLAYLIST 1 GUIOPTION Backtiming TOGGLE",
             "PLAYER 1-3 LOAD", "PLAYER 1-0 LOAD", "PLAYER 1-22 LOAD", "PLAYER 2-1 LOAD"}) {
        SCOPED_TRACE(ignored.substr(0, 40));
        EXPECT_FALSE(view.ExecuteCommand(ignored));
    }
    const TPlaylistGUIOptions options = view.GUIOptions();
    run("PLAYLIST 1 GUIOPTION NoSuchOption OFF");
    EXPECT_EQ(view.GUIOptions(), options);
    EXPECT_THAT(Titles(), ElementsAre("B", "A", "Box"));
    EXPECT_TRUE(view.GUIOptions().Contains(plgoBacktiming));
    // B passes Box as a whole and does not enter it: B, A, Box becomes A, B, Box and then A, Box,
    // B.
    run("PLAYLIST 1 MOVE DOWN;PLAYLIST 1 MOVE DOWN");
    EXPECT_THAT(Titles(), ElementsAre("A", "Box", "B"));

    // Display and progress bar options, names without regard to case.
    run("PLAYLIST 1 GUIOPTION backtiming OFF");
    EXPECT_FALSE(view.GUIOptions().Contains(plgoBacktiming));
    EXPECT_EQ(Cell(0, pcTime), "NEXT - A");
    // ON/OFF is the word that flips an option, so backtiming, just switched off, comes back on.
    // The same word turns Split off below, as it was on.
    run("PLAYLIST 1 GUIOPTION BACKTIMING ON/OFF");
    EXPECT_TRUE(view.GUIOptions().Contains(plgoBacktiming));
    run("PLAYLIST 1 PROGRESSBAR enabled OFF");
    EXPECT_FALSE(view.ProgressBarOptions().Contains(pboEnabled));
    run("PLAYLIST 1 PROGRESSBAR Split ON/OFF");
    EXPECT_FALSE(view.ProgressBarOptions().Contains(pboSplit));

    // Loading a player with the focused item; digits above the player count do nothing.
    Select({Node(0)});
    run("PLAYER 1-2 LOAD");
    // The player holds the playlist's own item, not a copy of it.
    EXPECT_EQ(Control().GetPlayer(1)->GetItem().Get(), Control().GetItem(0).Get());
    view.selectionModel()->clear();
    view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    // The player number is valid here; the command is refused because no row has the focus to load
    // from.
    EXPECT_FALSE(view.ExecuteCommand("PLAYER 1-1 LOAD"));

    // Played, recycled, skipped and deleted.
    Select({Node(0), Node(1)});
    run("PLAYLIST 1 MARKASPLAYED");
    EXPECT_EQ(Control().GetMetadata(0)->GetState(), pisHistory);
    EXPECT_EQ(Control().GetMetadata(1)->GetState(), pisHistory);
    Select({Node(1)});
    // Works on the selection, so A, which was marked along with Box, stays in the history until
    // the command with ALL, which reaches it although it is not selected.
    run("PLAYLIST 1 RECYCLE");
    EXPECT_NE(Control().GetMetadata(1)->GetState(), pisHistory);
    EXPECT_EQ(Control().GetMetadata(0)->GetState(), pisHistory);
    run("PLAYLIST 1 RECYCLE ALL");
    EXPECT_NE(Control().GetMetadata(0)->GetState(), pisHistory);
    Select({Node(2)});
    run("PLAYLIST 1 DELETE");
    EXPECT_THAT(Titles(), ElementsAre("A", "Box"));
}

// Compares the visible entries as one line of text, in menu order, for a selection of several
// rows, a played row, a mix of both and a row still to come.
TEST_F(PlaybackViewInputTest, TheMenuShowsTheEntriesThatApplyToTheSelection) {
    Config().WriteOnOff(ccMain, "Playlist0", "CleanUpHistory", false);
    MakeEngine();
    Fill({File("A", 10), File("B", 10), File("C", 10)});
    TPlaybackTreeView& view = ShowView();
    QGuiApplication::clipboard()->clear();
    // Each call raises aboutToShow first, so the entries are brought up to date with the selection
    // and the features of that moment. Separators are left out and disabled entries are marked
    // "(off)".
    const auto entries = [&] {
        QMenu& menu = *view.PopupMenu();
        QMetaObject::invokeMethod(&menu, "aboutToShow");
        std::string shown;
        for (QAction* action : menu.actions())
            if (action->isVisible() && !action->isSeparator())
                shown += (shown.empty() ? "" : ", ") + action->text().toStdString() +
                         (action->isEnabled() ? "" : " (off)");
        return shown;
    };

    Select({Node(0), Node(1)});
    EXPECT_EQ(entries(), "Create Container, Create Hook Container, This Playlist..., Automation, Copy, Cut, "
                         "Paste (off), Delete, Mark as Played");
    // Puts A into the history, after which its menu offers Recycle in place of Mark as Played.
    Control().MoveToHistory(Control().GetItem(0));
    Idle();
    Select({Node(0)});
    EXPECT_EQ(entries(), "Create Container, Create Hook Container, This Playlist..., Automation, Copy, Cut, "
                         "Paste (off), Delete, Skip to here, Recycle, Timing");
    Select({Node(0), Node(1)});
    // One played row and one unplayed row together get both entries, each having something to act
    // on.
    EXPECT_THAT(entries(), HasSubstr("Delete, Mark as Played, Recycle"));
    Select({Node(1)});
    EXPECT_THAT(entries(), HasSubstr("Skip to here, Item Options, Timing"));
    // The option menus come with the runtime playlist options.
    fInstance->fFeatures = {kfRuntimePlaylistOptions};
    EXPECT_THAT(entries(), HasSubstr("This Playlist..., Options, GUI Options, Progress Bar, Automation"));

    // The picture is made just when a folder for screenshots is given; otherwise the test ends
    // here.
    if (const std::string folder = ScreenshotFolder(); !folder.empty()) {
        QMenu& menu = *view.PopupMenu();
        menu.popup(view.mapToGlobal(QPoint(40, 40)));
        RunGuiUntilIdle();
        // The menu is a window of its own and does not appear in a grab of the view, so it is
        // painted in at the position where it was opened.
        QImage picture = view.grab().toImage();
        {
            // The block ends the painter before the picture is saved.
            QPainter painter(&picture);
            painter.drawPixmap(QPoint(40, 40), menu.grab());
        }
        QDir().mkpath(QString::fromStdString(folder));
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/playlist_view_menu.png")));
        menu.hide();
    }
}

// The mixdown entries come with the mixdown module and the feature, and open
// its window for the selection or for the whole playlist.
TEST_F(PlaybackViewInputTest, TheMixdownEntriesOpenTheModulesWindowForTheirItems) {
    // The view finds the module by its interface, as the program's assembly enters it.
    RegisterInterfaces(AudioToolsInterfaces());
    MakeEngine();
    Fill({File("A", 10), File("B", 20), File("C", 40)});
    TPlaybackTreeView& view = ShowView();
    std::vector<TTimeValue> shown;
    // Takes the place of opening the window and notes the length of the mixdown, which tells which
    // items were passed. It refers to a local list, so it has to be removed before the test
    // returns.
    TMixdownModule::SetShowProc([&](TMixdown& ioMixdown) { shown.push_back(ioMixdown.GetDuration()); });
    // Searches the submenus before the top level, because the two mixdown entries need not be in
    // the same menu. The menu is brought up to date at each call.
    const auto entry = [&](const char* iCaption) -> QAction* {
        QMetaObject::invokeMethod(view.PopupMenu(), "aboutToShow");
        for (QMenu* menu : view.PopupMenu()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == iCaption) return action;
        for (QAction* action : view.PopupMenu()->actions())
            if (action->text() == iCaption) return action;
        ADD_FAILURE() << iCaption;
        return nullptr;
    };

    Select({Node(0), Node(2)});
    // Hidden without the module, and hidden again below with the module but without the feature.
    // The entry needs both, and both are looked up when the menu is about to show, not when the
    // view is made.
    EXPECT_FALSE(entry("Mixdown selection")->isVisible());
    fInstance->fModules->Add(CreateObject<TMixdownModule>(TRef<IInstanceData>(fInstance)));
    EXPECT_FALSE(entry("Mixdown...")->isVisible());
    fInstance->fFeatures = {kfMixdown};
    ASSERT_TRUE(entry("Mixdown selection")->isVisible());
    entry("Mixdown selection")->trigger();
    ASSERT_TRUE(entry("Mixdown...")->isVisible());
    entry("Mixdown...")->trigger();
    // A and C give 10 + 40 = 50 for the selection, and the whole playlist gives 10 + 20 + 40 = 70.
    EXPECT_EQ(shown, (std::vector<TTimeValue>{50, 70}));

    view.selectionModel()->clear();
    // The module and the feature are still there, so it is the missing selection that hides the
    // entry.
    EXPECT_FALSE(entry("Mixdown selection")->isVisible());
    TMixdownModule::SetShowProc(nullptr);
}

} // namespace
