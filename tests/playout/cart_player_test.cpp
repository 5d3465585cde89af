/*
 * Drives single carts through starts, stops, fades, text commands and item changes, and checks
 * their state, stack position and triggers. A cart holds a stack of items and plays one at a time:
 * filling the stack loads the first item, and a stop or the end of an item rewinds a single item
 * or loads the next one. Loading mostly runs on a build thread, so tests wait with
 * WaitForStackItem or WaitForState before they look. Text commands reach a cart by its number,
 * which is its index plus one.
 */
#include <gtest/gtest.h>

#include "cart_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Creates carts without a wall around them; the count passed in just sets how many trigger indexes
// a cart accepts.
class CartPlayerTest : public CartTest {
protected:
    // Cart iIndex of a wall of iCount carts, with a lock of its own.
    TRef<TCartPlayerControl> Cart(int iIndex = 0, int iCount = 3) {
        TRef<TCartPlayerControl> cart = TCartPlayerControl::Create(Instance(), nullptr, iIndex, iCount);
        cart->AddObserver(fLog.Handle());
        return cart;
    }
    // A cart whose stack holds the items, with the first one loaded.
    TRef<TCartPlayerControl> LoadedCart(std::initializer_list<TRef<IPlaylistItem>> iItems) {
        TRef<TCartPlayerControl> cart = Cart();
        TRef<IPlaylist> stack = cart->GetStack();
        {
            // Holds back the stack's change notices until the scope ends, so the cart sees the
            // complete stack at once. The scope has to close before the wait below, or the load
            // would not have begun.
            TUpdateBracket bracket(*stack);
            for (const TRef<IPlaylistItem>& item : iItems)
                stack->Add(item);
        }
        // EXPECT is used because ASSERT cannot return from a function with a result. A cart that
        // fails to load is still handed to the test.
        EXPECT_TRUE(WaitForStackItem(*cart, 0));
        return cart;
    }
    // The cart has to be loaded already. A failed ASSERT leaves this helper only, and the test
    // goes on.
    void PlayFor(IPlayerControl& iCart, uint64_t iMilliseconds) {
        iCart.Start();
        ASSERT_EQ(iCart.GetState(), psPlaying);
        Run(iMilliseconds);
    }
};

TEST_F(CartPlayerTest, DescribesItselfAsACart) {
    TRef<TCartPlayerControl> cart = Cart(4, 6);
    EXPECT_EQ(cart->GetKind(), ptCartPlayer);
    // The index 4 counts from 0, the command and the caption from 1. The playback control index of
    // -1 marks a player that belongs to no playlist.
    EXPECT_EQ(cart->GetCommandID(), "CARTWALL 5");
    EXPECT_EQ(cart->GetCaption(), "5");
    EXPECT_EQ(cart->GetPlaybackControlIndex(), -1);
    EXPECT_EQ(cart->GetEOFWarning(), 0);
    EXPECT_EQ(cart->GetCommandOptionsMask(),
              (TPlayerControlOptions{poLoopAudio, poHookMode, poResetLoop, poResetHook}));
    // Carts play on the cart wall's output.
    cart->Open(Tone(), nullptr);
    ASSERT_TRUE(WaitForState(*cart, psLoaded));
    EXPECT_EQ(fInstance->fDeviceConfig->Built().front(), "on air -1--1");
}

TEST_F(CartPlayerTest, StopRewindsAOneItemStackAndWalksALongerOne) {
    TRef<TCartPlayerControl> single = LoadedCart({Tone()});
    PlayFor(*single, 100);
    single->Stop();
    // Checked without waiting: the rewind is done when Stop returns, as there is no other item to
    // load.
    EXPECT_EQ(single->GetState(), psLoaded);
    EXPECT_EQ(single->GetPosition(), 0);

    TRef<TCartPlayerControl> cart = LoadedCart({Tone(), Tone(), Tone()});
    // Each stop loads the item after the current one, from 0 to 1, to 2 and, past the end, to 0
    // again.
    for (int expected : {1, 2, 0}) {
        PlayFor(*cart, 100);
        cart->Stop();
        ASSERT_TRUE(WaitForStackItem(*cart, expected));
    }
    // Stopping a cart that is only loaded moves on as well.
    cart->Stop();
    ASSERT_TRUE(WaitForStackItem(*cart, 1));
}

TEST_F(CartPlayerTest, NextAndPreviousWrapAroundTheStack) {
    TRef<TCartPlayerControl> cart = LoadedCart({Tone(), Tone(), Tone()});
    // From index 0 the step back goes round to 2, the last of the three, and the next step forward
    // returns to 0. The checks follow directly, with no wait for a build thread.
    cart->ExecutePlayerCommand(pcPrevious);
    EXPECT_EQ(cart->GetStackIndex(), 2);
    EXPECT_EQ(cart->GetState(), psLoaded); // synchronous
    cart->ExecutePlayerCommand(pcNext);
    EXPECT_EQ(cart->GetStackIndex(), 0);
    cart->SetStackIndex(1);
    ASSERT_TRUE(WaitForStackItem(*cart, 1));

    TRef<TCartPlayerControl> single = LoadedCart({Tone()});
    // Keeping a reference makes the comparison sound, since a released control's address could be
    // used again. The same control afterwards shows that Next on a single item loads nothing anew.
    TRef<ISourceControl> control = single->GetOnAirSourceControl();
    single->ExecutePlayerCommand(pcNext);
    EXPECT_EQ(single->GetOnAirSourceControl(), control);
}

TEST_F(CartPlayerTest, TheEndOfAnItemRewindsOrMovesOn) {
    TRef<TCartPlayerControl> single = LoadedCart({Tone(0.5)});
    // 600 ms run past the end of the 0.5 s tone, so the item ends by itself without a Stop.
    PlayFor(*single, 600);
    EXPECT_EQ(single->GetState(), psLoaded);

    TRef<TCartPlayerControl> pair = LoadedCart({Tone(0.5), Tone()});
    PlayFor(*pair, 600);
    ASSERT_TRUE(WaitForStackItem(*pair, 1));
}

TEST_F(CartPlayerTest, FadeOnStopFadesAndMovesOnWhenTheFadeEnds) {
    TRef<TToneItem> first = Tone(10);
    first->SetOptions(TPlaylistItemOptions{pioFadeOnStop});
    TRef<TCartPlayerControl> cart = LoadedCart({first, Tone()});
    PlayFor(*cart, 100);
    cart->Stop();
    EXPECT_EQ(cart->GetState(), psFading);
    // The stack moves on only when the fade is over; until then the fading item remains the
    // current one.
    EXPECT_EQ(cart->GetStackIndex(), 0);
    Run(1100); // the default fade of 1 s
    ASSERT_TRUE(WaitForStackItem(*cart, 1));

    // The text command STOP fades as well; a one-item stack then rewinds.
    cart.Reset();
    TRef<TToneItem> only = Tone(10);
    only->SetOptions(TPlaylistItemOptions{pioFadeOnStop});
    TRef<TCartPlayerControl> single = LoadedCart({only});
    PlayFor(*single, 100);
    // Both carts of this test have index 0 and so the same command number. The first was released
    // above to leave this one alone under CARTWALL 1.
    Command("CARTWALL 1 STOP");
    EXPECT_EQ(single->GetState(), psFading);
    Run(1100);
    EXPECT_EQ(single->GetState(), psLoaded);
}

TEST_F(CartPlayerTest, ClosingKeepsAnItemOnAir) {
    TRef<TToneItem> playing = Tone(10);
    TRef<TCartPlayerControl> cart = LoadedCart({playing, Tone()});
    PlayFor(*cart, 100);
    cart->Close();
    EXPECT_EQ(cart->GetState(), psPlaying);
    // Closing drops the waiting items and keeps the one on air, so the stack shrinks from two to
    // one.
    ASSERT_EQ(cart->GetStack()->GetCount(), 1);
    EXPECT_EQ(cart->GetStack()->GetItem(0), TRef<IPlaylistItem>(playing));
    // Once stopped it can be emptied.
    cart->Stop();
    cart->Close();
    EXPECT_EQ(cart->GetState(), psEmpty);
    EXPECT_EQ(cart->GetStack()->GetCount(), 0);
}

TEST_F(CartPlayerTest, OpeningAForeignItemReplacesStackAndTriggers) {
    TRef<TToneItem> first = Tone();
    TRef<TToneItem> second = Tone();
    TRef<TCartPlayerControl> cart = LoadedCart({first, second});
    // Triggers are set on two kinds and indexes so that the later check covers more than one of
    // the sets.
    cart->SetStartTrigger(1, true);
    cart->SetFadeTrigger(2, true);

    // An item of the stack is loaded in place; the triggers stay.
    cart->Open(second, nullptr);
    ASSERT_TRUE(WaitForStackItem(*cart, 1));
    EXPECT_EQ(cart->GetStack()->GetCount(), 2);
    EXPECT_TRUE(cart->GetStartTrigger(1));

    // This item is not in the stack, so Open makes it the only one there and clears the triggers,
    // which went with the former content.
    TRef<TToneItem> other = Tone();
    cart->Open(other, nullptr);
    ASSERT_TRUE(WaitForStackItem(*cart, 0));
    EXPECT_EQ(cart->GetItem(), TRef<IPlaylistItem>(other));
    EXPECT_EQ(cart->GetStack()->GetCount(), 1);
    EXPECT_FALSE(cart->GetStartTrigger(1));
    EXPECT_FALSE(cart->GetFadeTrigger(2));
}

TEST_F(CartPlayerTest, RefusesItemsThatCannotPlay) {
    TRef<TToneItem> tone = Tone();
    TRef<TCartPlayerControl> cart = LoadedCart({tone});
    cart->SetStopTrigger(0, true);
    // The plus sign turns each lambda into a plain function pointer. Both then have the same type,
    // which the list in the loop needs.
    for (auto attempt : {+[](TCartPlayerControl&c, const TRef<IPlaylistItem>&i) { c.GetStack()->Add(i); },
                         +[](TCartPlayerControl&c, const TRef<IPlaylistItem>&i) { c.Open(i, nullptr); }}) {
        try {
            attempt(*cart, Note());
            ADD_FAILURE() << "a note was taken";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Item is not playable.");
        }
        // The refusal must come before any change: the stack, the loaded item and the triggers are
        // as they were.
        EXPECT_EQ(cart->GetStack()->GetCount(), 1);
        EXPECT_EQ(cart->GetItem(), TRef<IPlaylistItem>(tone));
        EXPECT_TRUE(cart->GetStopTrigger(0));
    }
    // CanOpen reports through this flag. It is false before each refusal that is checked, so a
    // refusal shows as the flag staying false.
    bool accept = false;
    cart->CanOpen(Note(), accept);
    EXPECT_FALSE(accept);
    cart->CanOpen(Tone(), accept);
    EXPECT_TRUE(accept);
    // A cart on air takes nothing new.
    accept = false;
    PlayFor(*cart, 10);
    cart->CanOpen(Tone(), accept);
    EXPECT_FALSE(accept);
}

TEST_F(CartPlayerTest, TriggerIndexesOutsideTheWallAreRangeErrors) {
    TRef<TCartPlayerControl> cart = Cart(0, 3);
    // A wall of three has the indexes 0 to 2, so 3 and -1 lie just outside at either end. Reading
    // and writing check the range alike.
    EXPECT_THROW(cart->GetStartTrigger(3), ERangeError);
    EXPECT_THROW(cart->GetStopTrigger(-1), ERangeError);
    EXPECT_THROW(cart->SetFadeTrigger(3, true), ERangeError);
    cart->SetFadeTrigger(2, true);
    EXPECT_TRUE(cart->GetFadeTrigger(2));
}

TEST_F(CartPlayerTest, PFLModeTurnsStartsIntoPreListening) {
    TRef<TCartPlayerControl> cart = LoadedCart({Tone(10)});
    cart->SetPFLMode(true);
    // In PFL mode the command opens the pre-listening and leaves the output alone, so the state
    // stays at loaded. START/STOP works as a toggle of the pre-listening.
    Command("CARTWALL 1 START");
    EXPECT_TRUE(cart->GetPFL());
    EXPECT_EQ(cart->GetState(), psLoaded);
    Command("CARTWALL 1 STOP");
    EXPECT_FALSE(cart->GetPFL());
    Command("CARTWALL 1 START/STOP");
    EXPECT_TRUE(cart->GetPFL());
    // Leaving PFL mode ends the pre-listening.
    cart->SetPFLMode(false);
    EXPECT_FALSE(cart->GetPFL());

    // PAUSE and FADEOUT still act on the output.
    PlayFor(*cart, 100);
    cart->SetPFLMode(true);
    Command("CARTWALL 1 PAUSE");
    EXPECT_EQ(cart->GetState(), psPaused);
    cart->SetPFLMode(false);
    cart->Start();
    cart->SetPFLMode(true);
    Command("CARTWALL 1 FADEOUT");
    EXPECT_EQ(cart->GetState(), psFading);
}

TEST_F(CartPlayerTest, ToggleCommandsUseTheCartsStopAction) {
    TRef<TCartPlayerControl> cart = LoadedCart({Tone(10), Tone(10)});
    Command("CARTWALL 1 START/STOP");
    EXPECT_EQ(cart->GetState(), psPlaying);
    // The combined commands choose by the present state: playing becomes paused here, and
    // PAUSE/STOP stops a cart that is already paused.
    Command("CARTWALL 1 START/PAUSE/STOP");
    EXPECT_EQ(cart->GetState(), psPaused);
    // From paused the stop action moves on through the stack.
    Command("CARTWALL 1 PAUSE/STOP");
    ASSERT_TRUE(WaitForStackItem(*cart, 1));
    // The same command starts a loaded cart and, sent again, fades the playing one.
    Command("CARTWALL 1 START/FADEOUT");
    EXPECT_EQ(cart->GetState(), psPlaying);
    Command("CARTWALL 1 START/FADEOUT");
    EXPECT_EQ(cart->GetState(), psFading);
}

TEST_F(CartPlayerTest, ReadsItsEOFWarningFromTheCartwallSection) {
    // The configuration must be in place before the cart is created. Without one the warning is 0,
    // as the first test shows.
    Configure({{"EOFWarning", 7}});
    EXPECT_EQ(Cart()->GetEOFWarning(), 7);
}

} // namespace
