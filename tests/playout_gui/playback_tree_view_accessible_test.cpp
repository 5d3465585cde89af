#include "playout/gui/playback_tree_view_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>

#include <cmath>

#include "playback_view_fixture.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class PlaybackViewAccessibleTest : public PlaybackViewTest {
protected:
    // The view's object as a screen reader gets it.
    QAccessibleInterface& Tree() {
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(fView.get());
        EXPECT_NE(tree, nullptr);
        return *tree;
    }
    static std::string Name(QAccessibleInterface* iObject) {
        return iObject ? iObject->text(QAccessible::Name).toStdString() : "(none)";
    }
    // The states a row answers, as letters: s selectable, f focusable,
    // m multi-selectable, F focused, S selected, x invalid.
    static std::string States(QAccessibleInterface& iObject) {
        const QAccessible::State state = iObject.state();
        std::string letters;
        for (const auto& [on, letter] : {std::pair{state.selectable, 's'}, {state.focusable, 'f'},
                                         {state.multiSelectable, 'm'}, {state.focused, 'F'},
                                         {state.selected, 'S'}, {state.invalid, 'x'}})
            if (on) letters += letter;
        return letters;
    }
};

TEST_F(PlaybackViewAccessibleTest, TheViewIsAListOfItemRowsNamedAfterTheirTitles) {
    MakeEngine();
    fInstance->fFoundEngine = fEngine.Get();
    IFactory& factory = *fInstance->GetFactory();
    TRef<IRegionContainerPlaylistItem> regions = factory.CreateRegionContainerPlaylistItem();
    regions->SetTitle("Regions");
    regions->GetContent(1)->Add(File("N1", 5));
    TRef<IFilePlaylistItem> fixed = File("Fixed", 10);
    fixed->SetTiming(timHard);
    fixed->SetFixTime(fClock.Now() - std::floor(fClock.Now()) + 1.0 / 24);
    {
        TUpdateBracket bracket(Control());
        Control().SetBaseTime(fClock.Now());
        Control().Add(File("A", 10));
        Control().Add(File("B", 10));
        Control().Add(regions);
        Control().Add(fixed);
    }
    TPlaybackTreeView& view = MakeView();
    ASSERT_TRUE(ShowExposed(view));
    Idle();

    QAccessibleInterface& tree = Tree();
    EXPECT_EQ(tree.role(), QAccessible::List);
    EXPECT_EQ(Name(&tree), "Playlist");
    // A, B, the region container, the underrun row and the fixed item.
    ASSERT_EQ(tree.childCount(), 5);
    std::vector<std::string> names;
    for (int i = -1; i <= tree.childCount(); ++i)
        names.push_back(Name(tree.child(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"(none)", "A", "B", "Regions", "(none)", "Fixed", "(none)"}));
    QAccessibleInterface* a = tree.child(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ListItem);
    EXPECT_EQ(a->parent(), &tree);
    EXPECT_EQ(tree.indexOfChild(tree.child(1)), 1);
    // The same row gives the same object.
    EXPECT_EQ(tree.child(0), a);
    EXPECT_TRUE(tree.state().readOnly && tree.state().focusable);

    // The row under a point, and nothing outside the rows.
    const QRect rowB = tree.child(1)->rect();
    ASSERT_FALSE(rowB.isEmpty());
    EXPECT_EQ(tree.childAt(rowB.center().x(), rowB.center().y()), tree.child(1));
    EXPECT_EQ(tree.childAt(rowB.center().x(), tree.rect().bottom() + 50), nullptr);

    // States follow the selection and the focus in the multi-select view.
    QItemSelectionModel& selection = *view.selectionModel();
    selection.clear();
    selection.select(view.Model().IndexOf(Root()->Children[1].get()),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(view.Model().IndexOf(Root()->Children[1].get()), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(States(*tree.child(0)), "sfm");
    EXPECT_EQ(States(*tree.child(1)), "sfmFS");
    view.clearFocus();
    EXPECT_FALSE(tree.state().focused);
    EXPECT_EQ(tree.focusChild(), nullptr);
    // Under a real X server a widget takes the focus only in the active window.
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(tree.state().focused);
    EXPECT_EQ(tree.focusChild(), tree.child(1));

    // A title change shows in the name.
    Control().GetItem(1)->SetTitle("B2");
    Idle();
    EXPECT_EQ(Name(tree.child(1)), "B2");
}

TEST_F(PlaybackViewAccessibleTest, ARemovedRowsObjectAnswersAsForAMissingItem) {
    MakeEngine();
    fInstance->fFoundEngine = fEngine.Get();
    Control().Add(File("A", 10));
    Control().Add(File("B", 10));
    MakeView();
    Idle();
    QAccessibleInterface& tree = Tree();
    QAccessibleInterface* a = tree.child(0);
    ASSERT_NE(a, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(a);

    Control().Delete(0);
    Idle();
    ASSERT_EQ(tree.childCount(), 1);
    EXPECT_EQ(Name(tree.child(0)), "B");
    // Still the same object, answering without its row.
    ASSERT_EQ(QAccessible::accessibleInterface(id), a);
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(Name(a), "");
    EXPECT_EQ(States(*a), "x");
    EXPECT_TRUE(a->rect().isEmpty());
    EXPECT_EQ(tree.indexOfChild(a), -1);

    // They are kept for a screen reader still holding them; beyond a bound
    // the oldest are freed as new ones are made, those of live rows never.
    std::vector<QAccessible::Id> gone{id};
    for (size_t i = 0; i < TPlaybackTreeViewAccessible::kKeptDetachedRows + 1; ++i) {
        Control().Add(File("X" + std::to_string(i), 10));
        Idle();
        gone.push_back(QAccessible::uniqueId(tree.child(1)));
        Control().Delete(1);
        Idle();
    }
    const QAccessible::Id b = QAccessible::uniqueId(tree.child(0));
    Control().Add(File("Y", 10));
    Idle();
    ASSERT_NE(tree.child(1), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(gone[0]), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(gone[1]), nullptr);
    EXPECT_NE(QAccessible::accessibleInterface(gone[2]), nullptr);
    EXPECT_NE(QAccessible::accessibleInterface(gone.back()), nullptr);
    ASSERT_NE(QAccessible::accessibleInterface(b), nullptr);
    EXPECT_EQ(Name(QAccessible::accessibleInterface(b)), "B");

    // The view going frees the objects it made.
    fView.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(b), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(gone.back()), nullptr);
}

// What the view tells screen readers: each event's kind and the name of the child it names.
std::vector<std::pair<QAccessible::Event, std::string>> gToldEvents;

void RecordEvent(QAccessibleEvent* iEvent) {
    if (iEvent->type() != QAccessible::Focus && iEvent->type() != QAccessible::SelectionAdd &&
        iEvent->type() != QAccessible::SelectionRemove)
        return;
    QAccessibleInterface* object = iEvent->accessibleInterface();
    gToldEvents.emplace_back(iEvent->type(),
                             object ? object->text(QAccessible::Name).toStdString() : std::string("(none)"));
}

TEST_F(PlaybackViewAccessibleTest, FocusAndSelectionEventsNameTheRowThatChanged) {
    MakeEngine();
    fInstance->fFoundEngine = fEngine.Get();
    for (const char* title : {"A", "B", "C"})
        Control().Add(File(title, 10));
    TPlaybackTreeView& view = MakeView();
    ASSERT_TRUE(ShowExposed(view));
    Idle();
    // Several columns: an event counting cells would name a row further down, or none.
    ASSERT_GT(view.Model().columnCount(), 1);
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());

    // A screen reader asked for the view's object.
    Tree();
    gToldEvents.clear();
    const TAccessibleEventReceiver previous = SetAccessibleEventReceiver(&RecordEvent);
    view.setCurrentIndex(view.Model().IndexOf(Root()->Children[1].get(), 1));
    view.setCurrentIndex(view.Model().IndexOf(Root()->Children[2].get(), 2));
    SetAccessibleEventReceiver(previous);

    using E = QAccessible::Event;
    const std::vector<std::pair<E, std::string>> told{
        {QAccessible::SelectionAdd, "B"}, {QAccessible::Focus, "B"},
        {QAccessible::SelectionAdd, "C"}, {QAccessible::SelectionRemove, "B"}, {QAccessible::Focus, "C"}};
    EXPECT_EQ(gToldEvents, told);
}

TEST_F(PlaybackViewAccessibleTest, TheViewOfOneOfSeveralPlaylistsIsNumbered) {
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 2);
    fEngine = TPlaybackEngine::Create(fInstance);
    fEngine->Initialize();
    fInstance->fFoundEngine = fEngine.Get();
    fControl = fEngine->GetPlaybackControl(1);
    MakeView();
    EXPECT_EQ(Name(&Tree()), "Playlist 2");
    EXPECT_EQ(Tree().childCount(), 0);
    EXPECT_EQ(Tree().child(0), nullptr);
}

} // namespace
