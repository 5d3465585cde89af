/*
 * Builds whole cart walls and checks their options, triggers, wall-wide commands and XML form. A
 * wall creates its carts from the configuration, so Configure comes before Wall(). Content enters
 * through Fill or through Load, and States gives the outcome cart by cart. Loading an XML wall
 * returns while carts may still be loading on their build threads, so tests call WaitForLoads
 * before they compare.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cart_fixture.h"
#include "core/base/xml_document.h"
#include "playout/cart_wall_control.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Helpers for whole walls; each test creates its own wall, and the text commands reach it through
// the instance's remote controller.
class CartWallTest : public CartTest {
protected:
    // The size and options of the wall are taken from the configuration as it stands at this call.
    TRef<TCartWallControl> Wall() {
        TRef<TCartWallControl> wall = TCartWallControl::Create(Instance());
        wall->AddObserver(fLog.Handle());
        return wall;
    }
    // Gives cart iIndex the items as its stack and waits until the first is loaded.
    void Fill(ICartWallControl& iWall, int iIndex, std::initializer_list<TRef<IPlaylistItem>> iItems) {
        TRef<ICartPlayerControl> cart = iWall.GetPlayer(iIndex);
        TRef<IPlaylist> stack = cart->GetStack();
        {
            // Gathers the additions into one change and must end before the wait, as the cart
            // begins to load when the bracket closes.
            TUpdateBracket bracket(*stack);
            for (const TRef<IPlaylistItem>& item : iItems)
                stack->Add(item);
        }
        ASSERT_TRUE(WaitForStackItem(*cart, 0));
    }
    std::vector<TPlayerState> States(ICartWallControl& iWall) {
        std::vector<TPlayerState> result;
        for (int i = 0; i < iWall.GetPlayerCount(); ++i)
            result.push_back(iWall.GetPlayer(i)->GetState());
        return result;
    }
    // The wall's XML as text.
    std::string XML(ICartWallControl& iWall) {
        // The document is passed in because it creates the wall's nodes; the returned element then
        // becomes its root. Output without formatting lets tests search for exact fragments.
        TRef<IXMLDocument> document = CreateXMLDocument();
        document->AppendChild(iWall.SaveAsXML(document));
        return document->GetXML(ofNone);
    }
    // Loads the text into the wall and lets the carts load their items.
    void Load(ICartWallControl& iWall, const std::string& iXML) {
        // An exception from a bad slot passes through to the caller, and carts may still be
        // loading at that time.
        TRef<IXMLDocument> document = LoadXMLFromString(iXML);
        iWall.LoadFromXML(document->GetDocumentElement());
    }
    // Loads run on the players' build threads: done at the next idle point.
    bool WaitForLoads(ICartWallControl& iWall) {
        RunUntilIdle();
        // Empty, loaded and playing carts all count as done, so tests check the states themselves
        // afterwards.
        for (int i = 0; i < iWall.GetPlayerCount(); ++i)
            if (iWall.GetPlayer(i)->GetState() == psLoading) return false;
        return true;
    }
};

TEST_F(CartWallTest, DefaultWallHasThreeCartsWithThePlayersDefaultOptions) {
    TRef<TCartWallControl> wall = Wall();
    EXPECT_EQ(wall->GetPlayerCountX(), 3);
    EXPECT_EQ(wall->GetPlayerCountY(), 1);
    ASSERT_EQ(wall->GetPlayerCount(), 3);
    EXPECT_EQ(wall->GetOptions(), TCartwallControlOptions::FromMask(14));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wall->GetPlayer(i)->GetOptions(), kDefaultPlayerControlOptions);
    // 3 is one past the last cart and -1 one before the first; the message has to name the index
    // asked for.
    for (int index : {3, -1}) {
        try {
            wall->GetPlayer(index);
            ADD_FAILURE() << index;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "CartWall.PlayerControl: index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

TEST_F(CartWallTest, OptionsComeFromTheConfigurationAndReplaceTheCartsOptions) {
    Configure({{"PlayerCountX", 2}, {"PlayerCountY", 2}});
    // Configure replaces the configuration object, so these two keys are written after it and
    // before the wall is created.
    fInstance->fConfig->WriteOnOff(ccMain, "Cartwall", "ResetLoop", true);
    fInstance->fConfig->WriteOnOff(ccMain, "Cartwall", "Logging", false);
    TRef<TCartWallControl> wall = Wall();
    ASSERT_EQ(wall->GetPlayerCount(), 4);
    // Logging is switched off and ResetLoop on, which leaves ResetLoop as the cart's only option.
    EXPECT_EQ(wall->GetPlayer(3)->GetOptions(), (TPlayerControlOptions{poResetLoop}));
    // Cart 4 in a command is index 3. The options set this way are added to the cart's own.
    Command("CARTWALL 4 OPTION LoopAudio ON;CARTWALL 4 OPTION HookMode ON");
    EXPECT_EQ(wall->GetPlayer(3)->GetOptions(),
              (TPlayerControlOptions{poResetLoop, poLoopAudio, poHookMode}));
    // Setting the wall's options overwrites each cart's: the loop and hook options set by command
    // above are gone as well.
    wall->SetOptions(TCartwallControlOptions{cwcoLogging, cwcoIndependentPFL, cwcoAutoFadeOut});
    EXPECT_EQ(wall->GetPlayer(3)->GetOptions(),
              (TPlayerControlOptions{poLogging, poIndependentPFL, poAutoFadeOut}));
}

TEST_F(CartWallTest, AStartingCartFiresItsTriggers) {
    Configure({{"PlayerCountX", 5}});
    TRef<TCartWallControl> wall = Wall();
    for (int i = 0; i < 5; ++i)
        Fill(*wall, i, {Tone(10)});
    TRef<ICartPlayerControl> starter = wall->GetPlayer(0);
    starter->SetStartTrigger(0, true); // itself: already playing when it fires
    starter->SetStartTrigger(1, true);
    starter->SetStopTrigger(2, true);
    starter->SetFadeTrigger(3, true);
    starter->SetFadeTrigger(4, true); // not playing: left alone
    // Carts 2 and 3 must be on air before the starter fires, because stop and fade triggers show
    // an effect only on playing carts.
    wall->GetPlayer(2)->Start();
    wall->GetPlayer(3)->Start();
    RunUntilIdle();
    starter->Start();
    RunUntilIdle();
    // Cart 1 was started, cart 2 was stopped and rewound its single item to loaded, and cart 3 is
    // fading. Cart 4 was only loaded, so its fade trigger changed nothing.
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psPlaying, psPlaying, psLoaded, psFading, psLoaded}));
}

TEST_F(CartWallTest, StopAllLeavesFadingAndPausedCartsAlone) {
    Configure({{"PlayerCountX", 4}});
    TRef<TCartWallControl> wall = Wall();
    for (int i = 0; i < 4; ++i)
        Fill(*wall, i, {Tone(10)});
    // The four carts are brought into four states: playing, fading, paused and, for the last one,
    // never started.
    for (int i = 0; i < 3; ++i)
        wall->GetPlayer(i)->Start();
    wall->GetPlayer(1)->FadeOut();
    wall->GetPlayer(2)->Pause();
    Command("CARTWALL STOP ALL");
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psLoaded, psFading, psPaused, psLoaded}));
    // CLOSE ALL empties what is not on air.
    Command("CARTWALL CLOSE ALL");
    // A paused cart is not on air and is emptied like the loaded ones. The fading cart still
    // sounds and keeps its item.
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psEmpty, psFading, psEmpty, psEmpty}));
}

TEST_F(CartWallTest, PFLModeCommandsSwitchEveryCart) {
    TRef<TCartWallControl> wall = Wall();
    // Only the second cart gets an item, since pre-listening needs something to play. The mode
    // itself is switched on empty carts too.
    Fill(*wall, 1, {Tone(10)});
    Command("CARTWALL PFL ON");
    EXPECT_TRUE(wall->GetPFLMode());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(wall->GetPlayer(i)->GetPFLMode());
    Command("CARTWALL 2 START");
    EXPECT_TRUE(wall->GetPlayer(1)->GetPFL());
    EXPECT_EQ(wall->GetPlayer(1)->GetState(), psLoaded);
    Command("CARTWALL PFL ON/OFF");
    EXPECT_FALSE(wall->GetPFLMode());
    EXPECT_FALSE(wall->GetPlayer(1)->GetPFLMode());
    // Switching the mode off for the wall also ends the pre-listening that was running in the
    // cart.
    EXPECT_FALSE(wall->GetPlayer(1)->GetPFL());
    Command("CARTWALL PFL ON/OFF");
    Command("CARTWALL PFL OFF");
    EXPECT_FALSE(wall->GetPlayer(2)->GetPFLMode());
}

TEST_F(CartWallTest, VolumeCommandsSetEveryCart) {
    TRef<TCartWallControl> wall = Wall();
    // The second cart starts at another level, so the first command has to bring both to the same
    // value.
    wall->GetPlayer(1)->SetVolume(-6);
    struct TCase {
        const char* Command;
        float Cart0;
        float Cart1;
    };
    // The cases build on each other. 50% is half the amplitude, 20*log10(0.5) = -6.02 dB, and +50%
    // takes that to 100%, which is 0 dB. A number without a percent sign is a level in dB. From
    // -3.5 dB, about 67%, taking off 200% falls below zero and gives -999. The last command
    // touches the second cart only.
    const TCase cases[] = {
        {"CARTWALL VOLUME 50%", -6.02f, -6.02f}, {"CARTWALL VOLUME +50%", 0, 0},
        {"CARTWALL VOLUME -3.5", -3.5f, -3.5f},  {"CARTWALL VOLUME -200%", -999, -999},
        {"CARTWALL VOLUME 64/127", -999, -999}, // no fader form for the wall
        {"CARTWALL 2 VOLUME 10%", -999, -20},
    };
    for (const TCase& c : cases) {
        Command(c.Command);
        // The tolerance of 0.01 covers the rounded figures in the table.
        EXPECT_NEAR(wall->GetPlayer(0)->GetVolume(), c.Cart0, 0.01) << c.Command;
        EXPECT_NEAR(wall->GetPlayer(1)->GetVolume(), c.Cart1, 0.01) << c.Command;
    }
}

TEST_F(CartWallTest, ContentSurvivesASaveAndLoad) {
    TRef<TCartWallControl> wall = Wall();
    // Items read back play as 2 s tones, and a cart that loads an item learns its length.
    Fill(*wall, 0, {Tone(), Tone()});
    Fill(*wall, 2, {Tone()});
    // Triggers of the three kinds are spread over two carts, so the saved text shows that each
    // slot writes its own.
    wall->GetPlayer(0)->SetStartTrigger(2, true);
    wall->GetPlayer(0)->SetFadeTrigger(2, true);
    wall->GetPlayer(2)->SetStopTrigger(0, true);
    const std::string saved = XML(*wall);
    EXPECT_NE(saved.find("<CartSlot><Stack><PlaylistItem"), std::string::npos) << saved;
    EXPECT_NE(
        saved.find("<Triggers><Trigger type=\"START\" player=\"2\"/><Trigger type=\"FADE\" player=\"2\"/>"
                   "</Triggers>"),
        std::string::npos)
        << saved;
    // An empty cart still writes a slot. Slots are matched to carts by their order, so leaving one
    // out would move the following carts.
    EXPECT_NE(saved.find("<CartSlot><Stack/><Triggers/></CartSlot>"), std::string::npos) << saved;

    TRef<TCartWallControl> copy = Wall();
    Load(*copy, saved);
    ASSERT_TRUE(WaitForLoads(*copy));
    // Saving the copy again must give the same text, which covers the items and triggers without
    // comparing them one by one.
    EXPECT_EQ(XML(*copy), saved);
    EXPECT_EQ(States(*copy), (std::vector<TPlayerState>{psLoaded, psEmpty, psLoaded}));
    // The state shows just the loaded item; the count confirms that the rest of the stack came
    // along.
    EXPECT_EQ(copy->GetPlayer(0)->GetStack()->GetCount(), 2);
}

TEST_F(CartWallTest, LoadingFillsAsManyCartsAsBothHaveAndSparesCartsOnAir) {
    TRef<TCartWallControl> wall = Wall();
    const std::string tone = "<PlaylistItem Class=\"File\"/>";
    const std::string slot = "<CartSlot><Stack>" + tone + "</Stack></CartSlot>";
    // Five slots meet three carts: the first three are used and the others are ignored without an
    // error.
    Load(*wall, "<CartWall>" + slot + slot + slot + slot + slot + "</CartWall>");
    ASSERT_TRUE(WaitForLoads(*wall));
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>(3, psLoaded)));

    // A playing cart keeps its content; the one the file does not reach is emptied.
    TRef<IPlaylistItem> playing = wall->GetPlayer(0)->GetItem();
    wall->GetPlayer(0)->Start();
    // The first slot would empty cart 0, but that cart is on air and is passed over. The line
    // breaks and blanks between the slots are not counted as slots, so the filled one still goes
    // to cart 1.
    Load(*wall, "<CartWall>\n  <EmptySlot/>\n  " + slot + "\n</CartWall>");
    ASSERT_TRUE(WaitForLoads(*wall));
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psPlaying, psLoaded, psEmpty}));
    EXPECT_EQ(wall->GetPlayer(0)->GetItem(), playing);
}

// A wall loaded again while a cart still loads the item of the first load
// (a desktop opened twice in a row): the cart keeps that item, once.
TEST_F(CartWallTest, ALoadWhileACartLoadsDoesNotDoubleItsStack) {
    TRef<TCartWallControl> wall = Wall();
    const std::string walls = "<CartWall><CartSlot><Stack><PlaylistItem Class=\"File\"/></Stack></CartSlot></CartWall>";
    // The first load runs on the cart's build thread and may be done before
    // the test looks; it is tried again until the test finds it still loading.
    bool loading = false;
    for (int attempt = 0; attempt < 100 && !loading; ++attempt) {
        // A further attempt waits for the load before it. Otherwise it would itself be a second
        // load onto a loading cart, the case to be tested further down.
        if (attempt > 0) {
            ASSERT_TRUE(WaitForLoads(*wall));
        }
        Load(*wall, walls);
        loading = wall->GetPlayer(0)->GetState() == psLoading;
    }
    // If no attempt caught the cart loading, the rest would prove nothing, so the test ends as
    // failed.
    ASSERT_TRUE(loading);
    Load(*wall, walls);
    ASSERT_TRUE(WaitForLoads(*wall));
    // Adding the second load's item to the stack would give a count of 2.
    EXPECT_EQ(wall->GetPlayer(0)->GetStack()->GetCount(), 1);
    EXPECT_EQ(wall->GetPlayer(0)->GetState(), psLoaded);
    // Once loaded, the next load replaces the content as usual.
    Load(*wall, walls);
    ASSERT_TRUE(WaitForLoads(*wall));
    EXPECT_EQ(wall->GetPlayer(0)->GetStack()->GetCount(), 1);
}

TEST_F(CartWallTest, ReadsTheOlderFormsAndIgnoresTriggersOutsideTheWall) {
    // The instance counts 6 carts by default; this wall has 3 and sizes its triggers by that.
    TRef<TCartWallControl> wall = Wall();
    // The first slot uses Content where newer walls have Stack; the second is a bare item with its
    // triggers inside and the cart number as text. Cart numbers count from 0, so a wall of three
    // keeps 1 and 2 and drops 3, 5 and -1. A number that cannot be read and the unknown type JUMP
    // are dropped too.
    Load(*wall,
         "<CartWall>"
         "<CartSlot><Content><PlaylistItem Class=\"File\"/></Content>"
         "<Triggers><Trigger type=\"STOP\" player=\"1\"/><Trigger type=\"START\" player=\"3\"/>"
         "<Trigger type=\"FADE\" player=\"-1\"/><Trigger type=\"FADE\" player=\"x\"/>"
         "<Trigger type=\"JUMP\" player=\"2\"/></Triggers></CartSlot>"
         "<PlaylistItem Class=\"File\"><Trigger type=\"FADE\">2</Trigger><Trigger type=\"START\">5</Trigger>"
         "</PlaylistItem>"
         "<EmptySlot/>"
         "</CartWall>");
    ASSERT_TRUE(WaitForLoads(*wall));
    EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psLoaded, psLoaded, psEmpty}));
    // Saving shows which triggers were kept, and that both older forms are written back in the
    // present one.
    const std::string saved = XML(*wall);
    EXPECT_NE(saved.find("<Triggers><Trigger type=\"STOP\" player=\"1\"/></Triggers>"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<Triggers><Trigger type=\"FADE\" player=\"2\"/></Triggers>"), std::string::npos)
        << saved;
}

TEST_F(CartWallTest, ABrokenSlotFailsTheLoadButNotTheOtherCarts) {
    TRef<TCartWallControl> wall = Wall();
    const std::string good = "<CartSlot><Stack><PlaylistItem Class=\"File\"/></Stack></CartSlot>";
    struct TCase {
        const char* Slot;
        const char* Error;
    };
    // The first two cases parse into an item that a cart refuses, once inside a slot and once as a
    // bare item. The third fails earlier, when its class is looked up, and the message has to
    // contain that class name.
    const TCase cases[] = {
        {"<CartSlot><Stack><PlaylistItem Class=\"Note\"/></Stack></CartSlot>", "Item is not playable."},
        {"<PlaylistItem Class=\"Note\"/>", "Item is not playable."},
        {"<CartSlot><Stack><PlaylistItem Class=\"NoSuchClass\"/></Stack></CartSlot>", "NoSuchClass"},
    };
    // The same wall is used for all cases, so after the first one the good slots replace carts
    // that are already loaded.
    for (const TCase& c : cases) {
        try {
            Load(*wall, "<CartWall>" + good + c.Slot + good + "</CartWall>");
            ADD_FAILURE() << c.Slot;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
        ASSERT_TRUE(WaitForLoads(*wall));
        // The cart behind the broken slot is filled too, so the error reaches the caller only
        // after the remaining slots have been read. The broken slot's own cart is left empty.
        EXPECT_EQ(States(*wall), (std::vector<TPlayerState>{psLoaded, psEmpty, psLoaded})) << c.Slot;
    }
}

} // namespace
