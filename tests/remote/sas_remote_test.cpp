/*
 * Tests the SAS console remote in three layers: the frame format on its own, the remote on an
 * engine with two playlists of two players, and the actions that reach the remote through the
 * instance's list. Console bytes are fed in with Receive(), and what the remote sends is captured
 * instead of going to a link; messages it posts are collected by an observer queue and read with
 * Heard(). Reading either one empties it, so a check sees what came since the last. Operations
 * that name a source need it on a fader first, which a Selected() frame does.
 */
#include <gtest/gtest.h>

#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "playout/engine_fixture.h"
#include "playout/playback_control.h"
#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_protocol.h"
#include "remote/remote_library.h"
#include "sas_test_support.h"

namespace korvandi::test {
namespace {

using namespace sas;
using Texts = std::vector<std::string>;

// --- frames -------------------------------------------------------------------------

TEST(SASFrames, CommandsAreFramedWithTheirChecksum) {
    struct TCase {
        uint8_t Command;
        std::string Data;
        std::string Frame;
    };
    // A frame is 02, a length, the command, the data and a checksum. The length counts command and
    // data, and the checksum brings their sum to 0 modulo 256: in 02 05 0E 03 FA 01 2C C8 the five
    // bytes from 0E add up to 138h, and C8 makes it 200h.
    const TCase cases[] = {
        {SAS_RESET, "", "02 01 72 8E"},
        {SAS_GET_DEVSTATUS, "", "02 01 01 FF"},
        {SAS_SELECT_SOURCE, PaddedSourceName("MIC1"), "02 09 07 4D 49 43 31 20 20 20 20 6F"},
        {SAS_SET_FADER_LEVEL, Bytes("03 FA 01 2C"), "02 05 0E 03 FA 01 2C C8"},
        {SAS_SET_GPI, Bytes("00 01"), "02 03 21 00 01 DE"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Hex(BuildFrame(c.Command, c.Data)), c.Frame);
    // Names fill exactly eight bytes, padded with blanks or cut. Reading one back drops blanks,
    // NULs and tabs at its ends.
    EXPECT_EQ(PaddedSourceName("STUDIO-ONE"), "STUDIO-O");
    EXPECT_EQ(TrimmedSourceName(Bytes("20 4D 49 43 31 20 00 09")), "MIC1");
}

TEST(SASFrames, MoreThan254DataBytesRaiseInsteadOfWrappingTheLength) {
    // The length byte also counts the command, so 254 data bytes give 255, the largest it can
    // hold; one more would wrap it to 0. The full frame is 1 + 1 + 255 + 1 = 258 bytes.
    EXPECT_EQ(BuildFrame(SAS_SET_DISPLAY, std::string(254, 'x')).size(), kMaxFrameBytes);
    EXPECT_THROW(BuildFrame(SAS_SET_DISPLAY, std::string(255, 'x')), ERangeError);
}

TEST(SASFrames, TheReaderCutsFramesWhateverChunksTheyArriveIn) {
    TFrameReader reader;
    // Garbage and the console's ACK before the first frame, two frames, a third cut in two.
    reader.Append(Bytes("FF 06 15 02 03 04 05 01 F6 02 02 0A 05 F1 02 03"));
    // The bytes before the first 02 are skipped. Length 3 then covers 04 05 01, and F6 brings
    // their sum to 100h.
    std::optional<sas::TFrame> frame = reader.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Command, SAS_FADERSTATUS);
    EXPECT_EQ(Hex(frame->Data), "05 01");
    EXPECT_TRUE(frame->Good);
    frame = reader.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Command, SAS_SOURCE_DESELECTED);
    EXPECT_TRUE(frame->Good);
    // Next() returns nothing while a frame is incomplete and keeps the bytes, here 02 03, for the
    // next Append().
    EXPECT_FALSE(reader.Next());
    reader.Append(Bytes("1F 03"));
    EXPECT_FALSE(reader.Next());
    reader.Append(Bytes("FA E4"));
    frame = reader.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Command, SAS_FADER_LEVEL);
    EXPECT_TRUE(frame->Good);
    // A checksum off by one.
    reader.Append(Bytes("02 02 0A 05 F2"));
    // A frame with a wrong checksum is still returned and consumed, so reading goes on with the
    // frame after it.
    EXPECT_FALSE(reader.Next()->Good);
    // LEN 0: the third byte is command and checksum; good only as 00h or 80h.
    reader.Append(Bytes("02 00 80 02 00 01"));
    EXPECT_TRUE(reader.Next()->Good);
    EXPECT_FALSE(reader.Next()->Good);
    EXPECT_EQ(reader.Pending(), "");
}

// --- the remote on the engine ----------------------------------------------------------

// Two playlists of two players each; the remote's link is a capture.
class SASRemoteTest : public EngineTest {
protected:
    SASRemoteTest() {
        RegisterInterfaces(RemoteInterfaces());
        Config().WriteInteger(ccMain, kEngineGeneralSection, kEnginePlaylistCountKey, 2);
        ManualPlayers(2, 2);
        Engine();
        fHeard = Dispatcher().CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                std::string text = m->GetMessageType();
                // The general announcements are left out, so tests compare just the specific
                // messages. What is kept reads as the type followed by its data, such as
                // SAS_GPI_ON 1.
                if (text == "CHANGE" || text == kMsgSASCommand) return;
                for (int i = 0; i < m->GetDataCount(); ++i) {
                    const TVariant datum = m->GetData(i);
                    text += " " + (datum.Kind() == TVariant::TKind::vkString ? datum.AsString()
                                                                             : std::to_string(datum.AsInteger()));
                }
                std::lock_guard lock(fHeardLock);
                fHeardTexts.push_back(text);
            },
            true);
        fRemote = CreateObject<TCapturingSASRemote>(Instance());
        fRemote->AddObserver(fHeard);
    }
    // Clears the instance's list too, since SASActionTest adds the remote there and that reference
    // would outlive Reset(). The queue goes last, after a run to idle has delivered what is still
    // waiting for it.
    ~SASRemoteTest() override {
        fRemote->SetActive(false);
        fRemote->RemoveObserver(fHeard);
        fInstance->fRemote->Clear();
        fRemote.Reset();
        RunUntilIdle();
        Dispatcher().DeleteQueue(fHeard);
    }
    // The bytes arrive; what the remote sent in answer.
    Texts Receive(const std::string& iHex) {
        fRemote->ReceiveData(Bytes(iHex));
        RunUntilIdle();
        return fRemote->TakeSent();
    }
    void Bind(int iPlaylist, int iPlayer, const std::string& iSource, uint8_t iGPI, TSASPlayerOptions iOptions) {
        fRemote->SetPlayerSourceName(iPlaylist, iPlayer, iSource);
        fRemote->SetPlayerGPI(iPlaylist, iPlayer, iGPI);
        fRemote->SetPlayerOptions(iPlaylist, iPlayer, iOptions);
    }
    void Activate() {
        fRemote->SetActive(true);
        ASSERT_TRUE(fRemote->GetActive());
        RunUntilIdle();
    }
    TRef<IPlayerControl> LoadedPlayer(int iPlaylist, int iPlayer) {
        TRef<IPlayerControl> player = Control(iPlaylist)->GetPlayer(iPlayer);
        player->Open(Tone(60), nullptr);
        RunUntilIdle();
        return player;
    }
    Texts Heard() {
        RunUntilIdle();
        std::lock_guard lock(fHeardLock);
        return std::exchange(fHeardTexts, {});
    }
    // SAS_SOURCE_SELECTED of a source on a fader, padded.
    static std::string Selected(const std::string& iName, uint8_t iFader) {
        // The fader number follows the eight name bytes as the ninth data byte.
        return Hex(BuildFrame(SAS_SOURCE_SELECTED, PaddedSourceName(iName) + static_cast<char>(iFader)));
    }

    TRef<TCapturingSASRemote> fRemote;
    TMessageHandle fHeard = 0;
    std::mutex fHeardLock;
    Texts fHeardTexts;
};

TEST_F(SASRemoteTest, ASelectedSourceIsRecordedAndAsked) {
    // 06 acknowledges the frame; the other two ask the console for the fader's level (1E) and
    // input gain (2B), which a selection doesn't tell.
    EXPECT_EQ(Receive(Selected("MIC1", 3)), (Texts{"06", "02 02 1E 03 DF", "02 02 2B 03 D2"}));
    EXPECT_EQ(fRemote->GetFader("MIC1"), 3);
    EXPECT_EQ(fRemote->GetFader("mic1"), 3);
    EXPECT_EQ(Log("D: "), (Texts{"D: SAS: Source \"MIC1\" assigned to fader 3"}));
    // Level and gain reports land on the fader.
    EXPECT_EQ(Receive("02 03 1F 03 FA E4 02 03 2C 03 05 CC"), (Texts{"06", "06"}));
    EXPECT_EQ(fRemote->GetFaderLevel("MIC1"), -6);
    // Fader status: announced with the source; fader 0 and status FFh ignored.
    Receive(Hex(BuildFrame(SAS_FADERSTATUS, Bytes("03 01"))) + " " + Hex(BuildFrame(SAS_FADERSTATUS, Bytes("03 FF"))));
    EXPECT_EQ(fRemote->GetFaderStatus("MIC1"), 1);
    EXPECT_EQ(Heard(), (Texts{"SAS_FADERSTATUS MIC1 1"}));
    // Deselected: the source is on no fader any more.
    EXPECT_EQ(Receive(Hex(BuildFrame(SAS_SOURCE_DESELECTED, Bytes("03")))), (Texts{"06"}));
    EXPECT_EQ(fRemote->GetFader("MIC1"), 0);
    try {
        fRemote->GetFaderLevel("MIC1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "SAS: Unknown source: \"MIC1\"");
    }
    // Fader 0: an error in the log, the source stays unknown.
    Receive(Selected("MIC2", 0));
    EXPECT_EQ(Log("E: "), (Texts{"E: SAS: Error selecting \"MIC2\""}));
    EXPECT_EQ(fRemote->GetFader("MIC2"), 0);
}

TEST_F(SASRemoteTest, BadFramesAreAnsweredWithNakAndChangeNothing) {
    // Length 09 makes 03 the checksum byte, where the sum 192h would need 6E. The remote answers
    // NAK (15), and the stray E0 behind the frame gets no answer.
    EXPECT_EQ(Receive("02 09 08 4D 49 43 31 20 20 20 20 03 E0"), (Texts{"15"}));
    EXPECT_EQ(fRemote->GetFader("MIC1"), 0);
    // Known codes with another data length are only announced.
    EXPECT_EQ(Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("00")))), (Texts{"06"}));
    EXPECT_EQ(Heard(), Texts{});
}

TEST_F(SASRemoteTest, GPIEventsStartAndStopTheBoundPlayerAndRunTheirCommands) {
    Bind(0, 0, "MIC1", 1, {spoPFL});
    fRemote->SetGPIOnCommand(1, "CART 1 START");
    fRemote->SetGPIOffCommand(2, "CART 2 STOP");
    Activate();
    const TRef<IPlayerControl> player = LoadedPlayer(0, 0);
    Receive(Selected("MIC1", 3));
    // The first data byte is the GPI counted from 0 and the second its state: 00 01 is GPI 1 on,
    // which starts the player bound to GPI 1.
    Receive("02 03 22 00 01 DD");
    EXPECT_EQ(player->GetState(), psPlaying);
    Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("00 00"))));
    // Stopped, and so unloaded (the players' default).
    EXPECT_EQ(player->GetState(), psEmpty);
    // GPI 2 is bound to no player, so this gives just the announcement and the off command.
    Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("01 00"))));
    // GPI bytes above 63 are only announced as commands.
    Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("40 01"))));
    EXPECT_EQ(Heard(), (Texts{"SAS_GPI_ON 1", "REMOTE_COMMAND CART 1 START", "SAS_GPI_OFF 1", "SAS_GPI_OFF 2",
                              "REMOTE_COMMAND CART 2 STOP"}));
}

TEST_F(SASRemoteTest, WithUsePauseAClosingFaderPausesAndTheHighestPlaylistWins) {
    Bind(0, 0, "MIC1", 1, {spoUsePause});
    Bind(1, 1, "MIC1", 1, {spoUsePause});
    Activate();
    const TRef<IPlayerControl> first = LoadedPlayer(0, 0);
    const TRef<IPlayerControl> second = LoadedPlayer(1, 1);
    // GPI 1 is bound in both playlists, but the event starts one player: playlist 1 wins and the
    // player of playlist 0 stays loaded.
    Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("00 01"))));
    EXPECT_EQ(first->GetState(), psLoaded);
    EXPECT_EQ(second->GetState(), psPlaying);
    // Without spoUsePause the same event stops and unloads the player, as in the test before.
    Receive(Hex(BuildFrame(SAS_GPI_EVENT, Bytes("00 00"))));
    EXPECT_EQ(second->GetState(), psPaused);
}

TEST_F(SASRemoteTest, PrelistenFollowsBothWaysAndComesBackOnce) {
    Bind(0, 1, "CD1", 2, {spoPFL});
    Bind(1, 0, "CD2", 3, {});
    Activate();
    const TRef<IPlayerControl> player = LoadedPlayer(0, 1);
    const TRef<IPlayerControl> other = LoadedPlayer(1, 0);
    // A prelisten frame carries a fader number, so the sources must be on faders 5 and 6 for the
    // remote to find their players.
    Receive(Selected("CD1", 5));
    Receive(Selected("CD2", 6));
    // The console's prelisten switches the player's PFL, which goes back to the console once.
    EXPECT_EQ(Receive(Hex(BuildFrame(SAS_SET_PRELISTEN1_ON, Bytes("05")))), (Texts{"06", "02 02 16 05 E5"}));
    EXPECT_TRUE(player->GetPFL());
    // A change made at the player travels the other way: command 17 goes out for off, as 16 did
    // for on.
    player->SetPFL(false);
    RunUntilIdle();
    EXPECT_EQ(fRemote->TakeSent(), (Texts{"02 02 17 05 E4"}));
    // Without spoPFL only the announcement.
    EXPECT_EQ(Receive(Hex(BuildFrame(SAS_SET_PRELISTEN1_ON, Bytes("06")))), (Texts{"06"}));
    EXPECT_FALSE(other->GetPFL());
    EXPECT_EQ(Heard(), (Texts{"SAS_PRELISTEN1_ON CD1", "SAS_PRELISTEN1_ON CD2"}));
    // Deactivated: the players are no longer heard.
    fRemote->SetActive(false);
    player->SetPFL(true);
    RunUntilIdle();
    EXPECT_EQ(fRemote->TakeSent(), Texts{});
    player->SetPFL(false);
}

TEST_F(SASRemoteTest, AFailingFrameDoesNotKeepTheChunksLaterFramesFromBeingHandled) {
    // The answers to a selection fail: the selection's handling fails.
    fRemote->FailWhen([](const std::string& iBytes) { return iBytes.size() > 1 && iBytes[2] == SAS_GET_FADER_LEVEL; });
    const std::string chunk = Selected("MIC1", 3) + " " + Selected("MIC2", 4);
    // The ACK goes first, the fader is recorded next and the questions come last, so both sources
    // are on their faders although the questions failed. The exception leaves ReceiveData() after
    // the rest of the chunk is handled.
    EXPECT_THROW(fRemote->ReceiveData(Bytes(chunk)), Exception);
    EXPECT_EQ(fRemote->GetFader("MIC1"), 3);
    EXPECT_EQ(fRemote->GetFader("MIC2"), 4);
    EXPECT_EQ(fRemote->TakeSent(), (Texts{"06", "06"}));
    // A failed answer ends the chunk; its later frames wait for the next one.
    fRemote->FailWhen([](const std::string& iBytes) { return iBytes == std::string(1, kACK); });
    // With the ACK itself failing, MIC3 is not recorded, since the ACK comes before the handling.
    EXPECT_THROW(fRemote->ReceiveData(Bytes(Selected("MIC3", 7) + " " + Selected("MIC4", 8))), Exception);
    EXPECT_EQ(fRemote->GetFader("MIC3"), 0);
    EXPECT_EQ(Hex(fRemote->PendingBytes()), Selected("MIC4", 8));
    fRemote->FailWhen({});
    // An empty chunk is enough to work off what was left pending.
    fRemote->ReceiveData({});
    EXPECT_EQ(fRemote->GetFader("MIC4"), 8);
}

TEST_F(SASRemoteTest, ConsoleOperationsSendTheirFrames) {
    Receive(Selected("MIC1", 3));
    // -6 goes out as FA and 300 as 01 2C, high byte first. Setting a level or a gain also sends
    // the question for it, hence two frames from one call.
    fRemote->SetFaderLevel("MIC1", -6, 300);
    fRemote->SetFaderInputGain("MIC1", 5);
    fRemote->SetFaderStart("MIC1", 1);
    fRemote->FetchFaderStatus("MIC1");
    fRemote->SetGPI(1, 1);
    // The number is sent less one: 1 goes out as 00, and 0 wraps to FF.
    fRemote->SetGPI(0, 1);
    fRemote->SendCommand(SAS_SET_DISPLAY, "Hi");
    EXPECT_EQ(fRemote->TakeSent(),
              (Texts{"02 05 0E 03 FA 01 2C C8", "02 02 1E 03 DF", "02 03 0B 03 05 ED", "02 02 2B 03 D2",
                     "02 03 2D 03 01 CF", "02 02 03 03 FA", "02 03 21 00 01 DE", "02 03 21 FF 01 DF",
                     "02 03 10 48 69 3F"}));
    EXPECT_THROW(fRemote->SetPrelisten1On("NONE"), Exception);
    EXPECT_THROW(fRemote->SendCommand(SAS_SET_DISPLAY, std::string(255, ' ')), ERangeError);
    EXPECT_EQ(fRemote->TakeSent(), Texts{});
}

TEST_F(SASRemoteTest, ResetSelectsEveryBoundAndOtherSourceAgain) {
    Bind(0, 0, "MIC1", 1, {});
    Bind(1, 1, "MIC1", 2, {});
    TRef<IStrings> others = TStringsAdapter::CreateEmpty();
    others->SetText("PHONE\r\nSTUDIO-LONG\r\n");
    fRemote->SetOtherSources(others.Get());
    Receive(Selected("OLD", 9));
    fRemote->ResetConsole();
    // MIC1 is selected twice, once for each binding, while GetAllSources() lists it once.
    // STUDIO-LONG is cut to eight characters in the frame and keeps its full name in the list.
    EXPECT_EQ(fRemote->TakeSent(), (Texts{"02 01 72 8E", Hex(BuildFrame(SAS_SELECT_SOURCE, "MIC1    ")),
                                          Hex(BuildFrame(SAS_SELECT_SOURCE, "MIC1    ")),
                                          Hex(BuildFrame(SAS_SELECT_SOURCE, "PHONE   ")),
                                          Hex(BuildFrame(SAS_SELECT_SOURCE, "STUDIO-L"))}));
    EXPECT_EQ(fRemote->GetFader("OLD"), 0);
    EXPECT_EQ(fRemote->GetAllSources()->GetCommaText(), "MIC1,PHONE,STUDIO-LONG");
}

TEST_F(SASRemoteTest, ConfigurationRoundTripKeepsOnlyWhatIsSet) {
    Config().WriteString("remote", "Remote0", "Player_1_0_SourceName", "MIC1");
    Config().WriteInteger("remote", "Remote0", "Player_1_0_GPI", 7);
    Config().WriteOnOff("remote", "Remote0", "Player_1_0_UsePause", false);
    Config().WriteString("remote", "Remote0", "Player_0_1_SourceName", "CD1");
    Config().WriteString("remote", "Remote0", "OtherSource0", "PHONE");
    // Other sources are read from 0 up to the first gap: OtherSource1 is missing, so this one is
    // not read.
    Config().WriteString("remote", "Remote0", "OtherSource2", "NEVER");
    Config().WriteString("remote", "Remote0", "GPI_64_Off", "PLAYER 1-1 STOP");
    fRemote->LoadConfig("remote", "Remote0");
    EXPECT_EQ(fRemote->GetPlayerGPI(1, 0), 7);
    // Both options are on unless the configuration says otherwise: UsePause off leaves spoPFL
    // here, and CD1, without option keys, gets both.
    EXPECT_EQ(fRemote->GetPlayerOptions(1, 0), TSASPlayerOptions{spoPFL});
    EXPECT_EQ(fRemote->GetPlayerOptions(0, 1), (TSASPlayerOptions{spoPFL, spoUsePause}));
    EXPECT_EQ(fRemote->GetOtherSources()->GetCommaText(), "PHONE");
    EXPECT_EQ(fRemote->GetGPIOffCommand(64), "PLAYER 1-1 STOP");
    // GPIs end at 64, and with playlists 0 and 1 an index of 2 is out of range too.
    EXPECT_THROW(fRemote->GetGPIOnCommand(65), ERangeError);
    EXPECT_THROW(fRemote->GetPlayerGPI(2, 0), ERangeError);
    fRemote->SaveConfig("remote", "Remote1");
    // Defaults are left out: CD1 has neither GPI nor option keys. Once a player's options differ
    // from the default both are written, so PFL=on appears beside UsePause=off.
    EXPECT_EQ(Config().ReadSectionValues("remote", "Remote1"),
              (Texts{"Enabled=on", "Player_0_1_SourceName=CD1", "Player_1_0_SourceName=MIC1", "Player_1_0_GPI=7",
                     "Player_1_0_PFL=on", "Player_1_0_UsePause=off", "OtherSource0=PHONE",
                     "GPI_64_Off=PLAYER 1-1 STOP"}));
    Config().WriteInteger("remote", "Remote2", "Player_0_0_GPI", 256);
    EXPECT_THROW(fRemote->LoadConfig("remote", "Remote2"), ERangeError);
}

// --- actions ---------------------------------------------------------------------

class SASActionTest : public SASRemoteTest {
protected:
    // Actions find the remote by number in the instance's list, so it is added there as number 0.
    // The selection puts MIC1 on fader 3, and Receive() takes away the frames it caused.
    SASActionTest() {
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fRemote.Get())));
        Receive(Selected("MIC1", 3));
    }
    template <class T> TRef<T> Action() { return CreateObject<T>(Instance()); }
    template <class T> TRef<T> Loaded(const std::string& iXML) {
        TRef<T> action = Action<T>();
        action->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return action;
    }
};

TEST_F(SASActionTest, ActionsSendTheirFramesThroughTheNumberedRemote) {
    TRef<TSASSetFaderLevelAction> level = Action<TSASSetFaderLevelAction>();
    level->SetSourceName("MIC1");
    level->SetLevel(-6);
    struct TCase {
        uint16_t FadeTime;
        std::string Frame;
    };
    // The fade time is sent divided by 40 and rounded down, high byte first: 12000 gives 300 or 01
    // 2C, 39 gives 0, and 10240 gives 256 or 01 00.
    for (const TCase& c : {TCase{12000, "02 05 0E 03 FA 01 2C C8"}, TCase{39, "02 05 0E 03 FA 00 00 F5"},
                           TCase{10240, "02 05 0E 03 FA 01 00 F4"}}) {
        level->SetFadeTime(c.FadeTime);
        level->Execute(0, 0);
        EXPECT_EQ(fRemote->TakeSent(), (Texts{c.Frame, "02 02 1E 03 DF"})) << c.FadeTime;
    }
    TRef<TSASSetGPIOnAction> on = Action<TSASSetGPIOnAction>();
    on->SetNumber(1);
    on->Execute(0, 0);
    TRef<TSASSetGPIOffAction> off = Action<TSASSetGPIOffAction>();
    // The highest GPI, 64, goes out as 63 or 3F, followed by 00 for off.
    off->SetNumber(64);
    off->Execute(0, 0);
    TRef<TSASSetPFLOnAction> pfl = Action<TSASSetPFLOnAction>();
    pfl->SetSourceName("MIC1");
    pfl->Execute(0, 0);
    TRef<TSASSetFaderStartOffAction> light = Action<TSASSetFaderStartOffAction>();
    light->SetSourceName("MIC1");
    light->Execute(0, 0);
    EXPECT_EQ(fRemote->TakeSent(),
              (Texts{"02 03 21 00 01 DE", "02 03 21 3F 00 A0", "02 02 16 03 E7", "02 03 2D 03 00 D0"}));
    // An unknown source and a remote number beyond the SAS remotes send nothing.
    pfl->SetSourceName("NONE");
    EXPECT_THROW(pfl->Execute(0, 0), Exception);
    // The list holds one SAS remote, number 0, so 1 is past its end.
    level->SetRemoteID(1);
    EXPECT_THROW(level->Execute(0, 0), EListError);
    EXPECT_EQ(fRemote->TakeSent(), Texts{});
}

TEST_F(SASActionTest, ActionsRoundTripThroughXML) {
    TRef<TSASSetFaderLevelAction> level = Action<TSASSetFaderLevelAction>();
    level->SetSourceName("MIC1");
    level->SetLevel(-128);
    std::string saved = level->GetXMLUTF8(ofNone);
    EXPECT_NE(saved.find("<SourceName>MIC1</SourceName><Level>-128</Level>"), std::string::npos) << saved;
    // The fade time was not set, so its element is left out; 65535, the largest 16-bit value, is
    // written below and comes back.
    EXPECT_EQ(saved.find("FadeTime"), std::string::npos) << saved;
    level->SetFadeTime(65535);
    TRef<TSASSetFaderLevelAction> copy = Loaded<TSASSetFaderLevelAction>(level->GetXMLUTF8(ofNone));
    EXPECT_EQ(copy->GetSourceName(), "MIC1");
    EXPECT_EQ(copy->GetLevel(), -128);
    EXPECT_EQ(copy->GetFadeTime(), 65535);
    // The last element counts; no number gives 0; out of range raises.
    copy = Loaded<TSASSetFaderLevelAction>("<Action><Level>3</Level><Level>x</Level><FadeTime>40</FadeTime></Action>");
    // The later x replaces the 3 and, being no number, counts as 0.
    EXPECT_EQ(copy->GetLevel(), 0);
    EXPECT_EQ(copy->GetFadeTime(), 40);
    EXPECT_THROW(Loaded<TSASSetFaderLevelAction>("<Action><Level>128</Level></Action>"), ERangeError);
    EXPECT_THROW(Loaded<TSASSetFaderLevelAction>("<Action><FadeTime>65536</FadeTime></Action>"), ERangeError);
    // A GPI action read without "Number" gets 1.
    EXPECT_EQ(Loaded<TSASSetGPIOnAction>("<Action/>")->GetNumber(), 1);
    EXPECT_EQ(Loaded<TSASSetGPIOffAction>("<Action><Number>y</Number></Action>")->GetNumber(), 1);
    EXPECT_THROW(Loaded<TSASSetGPIOffAction>("<Action><Number>256</Number></Action>"), ERangeError);
    // Copies go through the interfaces of each level.
    TRef<IAction> clone = level->CloneAsAction();
    // The fade time belongs to the interface of the level action and the name to that of the
    // source actions, so checking both shows that the clone took over the values of both levels.
    EXPECT_EQ(Supports<ISASSetFaderLevelAction>(clone)->GetFadeTime(), 65535);
    EXPECT_EQ(Supports<ISASSourceAction>(clone)->GetSourceName(), "MIC1");
    EXPECT_EQ(TSASSetFaderLevelAction::ClassInfo.GetClassID(), "SASSetFaderLevel");
}

} // namespace
} // namespace korvandi::test
