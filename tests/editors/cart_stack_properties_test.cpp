/*
 * Builds a cart wall on a test engine, puts two items on the first player's stack and opens the
 * properties dialog from the stack view. The dialog is looked up through the form's static list of
 * open dialogs, so the test must close it again to leave that list empty. Idle() after each step
 * lets queued GUI work finish before the result is read.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include <memory>

#include "editors/edit_playlist_item_form.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/cart_player_form.h"
#include "playout/gui/cart_stack_editor.h"
#include "playout/gui/cart_wall_form.h"
#include "playout_gui/playback_view_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using CartStackPropertiesTest = PlaybackViewTest;

// The stack editor's "Properties" opens the item dialog of the focused stack item.
TEST_F(CartStackPropertiesTest, PropertiesOpensTheDialogOfTheFocusedStackItem) {
    Config().WriteInteger("Korvandi", "Cartwall", "PlayerCountX", 2);
    Config().WriteInteger("Korvandi", "Cartwall", "PlayerCountY", 1);
    MakeEngine();
    fInstance->fEngineInfo = fEngine;
    auto wall = std::make_unique<TCartWallForm>(nullptr, true, fEngine->GetCartwallControl(), fInstance);
    const TRef<IPlaylistItem> first = File("One", 30), second = File("Two", 40);
    fEngine->GetCartwallControl()->GetPlayer(0)->GetStack()->Add(first);
    fEngine->GetCartwallControl()->GetPlayer(0)->GetStack()->Add(second);
    Idle();
    TCartStackTreeView& stack = *wall->Carts()[0]->StackEditor()->StackView();
    ASSERT_EQ(stack.Model().Root()->Children.size(), 2u);
    // The second row is chosen on purpose: an action that always took the first item would fail
    // the FindDialog(second) check.
    stack.setCurrentIndex(stack.Model().IndexOf(stack.Model().Root()->Children[1].get()));
    stack.PropertiesAction()->trigger();
    Idle();
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::OpenDialogs().front();
    EXPECT_EQ(TEditPlaylistItemForm::FindDialog(second), dialog);
    dialog->CancelButton()->click();
    Idle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
    // The wall goes while the engine it was built on still exists.
    wall.reset();
    Idle();
}

} // namespace
