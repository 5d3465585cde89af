/*
 * Runs the cart wall window over an engine and wall control built for the test, and checks layout,
 * state texts, menus, drops, favourites, set files and announcements. The fixture writes the
 * configuration first, then makes the engine, then the window, because the two later stages take
 * their shape from the earlier ones. Tests act through the control, the window's widgets or remote
 * commands, let the GUI run until idle, and then read both the window and the control. Window,
 * engine and instance are shared by the helpers, so a wall must be made before the helpers that
 * reach into it are used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "audio/sound/wave_writer.h"
#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "gui/drag_data.h"
#include "playback_view_fixture.h"
#include "playlist/playlist.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/cart_player_form.h"
#include "playout/gui/cart_stack_editor.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/cart_wall_notification_plugin.h"
#include "support/scripted_prompts.h"
#include "support/layout_checks.h"
#include "support/widget_check.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;
using testing::ElementsAre;

namespace {

// Adds to the playback fixture a cart wall window, a remote controller and a recorder of
// dispatcher messages. MakeWall must come before Wall(), Cart(), CartForm() and Contents(), since
// these dereference the engine or the window without a check.
class CartWallTest : public PlaybackViewTest {
protected:
    CartWallTest() {
        fInstance->fRemote = CreateObject<TRemoteController>(TRef<IInstanceData>(fInstance.Get()));
        // Every catch-all receiver sees the window's announcements.
        fCatchAll = fInstance->fDispatcher.CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                // The handler and Broadcasts() take the same lock, so the list is not read or
                // cleared while an entry is being appended.
                std::lock_guard lock(fBroadcastLock);
                // An entry reads type/data count/sender: a message CARTWALL_SHOW with no data and
                // sender 0 becomes "CARTWALL_SHOW/0/0", the form the tests compare with.
                fBroadcasts.push_back(iMessage->GetMessageType() + "/" +
                                      std::to_string(iMessage->GetDataCount()) + "/" +
                                      std::to_string(iMessage->GetSender()));
            },
            true);
        fInstance->fDispatcher.SetCatchAll(fCatchAll, true);
    }
    // The window goes first, while the queue, the engine and the instance still exist. The queue
    // then stops being a catch-all receiver before it is deleted, and both happen before the list
    // and the lock, which its handler reaches through this, are destroyed.
    ~CartWallTest() override {
        fWall.reset();
        fInstance->fDispatcher.SetCatchAll(fCatchAll, false);
        fInstance->fDispatcher.DeleteQueue(fCatchAll);
    }

    // A wall of iColumns × iRows carts and its window.
    TCartWallForm& MakeWall(int iColumns = 3, int iRows = 2) {
        // Both counts are written before MakeEngine, because the wall gets its number of carts
        // when the engine builds it. Keys for the window itself must also be in place before this
        // method runs, or the window must be made again with RemakeWindow.
        Config().WriteInteger("Korvandi", "Cartwall", "PlayerCountX", iColumns);
        Config().WriteInteger("Korvandi", "Cartwall", "PlayerCountY", iRows);
        MakeEngine();
        fInstance->fEngineInfo = fEngine;
        fWall = std::make_unique<TCartWallForm>(nullptr, true, fEngine->GetCartwallControl(), fInstance);
        // 750 pixels are the default width of three columns at 250 each; walls of another shape
        // start at this size too, until a test resizes them.
        fWall->resize(750, 400);
        Idle();
        return *fWall;
    }
    ICartWallControl& Wall() { return *fEngine->GetCartwallControl(); }
    TRef<ICartPlayerControl> Cart(int iIndex) { return Wall().GetPlayer(iIndex); }
    TCartPlayerForm& CartForm(int iIndex) { return *fWall->Carts()[iIndex]; }
    // Asks the form for its text inside an update bracket on the cart, which lasts until the
    // string has been built. This is the computed text; the label on screen, StateLine(), is a
    // separate thing and can be compared with it.
    std::string StateText(int iIndex) {
        TUpdateBracket bracket(*Cart(iIndex));
        return CartForm(iIndex).GetStateText();
    }
    // Each cart's stack as its titles joined by "+", "-" for an empty cart.
    std::vector<std::string> Contents() {
        std::vector<std::string> result;
        for (int i = 0; i < Wall().GetPlayerCount(); ++i) {
            const TRef<IPlaylist> stack = Cart(i)->GetStack();
            std::string text;
            for (int j = 0; j < stack->GetCount(); ++j)
                text += (j ? "+" : "") + stack->GetItem(j)->GetTitle();
            // A cart whose single item has no title would also read "-", so items used with this
            // helper need a title. Stacks of One and Two, nothing, and Three give "One+Two", "-",
            // "Three".
            result.push_back(text.empty() ? "-" : text);
        }
        return result;
    }
    // Appends to the stack rather than replacing it, so a test that wants exactly the given titles
    // in a used cart has to close it first. Waiting for idle lets the cart and its form take in
    // the new items before the caller looks.
    void Fill(int iCart, std::initializer_list<const char*> iTitles) {
        for (const char* title : iTitles)
            Cart(iCart)->GetStack()->Add(File(title, 10));
        Idle();
    }
    // No separator is put in between, so this relies on the folder's path ending in one. A name
    // may hold a subfolder, as in "sets/b.kvc".
    std::string Path(const std::string& iName) { return fInstance->fFolder.Path() + iName; }
    void WriteFile(const std::string& iName, const std::string& iText) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file on return. An existing file is replaced; a missing folder is not created.
        std::ofstream(Path(iName), std::ios::binary) << iText;
    }
    // Returns the cart wall messages since the previous call, in order of arrival, and forgets
    // everything recorded so far. A call whose result is dropped therefore serves to start from an
    // empty list.
    std::vector<std::string> Broadcasts() {
        // Pending messages are delivered before the lock is taken. The handler needs the same
        // non-recursive mutex, so running the GUI while holding it could block for good.
        RunGuiUntilIdle();
        std::lock_guard lock(fBroadcastLock);
        std::vector<std::string> cartwall;
        // rfind with position 0 can match at the start alone, which makes this a prefix test;
        // messages of other types are dropped here and not in the handler.
        for (const std::string& entry : fBroadcasts)
            if (entry.rfind("CARTWALL_", 0) == 0) cartwall.push_back(entry);
        fBroadcasts.clear();
        return cartwall;
    }
    // Takes the same text a remote would send; several commands can be joined with ";". The wait
    // for idle is what lets callers check the effect on the next line.
    void Command(const std::string& iCommand) {
        fInstance->fRemote->ExecuteCommand(iCommand);
        Idle();
    }

    // The window made again over the same wall, reading the configuration anew.
    TCartWallForm& RemakeWindow() {
        // Destroying the old window first keeps two windows from existing over the same wall: a
        // plain assignment would build the new one before letting the old one go.
        fWall.reset();
        fWall = std::make_unique<TCartWallForm>(nullptr, true, fEngine->GetCartwallControl(), fInstance);
        fWall->resize(750, 400);
        Idle();
        return *fWall;
    }
    // The "CartSlot" element of a cart holding one item of that title, as text.
    std::string SlotXML(const std::string& iTitle) {
        // The wall is emptied before and after, so whatever the carts held is lost. Callers fetch
        // their slot texts before they set up the contents they want to check.
        Wall().CloseAll();
        Fill(0, {iTitle.c_str()});
        const TRef<IXMLDocument> document = CreateXMLDocument();
        // Carts are saved in index order, so the first child belongs to cart 0, the one just
        // filled.
        const std::string text = Wall().SaveAsXML(document)->GetFirstChild()->GetXML();
        Wall().CloseAll();
        Idle();
        return text;
    }

    // Null until MakeWall. MakeWall and RemakeWindow replace the window, so form references and
    // pointers obtained before such a call must not be used after it.
    std::unique_ptr<TCartWallForm> fWall;
    TMessageHandle fCatchAll = 0;
    std::mutex fBroadcastLock;
    // Holds messages of all types in order of arrival, guarded by fBroadcastLock; the choice of
    // cart wall messages is made on reading.
    std::vector<std::string> fBroadcasts;
};

TEST(CartMarginsTest, OnlySidesFacingAnotherCartGetTheSpacing) {
    // A 3 × 2 grid: left, top, right, bottom.
    const std::vector<std::vector<int>> expected = {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 0, 1},
                                                    {0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}};
    // Indices run row by row: cart 4 is column 1 of row 1, with neighbours to the left, above and
    // to the right but none below, hence {1, 1, 1, 0}.
    for (int i = 0; i < 6; ++i) {
        const QMargins m = CartMargins(i, 3, 2, 1);
        EXPECT_EQ((std::vector<int>{m.left(), m.top(), m.right(), m.bottom()}), expected[i]) << i;
    }
    // One cart alone touches every edge.
    EXPECT_EQ(CartMargins(0, 1, 1, 5), QMargins());
}

TEST_F(CartWallTest, GridHasOneCartPerCellWithEqualStretch) {
    TCartWallForm& wall = MakeWall(3, 2);
    ASSERT_TRUE(ShowExposed(*fWall));
    Idle();
    ASSERT_EQ(wall.Carts().size(), 6u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(wall.Grid()->columnStretch(c), 1);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(wall.Grid()->rowStretch(r), 1);
    EXPECT_EQ(wall.windowTitle().toStdString(), "Cartwall");
    // Carts of one row share its width equally, those at the edges one pixel wider.
    EXPECT_EQ(CartForm(0).width(), CartForm(2).width());
    // With columns of 250 pixels and a spacing of 2, a cart gives up one pixel on each side that
    // faces another: the middle one keeps 248, the outer ones 249.
    EXPECT_EQ(CartForm(0).width(), CartForm(1).width() + 1);
    EXPECT_EQ(CartForm(0).y(), 0);
    EXPECT_FALSE(CartForm(0).Button(btnJump));
    EXPECT_EQ(LayoutProblems(wall), std::vector<std::string>{});
    // The default size: 250 per column; the preferred height per row, the
    // spacing between rows and the tool bar (no favourites: no tab row).
    EXPECT_EQ(wall.DefaultWidth(), 750);
    EXPECT_EQ(wall.DefaultHeight(), 2 * CartForm(0).GetPreferredHeight() + 2 + kCartwallTopBarHeight);
    EXPECT_EQ(wall.Spacing(), 2);
}

// A cart given less height than it wants lets its waveform, its artist line
// and its progress bar go, in this order, keeping its number, title and
// buttons whole, and takes them back with the height; a wide one then moves
// its buttons beside the status box. Below the carts' compact height the
// grid scrolls them.
TEST_F(CartWallTest, CartsFoldPartsToTheirHeightAndTheGridScrollsBelowThat) {
    TCartWallForm& wall = MakeWall(1, 2);
    ASSERT_TRUE(ShowExposed(*fWall));
    Idle();
    TCartPlayerForm& cart = CartForm(0);
    Fill(0, {"Jingle"});
    // Too narrow for the buttons beside the status box.
    fWall->resize(250, 400);
    ASSERT_TRUE(SyncWithWindowSystem());
    Idle();
    const int preferred = cart.GetPreferredHeight();
    const int compact = cart.GetCompactHeight();
    // Folding a part also frees the gap next to it, one pixel for the artist line and two for the
    // progress bar, so both gaps enter the difference between the two heights.
    ASSERT_EQ(compact, preferred - cart.ArtistLine()->height() - 1 - cart.ProgressBox()->height() - 2);
    EXPECT_EQ(wall.CompactHeight(), 2 * compact + 2 + kCartwallTopBarHeight);
    EXPECT_EQ(wall.MinimumHeight(), compact + kCartwallTopBarHeight);
    // The wall's height for two rows of carts iCart high (one pixel each side between them).
    const auto wallFor = [](int iCart) { return kCartwallTopBarHeight + 2 * (iCart + 1); };
    const std::vector<QWidget*> none, artist{cart.ArtistLine()}, both{cart.ArtistLine(), cart.ProgressBox()};
    // Without the graphical cueing module there is no waveform to let go first.
    const struct {
        int Width, Height;
        std::vector<QWidget*> Folded;
        bool Beside, Scrolls;
    } cases[] = {
        {250, preferred, none, false, false},    {250, preferred - 1, artist, false, false},
        {250, compact, both, false, false},      {250, compact - 20, both, false, true},
        {250, preferred, none, false, false},    {750, preferred, none, false, false},
        {750, compact, both, false, false},      {750, compact - 1, both, true, false},
        {750, compact - 20, both, true, false},  {750, preferred - 1, artist, false, false},
    };
    // The cases share one window and run in order, so each starts from the folding the one before
    // left. Going back to the preferred height thus checks that the parts return, and the step
    // from 250 to 750 wide at that height checks that width alone does not move the buttons.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        fWall->resize(c.Width, wallFor(c.Height));
        ASSERT_TRUE(SyncWithWindowSystem());
        Idle();
        EXPECT_EQ(cart.FoldedParts(), c.Folded);
        EXPECT_EQ(cart.ButtonsBeside(), c.Beside);
        EXPECT_EQ(wall.GridScroll()->verticalScrollBar()->isVisible(), c.Scrolls);
        // A scrolling grid holds its carts at their compact height and lets the view cut them off;
        // otherwise a cart gets just the height its row offers.
        EXPECT_EQ(cart.height(), c.Scrolls ? compact : c.Height);
        // The preferred height is what the cart would like, not what it currently shows. Were it
        // to shrink with folding, the cart could not tell when there is room to unfold again.
        EXPECT_EQ(cart.GetPreferredHeight(), preferred);
        if (c.Beside) {
            EXPECT_GE(cart.ButtonRow()->geometry().left(), cart.StatusBox()->geometry().right());
            // Buttons beside the status box no longer need a row of their own, so the cart can get
            // lower. That is why the wide window does not scroll at compact - 20 while the narrow
            // one does.
            EXPECT_LT(cart.GetCompactHeight(), compact);
        }
        EXPECT_EQ(CartFaults(wall), std::vector<std::string>{});
    }
    // A bar switched off while folded stays off when the height comes back.
    fWall->resize(250, wallFor(compact));
    ASSERT_TRUE(SyncWithWindowSystem());
    Idle();
    // The bar is now hidden for two reasons, the lack of height and its option. Growing the wall
    // takes away just the first.
    cart.SetProgressBarOptions(cart.GetProgressBarOptions() - TProgressBarOptions{pboEnabled});
    fWall->resize(250, wallFor(preferred));
    ASSERT_TRUE(SyncWithWindowSystem());
    Idle();
    EXPECT_TRUE(cart.ProgressBox()->isHidden());
    // FoldedParts() names the parts given up for lack of height, so a bar switched off by its
    // option is hidden without being listed.
    EXPECT_EQ(cart.FoldedParts(), none);
    EXPECT_EQ(cart.GetPreferredHeight(), preferred - cart.ProgressBox()->height() - 2);
    // The grid scrolls only below the carts' new compact height.
    EXPECT_EQ(wall.GridScroll()->widget()->minimumHeight(), 2 * cart.GetCompactHeight() + 2);
}

// A cart too narrow for every button at its glyph's size lets buttons go,
// the least used first, rather than squeeze their glyphs; Start, Pause and
// Stop stay, and the buttons come back with the width. The widths: three,
// four and six carts across the 750 pixels the wall has in the on-air
// window's own 992 pixels, and four and six across wide ones.
TEST_F(CartWallTest, NarrowCartsLetTheirLeastUsedButtonsGoAndTakeThemBack) {
    // Gives the dropped buttons as one text in the fixed order of this list, whatever order the
    // cart dropped them in. A button counted as dropped but still visible gets "(shown)", which no
    // expected text contains, so the comparison fails.
    const auto dropped = [](const TBasePlayerForm& iCart) {
        std::string text;
        for (TPlayerButton button : {btnHook, btnLoop, btnReset, btnPFL, btnClose, btnPrevious, btnNext,
                                     btnFadeOut, btnStop, btnPause, btnStart})
            if (iCart.DroppedButtons().Contains(button)) {
                text += (text.empty() ? "" : " ") + PlayerButtonName(button);
                // isVisibleTo asks whether the button would show if the cart did, so the answer
                // does not depend on the cart's own window being visible.
                if (iCart.Button(button)->isVisibleTo(&iCart)) text += "(shown)";
            }
        return text;
    };
    const struct {
        int Columns, Width;
        const char* Dropped;
    } cases[] = {
        {4, 1280, ""},
        {4, 750, "Hook Loop Reset PFL Close"},
        {4, 1280, ""},
        {3, 750, "Hook Loop"},
        {6, 750, "Hook Loop Reset PFL Close Previous Next"},
        {6, 1920, ""},
        {6, 750, "Hook Loop Reset PFL Close Previous Next"},
    };
    // Zero matches no case, so the first one builds a wall. Later cases with the same number of
    // columns keep theirs and just resize it, which shows that buttons come back with the width.
    // Four carts across 1280 and six across 1920 both get 320 pixels each and drop nothing; six
    // across 750 get 125.
    int columns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + " across " + std::to_string(c.Width));
        if (c.Columns != columns) {
            // MakeWall replaces the engine before it replaces the window, so the old window has to
            // go first, while the wall it shows is still there.
            fWall.reset();
            MakeWall(c.Columns, 1);
            Fill(0, {"A jingle whose title is longer than any cart is wide", "Second"});
            ASSERT_TRUE(ShowExposed(*fWall));
            columns = c.Columns;
        }
        fWall->resize(c.Width, 200);
        ASSERT_TRUE(SyncWithWindowSystem());
        Idle();
        for (TCartPlayerForm* cart : fWall->Carts())
            EXPECT_EQ(dropped(*cart), c.Dropped) << cart->width();
        EXPECT_EQ(CartFaults(*fWall), std::vector<std::string>{});
        // The title keeps its whole text; it is drawn ending in an ellipsis.
        EXPECT_EQ(CartForm(0).TitleLine()->text().toStdString(),
                  "A jingle whose title is longer than any cart is wide");
        // A dropped Close stays in the context menu.
        QMenu menu;
        CartForm(0).FillContextMenu(menu);
        EXPECT_TRUE(menu.findChild<QAction*>("miClose")->isEnabled());
    }
    // The dropped buttons' commands stay with the remote controller, for
    // keys and remotes (the wall is still six across 750 pixels here).
    ASSERT_EQ(dropped(CartForm(0)), "Hook Loop Reset PFL Close Previous Next");
    // Two commands in one text, separated by ";". Hook and Loop are among the dropped buttons, so
    // their options can change here without a button to press.
    Command("CARTWALL 1 OPTION HookMode ON/OFF;CARTWALL 1 OPTION LoopAudio ON/OFF");
    EXPECT_TRUE(Cart(0)->GetOptions().Contains(poHookMode));
    EXPECT_TRUE(Cart(0)->GetOptions().Contains(poLoopAudio));
    // The cart was filled with two items, so there is a second one at index 1 to step to and a
    // first one to return to.
    Command("CARTWALL 1 NEXT");
    EXPECT_EQ(Cart(0)->GetStackIndex(), 1);
    Command("CARTWALL 1 PREVIOUS");
    EXPECT_EQ(Cart(0)->GetStackIndex(), 0);
    Command("CARTWALL 1 PFL ON/OFF");
    EXPECT_TRUE(Cart(0)->GetPFL());
    // PFL is toggled a second time ahead of CLOSE, in the same text, so the cart is not closed
    // with PFL still switched on.
    Command("CARTWALL 1 PFL ON/OFF;CARTWALL 1 CLOSE");
    EXPECT_EQ(Cart(0)->GetStack()->GetCount(), 0);

    // Ten across 750 pixels leave no cart room for even three whole
    // buttons: Start, Pause and Stop share what there is, inside the cart.
    fWall.reset();
    MakeWall(10, 1);
    ASSERT_TRUE(ShowExposed(*fWall));
    // 750 pixels over ten columns are 75 for each cart, so even FadeOut goes, which the wider
    // cases keep.
    fWall->resize(750, 200);
    ASSERT_TRUE(SyncWithWindowSystem());
    Idle();
    for (TCartPlayerForm* cart : fWall->Carts()) {
        EXPECT_EQ(dropped(*cart), "Hook Loop Reset PFL Close Previous Next FadeOut");
        EXPECT_EQ(LayoutProblems(*cart), std::vector<std::string>{});
    }
}

TEST_F(CartWallTest, StateTextsShowTheStackPositionAndTriggers) {
    MakeWall(3, 1);
    Fill(0, {"One", "Two", "Three"});
    Cart(0)->SetStackIndex(1);
    Idle();
    // The index counts from 0 and the text from 1: index 1 of three items reads "[2/3] ". The
    // space belongs to the position, so it is there even when no word follows.
    EXPECT_EQ(StateText(0), "[2/3] ");
    Cart(0)->SetStartTrigger(2, true);
    Idle();
    // The word says that some trigger is set but not which kind or number; a fade trigger on the
    // second cart below gives the same text.
    EXPECT_EQ(StateText(0), "[2/3] TRIGGER");
    EXPECT_EQ(CartForm(0).StateLine()->text().toStdString(), "[2/3] TRIGGER");
    EXPECT_TRUE(CartForm(0).GetEnabledButtons().Contains(btnPrevious));
    EXPECT_TRUE(CartForm(0).GetEnabledButtons().Contains(btnNext));

    // One item: no position, no stepping through the stack.
    Fill(1, {"Single"});
    Cart(1)->SetFadeTrigger(0, true);
    Idle();
    EXPECT_EQ(StateText(1), "TRIGGER");
    EXPECT_FALSE(CartForm(1).GetEnabledButtons().Contains(btnPrevious));
    EXPECT_FALSE(CartForm(1).GetEnabledButtons().Contains(btnNext));
    EXPECT_EQ(StateText(2), "");

    // Playing: the base word, no trigger, and no stepping.
    Cart(0)->Start();
    Idle();
    // The start trigger is still set, yet the playing state takes the place of its word. The
    // position stays, while Next is disabled although a third item exists.
    EXPECT_EQ(StateText(0), "[2/3] ON AIR");
    EXPECT_FALSE(CartForm(0).GetEnabledButtons().Contains(btnNext));
    Cart(0)->Stop();
    Idle();
}

TEST_F(CartWallTest, PFLModeColoursLoadedCartsAndFollowsTheWall) {
    // The number in the section name picks the cart by its index from 0, so this colours the
    // second cart and leaves the first at the default 0x00FFFF. It is written before MakeWall so
    // that the cart's form finds it when it is made.
    Config().WriteColor("skin", "Cartwall_1", "PFLModeColor", 0x123456);
    TCartWallForm& wall = MakeWall(3, 1);
    Fill(0, {"A"});
    Fill(1, {"B"});
    EXPECT_EQ(CartForm(0).GetPFLModeColor(), 0x00FFFF);
    EXPECT_EQ(CartForm(1).GetPFLModeColor(), 0x123456);
    EXPECT_FALSE(wall.PFLModeAction()->isChecked());
    // From here the change runs from the button to the control and on to the carts; the command
    // further down goes the other way and must untick the button.
    wall.PFLModeAction()->trigger();
    Idle();
    EXPECT_TRUE(Wall().GetPFLMode());
    EXPECT_EQ(CartForm(0).GetBackgroundColor(), 0x00FFFF);
    EXPECT_EQ(CartForm(1).GetBackgroundColor(), 0x123456);
    // An empty cart keeps its colour.
    EXPECT_NE(CartForm(2).GetBackgroundColor(), 0x00FFFF);
    Command("CARTWALL PFL OFF");
    EXPECT_FALSE(wall.PFLModeAction()->isChecked());
    EXPECT_NE(CartForm(0).GetBackgroundColor(), 0x00FFFF);
}

TEST_F(CartWallTest, TriggerMenusTickTheSetTriggersAndSetThem) {
    MakeWall(3, 1);
    Fill(0, {"A"});
    Cart(0)->SetStopTrigger(2, true);
    QMenu menu;
    CartForm(0).FillContextMenu(menu);
    std::vector<std::string> entries;
    // The entries are compared by text and state and used further down by position: 1 is Close, 2
    // the stack editor and the last one the trigger submenu. A new entry in the menu shifts those
    // indices.
    for (QAction* action : menu.actions())
        entries.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (disabled)") +
                          (action->isChecked() ? " (ticked)" : ""));
    // "Open Files..." is disabled because the cart is loaded, and "Trigger" is ticked because one
    // trigger below it is set, here STOP 3.
    EXPECT_THAT(entries, ElementsAre("Open Files... (disabled)", "Close", "Edit Stack...", "Trigger (ticked)"));
    QMenu* trigger = menu.actions().back()->menu();
    ASSERT_EQ(trigger->actions().size(), 3);
    std::vector<std::string> kinds;
    for (QAction* kind : trigger->actions()) {
        std::string text = kind->text().toStdString() + (kind->isChecked() ? "*" : "") + ":";
        for (QAction* entry : kind->menu()->actions())
            text += " " + entry->text().toStdString() + (entry->isChecked() ? "*" : "");
        kinds.push_back(text);
    }
    EXPECT_THAT(kinds, ElementsAre("START: START 1 START 2 START 3", "STOP*: STOP 1 STOP 2 STOP 3*",
                                   "FADE: FADE 1 FADE 2 FADE 3"));
    // A click sets the trigger to the entry's new tick.
    trigger->actions()[0]->menu()->actions()[1]->trigger();
    // Labels count from 1 and indices from 0. START 2 was unticked when the menu was filled, so
    // its click sets trigger 1; STOP 3 was ticked, so its click clears trigger 2.
    trigger->actions()[1]->menu()->actions()[2]->trigger();
    EXPECT_TRUE(Cart(0)->GetStartTrigger(1));
    EXPECT_FALSE(Cart(0)->GetStopTrigger(2));

    // "Open Files..." on an empty cart closes it and opens the chosen file.
    QMenu empty;
    CartForm(2).FillContextMenu(empty);
    ASSERT_TRUE(empty.actions().front()->isEnabled());
    TScriptedPrompts prompts;
    {
        // One second of mono silence, 8000 samples at 8000 per second. The writer is closed within
        // this block, so the file is complete before the cart opens it.
        TWaveWriter writer(Path("Jingle.wav"), {8000, 1}, TWaveSampleFormat::Int16);
        const std::vector<float> silence(8000);
        writer.Write(silence.data(), 8000);
        writer.Close();
    }
    // The answer is queued before the entry is triggered, because the scripted prompt has to have
    // it at hand when the file dialog is asked for.
    prompts.OpenAnswers.push_back({Path("Jingle.wav")});
    empty.actions().front()->trigger();
    Idle();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Open files");
    EXPECT_THAT(Contents(), ElementsAre("A", "-", "Jingle"));
    // "Close" empties the cart.
    menu.actions()[1]->trigger();
    Idle();
    EXPECT_THAT(Contents(), ElementsAre("-", "-", "Jingle"));
}

TEST_F(CartWallTest, DroppedItemsBecomeTheStack) {
    MakeWall(3, 1);
    Fill(0, {"Old"});
    // Drops iCount new items named D0, D1 and so on onto the first cart with the given keys held.
    // The assertion inside leaves just this lambda, so a refused drop shows up again in the checks
    // that follow.
    const auto drop = [&](int iCount, Qt::KeyboardModifiers iKeys) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        for (int i = 0; i < iCount; ++i)
            playlist->Add(File("D" + std::to_string(i), 10));
        TTestDragSource source(playlist, -1);
        TDragSourceMimeData data(&source, &source);
        ASSERT_TRUE(CartForm(0).CanDrop(data));
        CartForm(0).Drop(data, iKeys);
        Idle();
    };
    drop(5, {});
    // "Old" is gone: a drop replaces the stack instead of adding to it, and the position starts
    // again at the first item.
    EXPECT_THAT(Contents(), ElementsAre("D0+D1+D2+D3+D4", "-", "-"));
    EXPECT_EQ(StateText(0), "[1/5] ");
    // With Ctrl held the three items arrive wrapped in one container, so the stack holds a single
    // entry and the items are found in the container's own playlist. Shift further down is checked
    // for the same shape with two items.
    drop(3, Qt::ControlModifier);
    ASSERT_EQ(Cart(0)->GetStack()->GetCount(), 1);
    TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(Cart(0)->GetStack()->GetItem(0));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 3);
    drop(2, Qt::ShiftModifier);
    ASSERT_EQ(Cart(0)->GetStack()->GetCount(), 1);
    container = Supports<IContainerPlaylistItem>(Cart(0)->GetStack()->GetItem(0));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 2);
}

TEST_F(CartWallTest, StackEditorListsTheStackAndOnlyHidesWhenClosed) {
    MakeWall(3, 1);
    Fill(0, {"One", "Two", "Three"});
    TCartPlayerForm& cart = CartForm(0);
    // The editor exists, hidden, before anyone asks for it. The pointer and the view taken from it
    // stay usable to the end of the test because closing does not destroy the window.
    TEditCartStackForm* editor = cart.StackEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle().toStdString(), "Cart Stack " + Cart(0)->GetCaption());
    EXPECT_EQ(editor->size(), QSize(317, 483));
    cart.ToggleStackEditor();
    Idle();
    ASSERT_TRUE(editor->isVisible());
    TCartStackTreeView& view = *editor->StackView();
    ASSERT_EQ(view.Model().Root()->Children.size(), 3u);
    EXPECT_EQ(view.GetNodeText(view.Model().Root()->Children[1].get(), tpcTitle).toStdString(), "Two");
    EXPECT_TRUE(view.isColumnHidden(tpcTime));
    // The bold row is the cart's current stack index, counted from 0, and has to follow when the
    // control moves it.
    EXPECT_EQ(view.BoldRow(), 0);
    Cart(0)->SetStackIndex(2);
    Idle();
    EXPECT_EQ(view.BoldRow(), 2);
    SaveScreenshot(*editor, "cart_stack_editor");
    editor->close();
    Idle();
    EXPECT_FALSE(editor->isVisible());
    QMenu menu;
    cart.FillContextMenu(menu);
    // The tick on the stack editor's entry mirrors the editor's visibility, so it must be off
    // after the window was closed by itself and not through this menu.
    EXPECT_FALSE(menu.actions()[2]->isChecked());
    menu.actions()[2]->trigger();
    Idle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->StackView()->Model().Root()->Children.size(), 3u);
}

// The window's commands against three favourites; SHOW and HIDE as every
// catch-all receiver sees them (no sender, no data).
TEST_F(CartWallTest, CommandsCycleFavouritesLoadSetsAndShowAndHide) {
    MakeWall(2, 1);
    for (const char* name : {"a", "b", "c"}) {
        // Fill appends, so the wall is emptied before each round; otherwise set "b" would hold a
        // and b. Each file ends up with one item titled like the file, which tells the later steps
        // which set was loaded.
        Wall().CloseAll();
        Fill(0, {name});
        fWall->SaveCartSet(Path(std::string(name) + ".kvc"));
    }
    Wall().CloseAll();
    Config().WriteString("gui", "Cartwall Favorites", "Item0", Path("a.kvc"));
    Config().WriteString("gui", "Cartwall Favorites", "Item1", Path("b.kvc"));
    Config().WriteString("gui", "Cartwall Favorites", "Item2", Path("c.kvc"));
    Config().WriteOnOff("gui", "Cartwall", "FavoritesDropDown", true);
    // The favourites were written after MakeWall had already made the window, so it is made again
    // to read them.
    TCartWallForm& wall = RemakeWindow();
    // Throws away what was announced while the walls were being set up, so that the next call
    // returns just the show message.
    Broadcasts();
    ASSERT_EQ(wall.Favorites().size(), 3u);
    EXPECT_EQ(wall.Favorites()[1].DisplayName, "b");
    ASSERT_TRUE(ShowExposed(*fWall));
    Idle();
    EXPECT_THAT(Broadcasts(), ElementsAre("CARTWALL_SHOW/0/0"));

    // The steps run in order on one wall, each from where the last one ended. With nothing
    // selected (-1) NEXT takes the first favourite and PREVIOUS the last; NEXT from 2 wraps to 0.
    // Loading by path leaves no favourite selected although a.kvc is one. The last two commands
    // differ in case or by a letter and change nothing.
    const struct {
        const char* Command;
        int Selected;
        const char* Cart0;
        bool Visible;
    } steps[] = {
        {"CARTWALL NEXT SET", 0, "a", true},
        {"CARTWALL NEXT SET", 1, "b", true},
        {"CARTWALL NEXT SET", 2, "c", true},
        {"CARTWALL NEXT SET", 0, "a", true},
        {"CARTWALL CLOSE ALL", -1, "-", true},
        {"CARTWALL PREVIOUS SET", 2, "c", true},
        {"CARTWALL PREVIOUS SET", 1, "b", true},
        {"CARTWALL LOAD SET " /* path appended */, -1, "a", true},
        {"CARTWALL HIDE", -1, "a", false},
        {"CARTWALL SHOW/HIDE", -1, "a", true},
        {"CARTWALL SHOW/HIDE", -1, "a", false},
        {"CARTWALL SHOW", -1, "a", true},
        {"cartwall next set", -1, "a", true},
        {"CARTWALL NEXT SETS", -1, "a", true},
    };
    for (const auto& step : steps) {
        std::string command = step.Command;
        if (command == "CARTWALL LOAD SET ") command += Path("a.kvc");
        SCOPED_TRACE(command);
        Command(command);
        EXPECT_EQ(wall.SelectedFavorite(), step.Selected);
        EXPECT_EQ(wall.FavoritesDropDown()->currentIndex(), step.Selected);
        // The tab row has one extra tab in front that stands for no favourite, so favourite 0 is
        // tab 1 and a selection of -1 is tab 0.
        EXPECT_EQ(wall.FavoritesTabs()->currentIndex(), step.Selected + 1);
        EXPECT_EQ(Contents()[0], step.Cart0);
        EXPECT_EQ(wall.isVisible(), step.Visible);
    }
    // One hide, two toggles and one show make four messages; the steps that load or close sets
    // announce nothing of this kind.
    EXPECT_THAT(Broadcasts(), ElementsAre("CARTWALL_HIDE/0/0", "CARTWALL_SHOW/0/0", "CARTWALL_HIDE/0/0",
                                          "CARTWALL_SHOW/0/0"));

    // Choosing in the drop-down list or a tab selects the other; the tab
    // already selected loads nothing.
    wall.FavoritesTabs()->setCurrentIndex(2);
    Idle();
    EXPECT_EQ(wall.FavoritesDropDown()->currentIndex(), 1);
    EXPECT_EQ(Contents()[0], "b");
    Wall().CloseAll();
    // The wall was emptied through the control, which leaves the tab selected. Setting the same
    // index again is no change for QTabBar, so the set is not loaded and the cart stays empty.
    wall.FavoritesTabs()->setCurrentIndex(2);
    Idle();
    EXPECT_EQ(Contents()[0], "-");
    // QComboBox sends activated when a user chooses an entry, not when code sets the index, so the
    // signal is raised directly to stand for the choice.
    wall.FavoritesDropDown()->activated(0);
    Idle();
    EXPECT_EQ(wall.FavoritesTabs()->currentIndex(), 1);
    EXPECT_EQ(Contents()[0], "a");
    SaveScreenshot(wall, "cart_wall_favourites");
}

TEST_F(CartWallTest, WithoutFavouritesTheSetCommandsDoNothing) {
    TCartWallForm& wall = MakeWall(2, 1);
    Fill(0, {"Keep"});
    // With no favourites there is no set to move to, so both commands leave the selection at -1
    // and the carts as they are.
    Command("CARTWALL NEXT SET");
    Command("CARTWALL PREVIOUS SET");
    EXPECT_EQ(wall.SelectedFavorite(), -1);
    EXPECT_THAT(Contents(), ElementsAre("Keep", "-"));
    EXPECT_FALSE(wall.FavoritesTabs()->isVisible());
    EXPECT_FALSE(wall.FavoritesButtons()->isVisible());
}

TEST_F(CartWallTest, AFavouriteFolderGivesItsSetsInNameOrder) {
    std::filesystem::create_directory(Path("sets"));
    for (const char* name : {"b.kvc", "a.kvc", "notes.txt"})
        WriteFile(std::string("sets/") + name, "<KorvandiCartwall/>");
    std::filesystem::create_directory(Path("sets/sub"));
    WriteFile("sets/sub/c.kvc", "<KorvandiCartwall/>");
    // A folder entry is replaced by the sets directly inside it: notes.txt is left out for its
    // extension and sub/c.kvc because subfolders are not searched.
    Config().WriteString("gui", "Cartwall Favorites", "Item0", Path("sets"));
    Config().WriteString("gui", "Cartwall Favorites", "Item1", Path("single.kvc"));
    // Item2 is missing, and reading stops at the first gap, so this entry is not listed.
    // single.kvc is listed although no such file exists: an entry's file is not looked for at this
    // stage.
    Config().WriteString("gui", "Cartwall Favorites", "Item3", Path("after-a-gap.kvc"));
    Config().WriteOnOff("gui", "Cartwall", "FavoritesButtons", true);
    TCartWallForm& wall = MakeWall(2, 1);
    std::vector<std::string> names;
    for (const auto& favorite : wall.Favorites())
        names.push_back(favorite.DisplayName + "=" + std::filesystem::path(favorite.FileName).filename().string());
    EXPECT_THAT(names, ElementsAre("a=a.kvc", "b=b.kvc", "single=single.kvc"));
    ASSERT_TRUE(ShowExposed(*fWall));
    Idle();
    EXPECT_TRUE(wall.FavoritesButtons()->isVisible());
    EXPECT_TRUE(wall.FavoritesTabs()->isVisible());
    EXPECT_FALSE(wall.FavoritesDropDown()->isVisible());
    EXPECT_EQ(wall.DefaultWidth(), 500 + kCartwallFavoritesButtonsWidth);
    // A button selects the tab of its index.
    wall.FavoritesButtons()->findChild<QAbstractButton*>("btnFavorite1")->click();
    Idle();
    EXPECT_EQ(wall.FavoritesTabs()->currentIndex(), 2);
    EXPECT_EQ(LayoutProblems(wall), std::vector<std::string>{});
}

TEST_F(CartWallTest, CartSetsRoundTripAndLoadingLeavesAPlayingCartAlone) {
    TCartWallForm& wall = MakeWall(3, 1);
    Fill(0, {"One", "Two"});
    Fill(2, {"Three"});
    Cart(2)->SetStartTrigger(0, true);
    wall.SaveCartSet(Path("set.kvc"));
    const TRef<IXMLDocument> saved = LoadXMLFromFile(Path("set.kvc"));
    EXPECT_EQ(saved->GetDocumentElement()->GetNodeName(), "KorvandiCartwall");
    EXPECT_EQ(saved->GetDocumentElement()->GetAttribute("Version"), "2");
    EXPECT_EQ(saved->GetFirstChild()->GetNodeType(), ELEMENT_NODE); // no processing instruction
    std::ifstream text(Path("set.kvc"));
    const std::string content((std::istreambuf_iterator<char>(text)), {});
    EXPECT_NE(content.find("\n  <CartWall>"), std::string::npos) << content;

    Wall().CloseAll();
    // The trigger is cleared by hand, so that finding it set after loading proves that it came
    // from the file.
    Cart(2)->SetStartTrigger(0, false);
    // Cart 1 was empty when the set was saved, so loading would close it. It keeps its item
    // because it is playing.
    Fill(1, {"Playing"});
    Cart(1)->Start();
    Idle();
    wall.LoadCartSet(Path("set.kvc"));
    Idle();
    EXPECT_THAT(Contents(), ElementsAre("One+Two", "Playing", "Three"));
    EXPECT_EQ(Cart(1)->GetState(), psPlaying);
    EXPECT_TRUE(Cart(2)->GetStartTrigger(0));
    // The cart has to be stopped before the cases below: a playing one is passed over when a set
    // is loaded, and its item would stay where "-" is expected.
    Cart(1)->Stop();
    Idle();

    // Spellings and shapes of the file.
    const std::string x = SlotXML("X"), y = SlotXML("Y");
    // The files are loaded one after another into the same carts. The one without a cart wall
    // element is expected to leave {"-", "-", "Y"}, which is the result of the file before it, so
    // the order of the rows matters.
    const struct {
        std::string Text;
        std::vector<std::string> Contents;
        bool Raises = false;
    } files[] = {
        // The older spelling, under a root of another name; garbage around it.
        {"<Other><Junk>text</Junk><Cartwall>" + x + "</Cartwall><CartWall/></Other>", {"X", "-", "-"}},
        // More cart elements than carts: the extra ones are passed over.
        {"<K><CartWall><EmptySlot/><EmptySlot/>" + y + x + "</CartWall></K>", {"-", "-", "Y"}},
        // No cart wall element: nothing changes.
        {"<K><Something/></K>", {"-", "-", "Y"}},
        // Fewer cart elements than carts: the others are closed.
        {"<K><CartWall>" + x + "</CartWall></K>", {"X", "-", "-"}},
        // Garbage inside the cart wall element: the carts that can read theirs
        // do, the others are left empty, and the first failure is raised.
        {"<K><CartWall><Nonsense a=\"1\"/>" + y + "<CartSlot><Stack><Bogus/></Stack></CartSlot></CartWall></K>",
         {"-", "Y", "-"},
         true},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Text);
        WriteFile("shape.kvc", file.Text);
        bool raised = false;
        try {
            wall.LoadCartSet(Path("shape.kvc"));
        } catch (const std::exception&) {
            // The error is noted and not treated as the end of the case, because the contents are
            // compared after a failed load as well: Y has to arrive in the second cart although
            // its neighbours could not be read.
            raised = true;
        }
        EXPECT_EQ(raised, file.Raises);
        Idle();
        EXPECT_EQ(Contents(), file.Contents);
    }
}

TEST_F(CartWallTest, UnreadableCartSetsRaiseTheirErrorAndKeepTheCarts) {
    TCartWallForm& wall = MakeWall(2, 1);
    Fill(0, {"Keep"});
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"<KorvandiCartwall><CartWall>", "XML Error "},
        {"", "Not a valid XML file."},
        {"<?xml version=\"1.0\"?><!-- only a comment -->", "Not a valid XML file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteFile("bad.kvc", c.Text);
        try {
            wall.LoadCartSet(Path("bad.kvc"));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // Compares the start of the message alone, since the text after "XML Error " comes
            // from the parser.
            EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
        }
        EXPECT_THAT(Contents(), ElementsAre("Keep", "-"));
    }
    // Through a command the error is logged; the carts stay.
    Command("CARTWALL LOAD SET " + Path("bad.kvc"));
    EXPECT_THAT(Contents(), ElementsAre("Keep", "-"));
    const std::vector<std::string> log = fLog.Items();
    ASSERT_FALSE(log.empty());
    // The command reads bad.kvc as the last case left it, a lone comment, hence this message. "E:
    // " is how the log marks an error.
    EXPECT_EQ(log.back(), "E: Not a valid XML file.");
    // A named pipe nobody writes is refused at once, from the wall and through the command.
    const std::string pipe = Path("pipe.kvc");
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a load that opened it before checking the kind of file would hang instead of
    // raising.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string refusal = "Cannot open file \"" + pipe + "\". Not a regular file";
    try {
        wall.LoadCartSet(pipe);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), refusal);
    }
    Command("CARTWALL LOAD SET " + pipe);
    EXPECT_THAT(Contents(), ElementsAre("Keep", "-"));
    EXPECT_EQ(fLog.Items().back(), "E: " + refusal);
}

TEST_F(CartWallTest, ToolbarLoadsSavesAndClosesSets) {
    TCartWallForm& wall = MakeWall(2, 1);
    Fill(0, {"Saved"});
    Config().WriteString("defaultdirectories", "DefaultDirectories", "CartwallSave", Path(""));
    TScriptedPrompts prompts;
    // Answers are queued before the action that asks for them. The actions are picked by position,
    // 0 to load, 1 to save and 2 to close all, an order the captions at the end confirm.
    prompts.SaveAnswers.push_back(Path("toolbar.kvc"));
    wall.Toolbar()->actions()[1]->trigger();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Save cart set");
    EXPECT_EQ(prompts.FileRequests[0].Filter, "Korvandi Cart Set (*.kvc)|*.kvc");
    EXPECT_EQ(prompts.FileRequests[0].DefaultExtensions, std::vector<std::string>{"kvc"});
    EXPECT_TRUE(prompts.FileRequests[0].Save);
    wall.Toolbar()->actions()[2]->trigger();
    Idle();
    EXPECT_THAT(Contents(), ElementsAre("-", "-"));
    prompts.OpenAnswers.push_back({Path("toolbar.kvc")});
    // The wall was closed in between, so the title that comes back has been through the file
    // written by the save action.
    wall.Toolbar()->actions()[0]->trigger();
    Idle();
    EXPECT_EQ(prompts.FileRequests[1].Title, "Load cart set");
    EXPECT_THAT(Contents(), ElementsAre("Saved", "-"));
    std::vector<std::string> captions;
    for (QAction* action : wall.Toolbar()->actions())
        captions.push_back(action->isSeparator() ? "|" : action->text().toStdString());
    EXPECT_THAT(captions, ElementsAre("Load set", "Save set", "Close all", "|", "PFL mode"));
    for (QAction* action : wall.Toolbar()->actions())
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->text().toStdString();
}

// A script host's stand-in: the procedures a script has, each counting its calls.
class TFakeNotificationScript final : public INotificationScriptHost {
public:
    explicit TFakeNotificationScript(std::vector<std::string> iProcedures) : fProcedures(std::move(iProcedures)) {}
    // Gives an empty routine for a name the script does not have and for any request with
    // parameters. Names are compared exactly, including case.
    TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams& iParams) override {
        if (std::find(fProcedures.begin(), fProcedures.end(), iName) == fProcedures.end() || !iParams.empty())
            return {};
        // The routine keeps a pointer to this object, so it must not be run after the script is
        // gone.
        return [this, iName](const TVariantArray&) { Calls.push_back(iName); };
    }
    std::vector<std::string> Calls;

private:
    std::vector<std::string> fProcedures;
};

TEST_F(CartWallTest, NotificationPluginRunsTheBoundHandlers) {
    MakeWall(2, 1);
    fInstance->fFactory.RegisterClass(INotificationScriptPlugin::IID,
                                      TCoreGUINotificationScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    const auto classes = fInstance->fFactory.GetClasses(INotificationScriptPlugin::IID);
    ASSERT_EQ(classes.size(), 1u);
    // The plug-in is made through the factory, from the class registered above, so registration
    // and creation are checked together with its behaviour.
    const TRef<INotificationScriptPlugin> plugin =
        Supports<INotificationScriptPlugin>(classes[0]->CreateInstance(fInstance));
    ASSERT_TRUE(plugin);
    // The script has a handler for hiding and none for showing, so the show messages sent along
    // the way must pass without a call. "OTHER" is there as a procedure that nothing calls.
    TFakeNotificationScript script({"ONCARTWALLHIDE", "OTHER"});
    plugin->RegisterFunctions(script);
    plugin->BindEvents(script);
    // The host hands the plug-in what its script receives as a catch-all receiver.
    const TMessageHandle host = fInstance->fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) { plugin->ReceiveMessage(iMessage); }, true);
    fInstance->fDispatcher.SetCatchAll(host, true);
    ASSERT_TRUE(ShowExposed(*fWall));
    Idle();
    Command("CARTWALL HIDE");
    fWall->show();
    // Closing the window announces a hide just as the command does, which makes two calls in all.
    fWall->close();
    Idle();
    // The queue's handler holds the plug-in by reference, so it is taken out of the dispatcher and
    // deleted before the plug-in and the script go out of scope.
    fInstance->fDispatcher.SetCatchAll(host, false);
    fInstance->fDispatcher.DeleteQueue(host);
    EXPECT_THAT(script.Calls, ElementsAre("ONCARTWALLHIDE", "ONCARTWALLHIDE"));
}

} // namespace
