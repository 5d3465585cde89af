/*
 * Drives a list tree view through its menu actions, key presses and hand-made drag events, then
 * checks that list, rows, selection and focus agree. A test builds a list with the fixture's
 * helpers, wraps it with View(), picks rows by title with Select() and acts; Titles(), Rows(),
 * Selected() and Focused() turn the outcome into text such as "B D A" to compare. The tests let
 * the event loop settle through RunGuiUntilIdle() between changing a list and reading it back. The
 * clipboard is shared by the views of the process, so what one view copies decides whether another
 * offers Paste.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "core/object/observable_list.h"
#include "gui/clipboard.h"
#include "gui/persistent_list_tree_view.h"
#include "persistent_list_fixture.h"
#include "playlist/playlist.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::PersistentListFixture;
using test::TScriptedPrompts;

// A list that is observable but not persistent.
class TPlainList final : public TObservableList {
public:
    static const TClassInfo ClassInfo;
    explicit TPlainList(const TCreateArgs& iArgs) : TObservableList(iArgs) {}
};
// Defined outside the class because a static member of class type that is neither inline nor
// constexpr cannot be initialised inside it.
const TClassInfo TPlainList::ClassInfo = ListClassInfo<TPlainList>("TPlainList");

// Shows the title of a playlist item or the caption of an action.
class TTitleView final : public TPersistentListTreeView {
public:
    // A playlist announces its changes under message types of its own.
    TTitleView(TRef<IInstanceData> iInstance, bool iPlaylist)
        : TPersistentListTreeView(nullptr, std::move(iInstance)) {
        // Set while the view is being built, so the types are in place before View() attaches the
        // list and the first change arrives.
        if (iPlaylist) {
            SetListChangeType(kMsgPlaylistChange);
            SetItemChangeTypes(kMsgPlaylistListItemChange, kMsgPlaylistMetadataChange);
        }
        // The single column is why GetNodeText() ignores its column argument and the helpers pass
        // 0.
        Model().SetColumns({"Title"});
        // The height must leave free space under the five rows of the move cases, because
        // PointOf() takes the bottom of the viewport as the place without a row.
        resize(300, 240);
        show();
    }
    // Tries the playlist item first and the action second. An item that is neither gives an empty
    // text, so the helpers that look rows up by title cannot find it.
    QString GetNodeText(TListTreeNode* iNode, int) override {
        if (auto item = Supports<IPlaylistItem>(iNode->Item)) return QString::fromStdString(item->GetTitle());
        if (auto action = Supports<IAction>(iNode->Item)) return QString::fromStdString(action->GetCaption());
        return {};
    }
    // Notes the modifiers and hands the drop on unchanged, so the base class still does the
    // insertion and the test can see what reached it.
    void DropData(const TRef<IPersistentList>& iTargetList, int iIndex, Qt::KeyboardModifiers iShift,
                  const TRef<IPersistentList>& iData) override {
        DropShift = iShift;
        TPersistentListTreeView::DropData(iTargetList, iIndex, iShift, iData);
    }
    // Modifiers of the latest drop that got as far as DropData(); empty until then, as a
    // default-built flag set is.
    Qt::KeyboardModifiers DropShift;
};

// Owns the views and model testers of one test and offers helpers that name rows by title instead
// of by index, so the expectations stay readable after rows have moved.
class PersistentListTreeViewTest : public PersistentListFixture {
protected:
    // Each tester observes the model inside a view, so the testers go before the views. Both go
    // before the base fixture, whose instance the views were built with.
    ~PersistentListTreeViewTest() override {
        fTesters.clear();
        fViews.clear();
    }

    // Gives back a shown view that stays alive until the fixture is destroyed. The tester is
    // attached before the list is set, so the first filling of the model is checked too, and in
    // Fatal mode a broken model rule ends the whole run instead of failing one expectation.
    TTitleView& View(const TRef<IBaseList>& iList) {
        fViews.push_back(std::make_unique<TTitleView>(fInstance, Supports<IPlaylist>(iList) != nullptr));
        TTitleView& view = *fViews.back();
        fTesters.push_back(std::make_unique<QAbstractItemModelTester>(
            &view.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        view.SetList(iList);
        test::RunGuiUntilIdle();
        return view;
    }
    // Takes the first child with the title, so duplicates resolve to the topmost row: in "B D A B
    // C D" the title B means row 0. A missing title records a failure and returns 0, and the
    // caller carries on with the first row.
    static int RowOf(TTitleView& iView, const std::string& iTitle) {
        for (const auto& child : iView.Model().Root()->Children)
            if (iView.GetNodeText(child.get(), 0).toStdString() == iTitle) return child->Row;
        ADD_FAILURE() << "no row " << iTitle;
        return 0;
    }
    // Sets selection and focus independently of each other, without mouse events. Titles are
    // looked up through RowOf(), so with duplicates the topmost row is taken.
    static void Select(TTitleView& iView, const std::vector<std::string>& iTitles,
                       const std::string& iFocus) {
        QItemSelectionModel& selection = *iView.selectionModel();
        // Drops the selected rows but leaves the current index alone, so with an empty iFocus the
        // earlier focus survives this call.
        selection.clearSelection();
        for (const std::string& title : iTitles)
            selection.select(iView.Model().index(RowOf(iView, title), 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the focus without touching the selected rows; the default click behaviour
        // would replace the selection just made.
        if (!iFocus.empty())
            selection.setCurrentIndex(iView.Model().index(RowOf(iView, iFocus), 0),
                                      QItemSelectionModel::NoUpdate);
    }
    // Walks the rows from top to bottom, so the text is in tree order whatever order the rows were
    // selected in: D and then B still gives "B D".
    static std::string Selected(TTitleView& iView) {
        std::string result;
        for (const auto& child : iView.Model().Root()->Children)
            if (iView.selectionModel()->isRowSelected(child->Row, {}))
                result += (result.empty() ? "" : " ") + iView.GetNodeText(child.get(), 0).toStdString();
        return result;
    }
    // An empty text stands for no focused row.
    static std::string Focused(TTitleView& iView) {
        TListTreeNode* node = iView.GetFocusedNode();
        return node ? iView.GetNodeText(node, 0).toStdString() : "";
    }
    // Reads the view's own nodes, not the list. Comparing it with Titles() of the list shows
    // whether the view has followed a change.
    static std::string Rows(TTitleView& iView) {
        std::string result;
        for (const auto& child : iView.Model().Root()->Children)
            result += (result.empty() ? "" : " ") + iView.GetNodeText(child.get(), 0).toStdString();
        return result;
    }
    // The point of a row where a drop goes in the mode (the empty space below
    // the rows for dmNowhere).
    static QPoint PointOf(TTitleView& iView, const std::string& iTitle, TDropMode iMode) {
        // Handled before any row lookup: the empty-space case passes no title, which RowOf() would
        // report as a failure.
        if (iMode == TDropMode::dmNowhere) return {10, iView.viewport()->height() - 2};
        const QRect row = iView.visualRect(iView.Model().index(RowOf(iView, iTitle), 0));
        // The points lie just inside the row's edges, or in its middle for a drop on the node.
        // QRect::bottom() is the last pixel inside the row, so a row with top 0 and height 20
        // gives y = 1 for above, 18 for below and 9 for the middle.
        switch (iMode) {
        case TDropMode::dmAbove:
            return {10, row.top() + 1};
        case TDropMode::dmBelow:
            return {10, row.bottom() - 1};
        default:
            return {10, row.center().y()};
        }
    }
    // Drags data from iSource over iTarget to the point: whether the drop is
    // accepted there, and, when iDrop, the drop itself.
    // oActions: the action offered over the target and the one the drop reported.
    static bool DragTo(TTitleView& iSource, TTitleView& iTarget, QPoint iPoint, bool iDrop,
                       Qt::KeyboardModifiers iShift = Qt::NoModifier,
                       std::pair<Qt::DropAction, Qt::DropAction>* oActions = nullptr) {
        // The events keep a bare pointer to this data. It may live on the stack because
        // sendEvent() delivers each event before it returns.
        TDragSourceMimeData data(&iSource, &iSource);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The events follow the order of a real drag: enter, move, then either drop or leave. Copy
        // and move are both on offer, so the action read back afterwards is the target's choice.
        QDragEnterEvent enter(iPoint, actions, &data, Qt::LeftButton, iShift);
        QApplication::sendEvent(iTarget.viewport(), &enter);
        QDragMoveEvent move(iPoint, actions, &data, Qt::LeftButton, iShift);
        QApplication::sendEvent(iTarget.viewport(), &move);
        // The answer comes from the move event even when a drop follows. The drop is sent although
        // the move was refused, which lets a test check that a refused drop leaves the list as it
        // was.
        const bool accepted = move.isAccepted();
        if (oActions) oActions->first = move.dropAction();
        if (iDrop) {
            QDropEvent drop(iPoint, actions, &data, Qt::LeftButton, iShift);
            QApplication::sendEvent(iTarget.viewport(), &drop);
            if (oActions) oActions->second = drop.dropAction();
        } else {
            // Ends the drag without a drop, so that the next drag over the same view starts from a
            // clean state.
            QDragLeaveEvent leave;
            QApplication::sendEvent(iTarget.viewport(), &leave);
        }
        test::RunGuiUntilIdle();
        return accepted;
    }
    // The commands' states: they follow the selection, the clipboard and the
    // list at all times, so the menu need not open for them.
    static std::string MenuState(TTitleView& iView) {
        // One character per command in the order copy, cut, paste: "-" for hidden, "E" for
        // enabled, "d" for visible but disabled. "E--" thus means that copying works and the other
        // two are not shown.
        std::string result;
        for (QAction* action : {iView.CopyAction(), iView.CutAction(), iView.PasteAction()})
            result += !action->isVisible() ? "-" : action->isEnabled() ? "E" : "d";
        return result;
    }

    // Held by pointer, so the references View() has handed out stay valid when the vector grows.
    std::vector<std::unique_ptr<TTitleView>> fViews;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> fTesters;
};

TEST_F(PersistentListTreeViewTest, CopyAndPasteWithinAListKind) {
    TRef<IPlaylist> list = Playlist({"A", "B", "C", "D"});
    TTitleView& view = View(list);
    EXPECT_EQ(view.ClipboardFormat(), GetClipboardFormatID("Korvandi Playlist"));
    Select(view, {"B", "D"}, "D");
    view.CopyAction()->trigger();
    // Without metadata, in tree order.
    TRef<IPersistentList> selection = Supports<IPersistentList>(view.GetSelection());
    // Comparing with the XML of the view's own selection list avoids spelling out the document
    // here.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), selection->GetXMLUTF8(ofIndent, false));

    // Pasted before the focused row: new items with the same content.
    Select(view, {"A"}, "A");
    // Paste has joined the other two because the clipboard now holds data in this view's own
    // format.
    EXPECT_EQ(MenuState(view), "EEE");
    view.PasteAction()->trigger();
    test::RunGuiUntilIdle();
    EXPECT_EQ(Titles(list), "B D A B C D");
    // Index 0 is the pasted B and index 3 the original, pushed down by the two inserted items.
    // Different objects show that pasting creates items and does not insert the old ones again.
    EXPECT_NE(list->GetItem(0).Get(), list->GetItem(3).Get());
    EXPECT_EQ(Rows(view), "B D A B C D");
    // The focus follows the item, not the row number: A has gone from row 0 to row 2.
    EXPECT_EQ(Focused(view), "A");

    // Without a focused row they go to the end, from the keyboard as well.
    QApplication::setActiveWindow(&view);
    // The window has just been made active and the view now takes the keyboard focus, so that
    // Ctrl+V reaches it as a key press from the user would.
    view.setFocus();
    // Unlike clearSelection() in Select(), clear() also resets the current index, and that is what
    // leaves the view without a focused row.
    view.selectionModel()->clear();
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    test::RunGuiUntilIdle();
    EXPECT_EQ(Titles(list), "B D A B C D B D");
}

TEST_F(PersistentListTreeViewTest, CutPutsTheItemsOnTheClipboardAndKeepsThemWhenItCannotOpen) {
    TRef<IPlaylist> list = Playlist({"A", "B", "C"});
    TTitleView& view = View(list);
    Select(view, {"B"}, "B");
    {
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        // While this guard lives the clipboard cannot be opened for writing, so the cut has to
        // stop before it deletes anything. The guard ends with the block, and the second cut below
        // goes through.
        TClipboardReadGuard busy;
        view.CutAction()->trigger();
        // A fatal check, because the next line indexes the first message.
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Cannot open clipboard: error " + std::to_string(EBUSY));
    }
    test::RunGuiUntilIdle();
    EXPECT_EQ(Titles(list), "A B C");
    // The failed cut has left nothing under the view's format either.
    EXPECT_FALSE(ClipboardHasFormat(view.ClipboardFormat()));

    view.CutAction()->trigger();
    test::RunGuiUntilIdle();
    EXPECT_EQ(Titles(list), "A C");
    EXPECT_EQ(Rows(view), "A C");
    // With B gone, the focus has passed to the row that followed it.
    EXPECT_EQ(Focused(view), "C");
    Select(view, {"A"}, "A");
    view.PasteClipboard();
    test::RunGuiUntilIdle();
    // Inserted before the focused A, so B comes back in a new place and not where it was cut.
    EXPECT_EQ(Titles(list), "B A C");
}

TEST_F(PersistentListTreeViewTest, OtherListKindsAndBadDataAreNotPasted) {
    TRef<IPlaylist> playlist = Playlist({"A"});
    TRef<IActionList> actions = Actions({"x", "y"});
    TTitleView& playlistView = View(playlist);
    TTitleView& actionView = View(actions);
    EXPECT_EQ(ClipboardFormatMimeType(actionView.ClipboardFormat()), "Korvandi ActionList");

    Select(actionView, {"Test x"}, "Test x");
    actionView.CopySelection();
    // Copy and cut are off because this view has no selection, paste because the clipboard holds
    // an action list.
    EXPECT_EQ(MenuState(playlistView), "ddd");
    // Triggered from code although it shows as disabled; the playlist has to stay as it is all the
    // same.
    playlistView.PasteAction()->trigger();
    test::RunGuiUntilIdle();
    EXPECT_EQ(Titles(playlist), "A");

    // Another program's data under the playlist's name: the reader's error, the list unchanged.
    struct TCase {
        const char* Name;
        QByteArray Data;
        std::string Error;
    };
    const std::string actionList = actions->GetXMLUTF8(ofIndent, false);
    // Three ways for the reading to fail under a matching format name: broken markup, well-formed
    // XML whose class does not belong in a playlist, and no content at all.
    const std::vector<TCase> cases = {
        {"malformed", "<Playlist><PlaylistItem", "XML Error"},
        {"an action list", QByteArray::fromStdString(actionList), "Unknown class"},
        {"empty", "", "Not a valid XML file."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PutForeignData("Korvandi Playlist", c.Data);
        // A new script for each case, so the message count starts again from zero.
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        playlistView.PasteAction()->trigger();
        test::RunGuiUntilIdle();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        // Compares the start of the message: for "XML Error" its first nine characters. Details
        // the reader adds after that are not pinned down, and the full text is printed on failure.
        EXPECT_EQ(prompts.Messages[0].Text.substr(0, c.Error.size()), c.Error) << prompts.Messages[0].Text;
        EXPECT_EQ(Titles(playlist), "A");
    }
}

TEST_F(PersistentListTreeViewTest, CommandsFollowTheListAndReadOnly) {
    TRef<IPlaylist> playlist = Playlist({"A"});
    TTitleView& view = View(playlist);
    const QList<QAction*> actions = view.PopupMenu()->actions();
    // Fatal, since the lines below index the actions up to 4.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0], view.CopyAction());
    EXPECT_EQ(actions[1], view.CutAction());
    EXPECT_EQ(actions[2], view.PasteAction());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4], view.DeleteAction());

    auto state = [&] { return MenuState(view); };
    // Nothing is selected yet and the clipboard offers no playlist. The states that follow change
    // one condition at a time.
    EXPECT_EQ(state(), "ddd");
    Select(view, {"A"}, "A");
    EXPECT_EQ(state(), "EEd");
    view.CopySelection();
    EXPECT_EQ(state(), "EEE");
    // Emitting the signals by hand runs whatever the view has tied to opening and closing the
    // menu, without showing a popup that would wait for the user.
    emit view.PopupMenu()->aboutToShow();
    test::SaveScreenshot(*view.PopupMenu(), "persistent_list_menu");
    emit view.PopupMenu()->aboutToHide();
    view.SetReadOnly(true);
    // Read-only hides the commands that would change the list instead of greying them out; copying
    // stays available.
    EXPECT_EQ(state(), "E--");

    // A list that is not persistent has no clipboard format.
    TRef<TPlainList> plain = CreateObject<TPlainList>(fInstance);
    plain->Add(Dummy("P"));
    // Lifted before the list is swapped, so that the states below come from the kind of list;
    // read-only would show as "-".
    view.SetReadOnly(false);
    view.SetList(plain);
    test::RunGuiUntilIdle();
    Select(view, {"P"}, "P");
    // Format 0 means there is none. All three commands are therefore off although P is selected
    // and the clipboard was filled by the copy above.
    EXPECT_EQ(view.ClipboardFormat(), 0);
    EXPECT_EQ(state(), "ddd");
    view.PasteAction()->trigger();
    view.CutAction()->trigger();
    view.CopyAction()->trigger();
    test::RunGuiUntilIdle();
    EXPECT_EQ(plain->GetCount(), 1);
    EXPECT_EQ(MenuState(view), "ddd");
}

// One move inside a view: the selected and focused titles, the place of the drop and the order
// expected afterwards. Titles must be one character long, because the test walks Rows character by
// character. Target stays empty for a drop into the empty space.
struct TMoveCase {
    const char* Name;
    std::vector<std::string> Selected;
    std::string Focus;
    std::string Target;
    TDropMode Mode;
    std::string Rows;
};

TEST_F(PersistentListTreeViewTest, DropsInsideTheViewMoveTheSelection) {
    // Taking B and D out of A B C D E leaves A C E; put in above E they give A C B D E. A drop on
    // a row also inserts before it, so dmOnNode on E ends the same, and B and D dropped on C close
    // up to A B D C E. Selected items keep their relative order, and a drop that leaves the order
    // unchanged is still accepted.
    const std::vector<TMoveCase> cases = {
        {"onto the row after the last selected", {"B", "D"}, "D", "E", TDropMode::dmAbove, "A C B D E"},
        {"on the row after the last selected", {"B", "D"}, "B", "E", TDropMode::dmOnNode, "A C B D E"},
        {"below the last row", {"B", "D"}, "D", "E", TDropMode::dmBelow, "A C E B D"},
        {"into the empty space", {"A", "C"}, "A", "", TDropMode::dmNowhere, "B D E A C"},
        {"to the top", {"D", "E"}, "E", "A", TDropMode::dmAbove, "D E A B C"},
        {"down past others", {"A"}, "A", "D", TDropMode::dmBelow, "B C D A E"},
        {"before itself", {"C"}, "C", "B", TDropMode::dmBelow, "A B C D E"},
        {"the last row below the one before it", {"E"}, "E", "D", TDropMode::dmBelow, "A B C D E"},
        {"around a row", {"B", "D"}, "B", "C", TDropMode::dmOnNode, "A B D C E"},
    };
    for (const TMoveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new list and view for each case, so that no case starts from the order another one
        // left.
        TRef<IPlaylist> list = Playlist({"A", "B", "C", "D", "E"});
        TTitleView& view = View(list);
        Select(view, c.Selected, c.Focus);
        std::pair<Qt::DropAction, Qt::DropAction> actions;
        EXPECT_TRUE(DragTo(view, view, PointOf(view, c.Target, c.Mode), true, Qt::NoModifier, &actions));
        // The view offers a move but reports that nothing was done, because it has already moved
        // the items itself. A Qt item view that is told MoveAction as the source of a drag removes
        // its selected rows.
        EXPECT_EQ(actions, std::make_pair(Qt::MoveAction, Qt::IgnoreAction));
        EXPECT_EQ(Titles(list), c.Rows);
        EXPECT_EQ(Rows(view), c.Rows);
        // The moved items stay selected, the focus stays on its item.
        std::string selected;
        // Builds the expected selection in the new row order. A character counts if it is one of
        // the selected titles, and the spaces match none: "A C B D E" with B and D selected gives
        // "B D".
        for (char title : c.Rows)
            if (std::find(c.Selected.begin(), c.Selected.end(), std::string(1, title)) != c.Selected.end())
                selected += (selected.empty() ? "" : " ") + std::string(1, title);
        EXPECT_EQ(Selected(view), selected);
        EXPECT_EQ(Focused(view), c.Focus);
    }
}

TEST_F(PersistentListTreeViewTest, DragOverRefusesTheSelectionItselfOtherKindsAndReadOnly) {
    TRef<IPlaylist> list = Playlist({"A", "B", "C"});
    TTitleView& view = View(list);
    Select(view, {"B"}, "B");
    // All three zones of the selected row are refused, not just its middle.
    for (TDropMode mode : {TDropMode::dmAbove, TDropMode::dmOnNode, TDropMode::dmBelow})
        EXPECT_FALSE(DragTo(view, view, PointOf(view, "B", mode), false));
    // What is refused is the selected row as a target, not a drop without effect: B on C would go
    // before C, where it already is, and is accepted.
    EXPECT_TRUE(DragTo(view, view, PointOf(view, "C", TDropMode::dmOnNode), false));
    // A refused drop changes nothing.
    EXPECT_FALSE(DragTo(view, view, PointOf(view, "B", TDropMode::dmOnNode), true));
    EXPECT_EQ(Titles(list), "A B C");

    TRef<IActionList> actions = Actions({"x"});
    TTitleView& actionView = View(actions);
    Select(actionView, {"Test x"}, "Test x");
    EXPECT_FALSE(DragTo(actionView, view, PointOf(view, "A", TDropMode::dmAbove), false));
    EXPECT_FALSE(DragTo(actionView, view, PointOf(view, "A", TDropMode::dmAbove), true));
    EXPECT_EQ(Titles(list), "A B C");
    // The owner may take them.
    int ownerDrops = 0;
    // The owner's handlers can admit a kind of data the view itself turned down above. The drop
    // then goes to the owner's handler, which just counts here, so the list keeps its content.
    view.SetOnDragOver([](const QMimeData& iData, TListTreeNode*, TDropMode) {
        return DragDataProviderOf(&iData) != nullptr;
    });
    view.SetOnDragDrop(
        [&](const QMimeData&, TListTreeNode*, TDropMode, Qt::KeyboardModifiers) { ++ownerDrops; });
    EXPECT_TRUE(DragTo(actionView, view, PointOf(view, "A", TDropMode::dmAbove), true));
    EXPECT_EQ(ownerDrops, 1);
    EXPECT_EQ(Titles(list), "A B C");

    view.SetReadOnly(true);
    // The same drag was accepted at the start of the test. Read-only also outranks the owner's
    // drag-over handler, which is still set.
    EXPECT_FALSE(DragTo(view, view, PointOf(view, "C", TDropMode::dmOnNode), false));
}

TEST_F(PersistentListTreeViewTest, DropsFromAnotherViewInsertCopies) {
    TRef<IPlaylist> source = Playlist({"X", "Y", "Z"});
    TRef<IPlaylist> target = Playlist({"A", "B"});
    TTitleView& sourceView = View(source);
    TTitleView& targetView = View(target);
    Select(sourceView, {"X", "Z"}, "Z");
    std::pair<Qt::DropAction, Qt::DropAction> actions;
    EXPECT_TRUE(DragTo(sourceView, targetView, PointOf(targetView, "B", TDropMode::dmAbove), true,
                       Qt::ShiftModifier, &actions));
    // Offered as a copy; the source is told to delete nothing.
    EXPECT_EQ(actions, std::make_pair(Qt::CopyAction, Qt::IgnoreAction));
    EXPECT_EQ(Titles(target), "A X Z B");
    EXPECT_EQ(Titles(source), "X Y Z");
    // Index 1 of the target is the new X and index 0 of the source the old one: equal titles,
    // separate objects.
    EXPECT_NE(target->GetItem(1).Get(), source->GetItem(0).Get());
    EXPECT_EQ(targetView.DropShift, Qt::ShiftModifier);
    EXPECT_EQ(Rows(targetView), "A X Z B");
}

TEST_F(PersistentListTreeViewTest, TheViewHandsItsSelectionToDropTargets) {
    TRef<IPlaylist> list = Playlist({"A", "B"});
    TTitleView& view = View(list);
    // With nothing selected the view is not a source for its own list; the same question gives 0
    // further down, once B is selected.
    EXPECT_EQ(view.GetDragSourceLevel(list), -1);
    Select(view, {"B"}, "B");
    EXPECT_TRUE(view.SupportsDragData(IPlaylist::IID));
    EXPECT_TRUE(view.SupportsDragData(IPersistentList::IID));
    EXPECT_FALSE(view.SupportsDragData(IActionList::IID));
    // The data is a list of the selected items alone, so A is missing from it.
    TRef<IPlaylist> data = Supports<IPlaylist>(view.GetDragData(IPlaylist::IID));
    ASSERT_TRUE(data);
    EXPECT_EQ(Titles(data), "B");
    // Written out instead of EXPECT_THROW because the text of the error is checked as well.
    // ADD_FAILURE() does not throw, so reaching it simply records that no exception came.
    try {
        view.GetDragData(IActionList::IID);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid drag data requested");
    }
    EXPECT_EQ(view.GetDragSourceLevel(list), 0);
    // An unrelated list gives -1 even while rows are selected, and so does the view passed in as
    // an object.
    EXPECT_EQ(view.GetDragSourceLevel(Playlist({})), -1);
    EXPECT_EQ(view.GetDragSourceLevel(TRef<IInterface>(static_cast<IDragDataProvider*>(&view))), -1);
}

TEST_F(PersistentListTreeViewTest, DroppedFileListsGiveTheirLocalFiles) {
    QMimeData drop;
    drop.setData("text/uri-list",
                 "file:///music/one.mp3\r\n#comment\r\nhttp://x/y\r\nfile:///music/two%20b.mp3\r\n");
    TRef<IStrings> files = DropFilesToStrings(drop);
    // Four lines go in and two names come out: the comment and the web address are skipped, and
    // %20 is decoded to a space.
    ASSERT_EQ(files->GetCount(), 2);
    EXPECT_EQ(files->GetItem(0), "/music/one.mp3");
    EXPECT_EQ(files->GetItem(1), "/music/two b.mp3");
    // Data without a file list gives an empty list, not a null reference.
    EXPECT_EQ(DropFilesToStrings(QMimeData())->GetCount(), 0);

    // Dropped files become items of a new playlist, imported with a progress window.
    test::TTempFolder folder;
    const std::string first = folder.WriteFile("first song.mp3"), second = folder.WriteFile("second.mp3");
    // The names are given in reverse alphabetical order, so the checks below can tell that the
    // import keeps the order of the drop. The space in one name also has to survive the way into a
    // URI and back.
    drop.setData("text/uri-list",
                 FileNamesToUriList({QString::fromStdString(second), QString::fromStdString(first)}));
    TScriptedPrompts prompts;
    TRef<IPlaylist> imported = ImportDroppedFiles(fInstance, drop);
    ASSERT_EQ(imported->GetCount(), 2);
    EXPECT_EQ(Required<IFilePlaylistItem>(imported->GetItem(0))->GetFilename(), second);
    EXPECT_EQ(Required<IFilePlaylistItem>(imported->GetItem(1))->GetFilename(), first);
}

TEST_F(PersistentListTreeViewTest, TheDropMarkShowsWhereItemsGo) {
    TRef<IPlaylist> list = Playlist({"Morning show", "News", "Weather", "Traffic"});
    TTitleView& view = View(list);
    // The target is a different row from the selected one: a drop on News itself would be refused,
    // and the highlight of a selected row could be taken for the mark.
    Select(view, {"News"}, "News");
    TDragSourceMimeData data(&view, &view);
    const QPoint point = PointOf(view, "Traffic", TDropMode::dmAbove);
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    // Grabbed between enter and leave, while the drag is still over the view.
    QImage picture = view.viewport()->grab().toImage();
    test::SaveScreenshot(view, "persistent_list_drop_mark");
    // The mark is the highlight colour across the row's top edge.
    const int top = view.visualRect(view.Model().index(RowOf(view, "Traffic"), 0)).top();
    EXPECT_EQ(picture.pixelColor(view.viewport()->width() / 2, top),
              view.palette().color(QPalette::Active, QPalette::Highlight));
    // Once the drag has left, the same pixel must have lost the colour, which shows that it came
    // from the mark.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.viewport(), &leave);
    picture = view.viewport()->grab().toImage();
    EXPECT_NE(picture.pixelColor(view.viewport()->width() / 2, top),
              view.palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(PersistentListTreeViewTest, TheSelectionHidesWhileAnotherWindowIsActive) {
    TTitleView& view = View(Playlist({"A", "B"}));
    TTitleView& other = View(Playlist({"X"}));
    Select(view, {"B"}, "B");
    // Activating the second view is what makes the first one's window inactive.
    QApplication::setActiveWindow(&other);
    const QPoint selectedRow = view.visualRect(view.Model().index(1, 0)).center();
    // Paints the view anew on each call, so it can be asked before and after the setting changes.
    // It samples a pixel near the left edge of B's row.
    auto shown = [&] { return view.viewport()->grab().toImage().pixelColor(2, selectedRow.y()); };
    // The selected row is painted with the plain background, as if it were not selected.
    EXPECT_EQ(shown(), view.palette().color(QPalette::Inactive, QPalette::Base));
    test::SaveScreenshot(view, "persistent_list_inactive");
    view.SetHideSelection(false);
    EXPECT_EQ(shown(), QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
}

} // namespace
} // namespace korvandi
