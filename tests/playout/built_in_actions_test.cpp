/*
 * Runs the playout's built-in actions from XML action lists and checks what they do to playlists,
 * a serial line, the remote controller and the log. Run, or ReadList followed by Execute, takes a
 * list through parsing and execution. A failing action throws, the rest of its list gives way to
 * the emergency actions, and the error turns up in Failures(). Actions on playlists find their
 * engine through the instance, so a test attaches or creates one before it runs them. Calls() and
 * Failures() keep growing during a test, so later expectations include the entries of earlier
 * runs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "built_in_action_fixture.h"
#include "core/base/main_thread.h"
#include "core/config/remote_controller.h"
#include "core/instance/serial_port_manager.h"
#include "playlist/items/network_file_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "playout/built_in_actions.h"
#include "playout/playback_engine.h"
#include "support/pty_pair.h"

namespace korvandi::test {
namespace {

using Texts = std::vector<std::string>;

// Adds helpers for documents, wave files and playlist content to the fixture. Paths come from
// fFiles, so equal names within a test give the same path.
class BuiltInActionsTest : public BuiltInActionFixture {
protected:
    // The document of a list read from iXML and written again.
    std::string RoundTrip(const std::string& iXML) {
        // Reading and writing in one go shows what the parser keeps and which form the writer
        // prefers. The wrapper element is added here, so callers pass just the actions.
        return ReadList("<ActionList>" + iXML + "</ActionList>")->GetXMLUTF8(ofNone, false);
    }
    // A playlist document of dummy items with these titles.
    std::string WriteKVP(const std::string& iName, const Texts& iTitles) {
        // The list is a free-standing one from the factory, not one of the engine's, so writing
        // the document leaves the playlists under test as they are.
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const std::string& title : iTitles) {
            TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            list->Add(TRef<IPlaylistItem>(item));
        }
        const std::string path = fFiles.File(iName);
        list->SaveToFile(path);
        return path;
    }
    // The item made from such a file is titled by its name without the extension: a.wav appears as
    // "a" in Titles().
    std::string Wave(const std::string& iName) {
        const std::string path = fFiles.File(iName);
        WriteWave(path);
        return path;
    }
    // Puts the items straight into the first playlist without an action, to give it content that
    // an action then has to replace or keep.
    void Fill(const Texts& iTitles) {
        for (const std::string& title : iTitles) {
            TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            Control().Add(TRef<IPlaylistItem>(item));
        }
    }
};

// A leading dollar sign switches to hexadecimal pairs, and a doubled one stands for a literal
// dollar sign followed by plain text.
TEST_F(BuiltInActionsTest, HexadecimalSerialData) {
    struct TCase {
        const char* data;
        std::string bytes;
    };
    // In "$0D0" the pair 0D gives a carriage return and the odd last digit is dropped. "$$0D"
    // loses one dollar sign and stays text. "$41ff" shows that lower-case digits count too: 41 is
    // A and ff is the byte 255. A lone "$" has no pairs and yields nothing.
    const TCase cases[] = {{"$0D0A", "\r\n"}, {"$0D0", "\r"},     {"$$0D", "$0D"}, {"hello", "hello"},
                           {"$", ""},         {"$41ff", "A\xff"}, {"", ""}};
    for (const TCase& c : cases)
        EXPECT_EQ(TComPortAction::DecodeData(c.data), c.bytes) << c.data;
    // G is no hexadecimal digit, so the pair 0G cannot be converted. The message names the pair
    // with its dollar sign, as the action's log entry later repeats it. Without an exception
    // ADD_FAILURE reports the case.
    try {
        TComPortAction::DecodeData("$0G");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'$0G' is not a valid integer value");
    }
}

// The bytes reach the line through the shared port; a port that cannot be
// named fails the action, the list logs it and its emergency actions run.
TEST_F(BuiltInActionsTest, SerialActionsWriteToThePort) {
    TPtyPair pty;
    // The configuration maps COM7 to the pseudo terminal. It has to be written before the port is
    // opened, or the port would not lead to the end the test reads from.
    fInstance->GetConfig()->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, pty.Path());
    TRef<IComPort> port = fInstance->GetSerialPortManager()->GetPort("COM7");
    port->Open();
    // Port 7 and COM7 mean the same port. $41420D sends A, B and a carriage return, and empty data
    // sends nothing. LPT1 is refused, so "never" is skipped and the emergency list runs: $$off
    // goes out as $off, then $0G fails in its turn.
    Run(R"(<Action Class="ComPortSend"><Port>7</Port><Data>$41420D</Data></Action>
           <Action Class="ComPortSend"><Port>COM7</Port><Data></Data></Action>
           <Action Class="ComPortSend"><Port>LPT1</Port><Data>x</Data></Action>
           <Action Class="ComPortSend"><Port>COM7</Port><Data>never</Data></Action>
           <Action Class="EmergencyActionContainer"><Actions>
             <Action Class="ComPortSend"><Port>COM7</Port><Data>$$off</Data></Action>
             <Action Class="ComPortSend"><Port>COM7</Port><Data>$0G</Data></Action>
           </Actions></Action>)");
    ProcessMainThreadMessages();
    EXPECT_EQ(pty.Read(6), "AB\r$off");
    // The second entry comes from inside the emergency list: a failure there is logged in the same
    // form, with the action's caption and the error text.
    EXPECT_EQ(Failures(),
              (Texts{"Error executing action Send data to serial port (LPT1, x): Invalid port: LPT1",
                     "Error executing action Send data to serial port (COM7, $0G): "
                     "'$0G' is not a valid integer value"}));
    port->Close();
}

// An observer queue stands in for whoever listens to the remote controller, and records the
// command texts in the order they arrive.
TEST_F(BuiltInActionsTest, CommandsGoToTheRemoteController) {
    TRecorder<> commands;
    const TMessageHandle queue = fInstance->GetMessageDispatcher()->CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) {
            // Other message types may pass through the queue as well; just the execute messages
            // carry a command text to record.
            if (iMessage->GetMessageType() == kMsgExecute) commands.Add(iMessage->GetData(0).AsString());
        },
        true);
    fInstance->GetRemoteController()->AddObserver(queue);
    fClock.SetNow(46368.5); // 12:00
    // The first command is trimmed at both ends and split at the semicolon into two messages. In
    // the second the variable is filled in with the action's own time offset: 12:00 less 60
    // seconds gives 11:59.
    Run(R"(<Action Class="ExecuteCommand"><Playlist>5</Playlist><Command> PLAYER 1-1 START;AUTOMATION NEXT </Command></Action>
           <Action Class="ExecuteCommand"><TimeOffset>-60</TimeOffset><UseVariables/><Command>SAY %T{hh:nn}</Command></Action>)");
    RunUntilIdle();
    // The count is asserted first so that a shortfall ends the test here.
    ASSERT_GE(commands.Count(), 3u);
    EXPECT_EQ(commands.Items(), (Texts{"PLAYER 1-1 START", "AUTOMATION NEXT", "SAY 11:59"}));
    // The queue is taken off the controller before it is deleted, so that no command is sent to a
    // handle that is gone. The lambda refers to the local recorder, which must outlive the queue.
    fInstance->GetRemoteController()->RemoveObserver(queue);
    fInstance->GetMessageDispatcher()->DeleteQueue(queue);
}

// Items are built before the playlist is locked; the playing state and the
// next index are read under its lock, and the automation moves under it.
TEST_F(BuiltInActionsTest, PlayAndInsertFile) {
    AttachNotingEngine(1);
    Control().SetAutomation(true);
    std::vector<bool> lockedWhileBuilding;
    // The database is asked while an item is being built, which makes the lookup a probe: it notes
    // whether the playlist's lock is held at that moment.
    AddHourDatabase().fOnLookup = [&] { lockedWhileBuilding.push_back(Control().LockedHere()); };
    const std::string a = Wave("a.wav");
    const std::string b = Wave("b.wav");
    Run(R"(<Action Class="InsertFile"><Filename>)" + a + "</Filename></Action>");
    // An insert asks for the next index under the lock and nothing else. Although automation is
    // on, it does not start playing.
    EXPECT_EQ(Control().Calls(), Texts{"GetNextIndex locked"});
    EXPECT_FALSE(Control().GetAutomationPlaying());

    // With a next index of 1 the new file goes behind a, giving a,b. Nothing is playing yet, so
    // the action starts the automation with AutomationPlay.
    Control().fNextIndex = 1;
    Run(R"(<Action Class="PlayFile"><Filename>)" + b + "</Filename></Action>");
    EXPECT_EQ(Control().Titles(), "a,b");
    EXPECT_TRUE(Control().GetAutomationPlaying());
    // Makes IsPlaying answer yes, which turns the action's last step from AutomationPlay into
    // AutomationNext.
    Control().fPretendPlaying = true;
    // A next player holding an item the list no longer has: the top.
    Control().fNextIndex = -1;
    Run(R"(<Action Class="PlayFile"><Filename>)" + b + "</Filename></Action>");
    EXPECT_EQ(Control().Titles(), "b,a,b");
    // The list covers the three runs so far: one call from the insert, three from the first play
    // and three from the second. The playing state is read before the index, and the automation is
    // moved last, still under the same lock.
    EXPECT_EQ(Control().Calls(), (Texts{"GetNextIndex locked", "IsPlaying locked", "GetNextIndex locked",
                                        "AutomationPlay locked", "IsPlaying locked", "GetNextIndex locked",
                                        "AutomationNext locked"}));
    // One lookup for each of the three files, none of them under the lock. Building an item reads
    // the file and the database, and a held lock would keep the playlist waiting for that.
    EXPECT_EQ(lockedWhileBuilding, (std::vector<bool>{false, false, false}));
    auto file = Supports<IFilePlaylistItem>(Control().GetItem(0));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFilename(), b);
    EXPECT_TRUE(Failures().empty());

    // A file that is not there fails the action; the emergency actions run.
    const std::string missing = fFiles.File("missing.wav");
    Run(R"(<Action Class="InsertFile"><Filename>)" + missing + R"(</Filename></Action>
           <Action Class="EmergencyActionContainer"><Actions><Action Class="InsertFile"><Filename>)" +
        a + "</Filename></Action></Actions></Action>");
    // The next index is still -1, so the emergency insert puts a at the top of b,a,b.
    EXPECT_EQ(Control().Titles(), "a,b,a,b");
    const Texts failures = Failures();
    ASSERT_EQ(failures.size(), 1u);
    // What follows the colon is the text of the underlying file error, which is left open here.
    EXPECT_TRUE(failures[0].starts_with("Error executing action Insert file (" + missing + "): "))
        << failures[0];
}

// Needs the automation's player handling: the file inserted by PlayFile is
// loaded into a player and started.
TEST_F(BuiltInActionsTest, PlayFileStartsTheItem) {
    AttachNotingEngine(1);
    Control().SetAutomation(true);
    const std::string a = Wave("a.wav");
    Run(R"(<Action Class="PlayFile"><Filename>)" + a + "</Filename></Action>");
    // Loading the item goes on after the action has returned, so the player can be looked at only
    // when that work is done.
    RunUntilIdle();
    ASSERT_TRUE(Control().IsPlaying());
    // The automation takes the first player for the first item. The pointer and its file side are
    // asserted before use, since an empty player would give null.
    TRef<IPlaylistItem> item = Control().GetPlayer(0)->GetItem();
    ASSERT_TRUE(item && item->AsFile());
    EXPECT_EQ(item->AsFile()->GetFilename(), a);
    EXPECT_EQ(Control().GetPlayer(0)->GetState(), psPlaying);
    EXPECT_TRUE(Failures().empty());
}

// A playlist's default event list fires on the clock, and the event's actions
// find the real engine through the instance: automation goes on and the file
// plays.
TEST_F(BuiltInActionsTest, EventsRunTheirActionsOnTheEngine) {
    // The real engine needs a device to play on; the silent one lets the item run without sound
    // hardware. It is added before the engine is created and initialized.
    fInstance->GetAudioDevices()->Add(
        TRef<IInterface>(static_cast<IAudioDevice*>(CreateObject<TSilentFileDevice>(fInstance).Get())));
    TRef<TPlaybackEngine> engine = TPlaybackEngine::Create(fInstance);
    engine->Initialize();
    TRef<IPlaybackControl> control = engine->GetPlaybackControl(0);
    ASSERT_TRUE(control->GetEventList());
    const std::string a = Wave("a.wav");
    TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
    event->SetDescription("Top of the hour");
    // The test never switches automation on itself, since that is the work of the event's first
    // action. The event is therefore allowed to run in assist.
    event->SetRunInAssist(true);
    // Hour, minute and second are sets of values; with one value each the event is due at 9:00:02.
    event->SetHour(StrToByteSet("9"));
    event->SetMinute(StrToByteSet("0"));
    event->SetSecond(StrToByteSet("2"));
    // The order in the list matters: automation goes on first, and the file is then inserted and
    // started with automation already running.
    event->GetActionList()->LoadFromXML(
        LoadXMLFromString(R"(<ActionList><Action Class="AutomationOn"/><Action Class="PlayFile"><Filename>)" +
                          a + "</Filename></Action></ActionList>")
            ->GetDocumentElement());
    // The event joins the list last, with its times and actions complete, because from then on the
    // list's own thread works with it.
    control->GetEventList()->Add(event);
    // The event is due two seconds on; the list's thread wakes for it then.
    fClock.Step(2000);
    ASSERT_TRUE(control->IsPlaying());
    EXPECT_TRUE(control->GetAutomation());
    TRef<IPlaylistItem> item = control->GetPlayer(0)->GetItem();
    ASSERT_TRUE(item && item->AsFile());
    EXPECT_EQ(item->AsFile()->GetFilename(), a);
    // The day fraction .375 is 9:00, and 2/86400 of a day adds the two seconds. The allowance of
    // 1e-9 days, less than a tenth of a millisecond, takes up rounding in the floating-point time.
    EXPECT_GE(event->GetLastExecution(), 46368.375 + 2.0 / 86400 - 1e-9);
    // The engine was created here and not by the fixture, so the test has to shut it down itself
    // while the instance still exists.
    engine->Finalize();
}

// The duration decides the class of a stream item: with a positive one it is a timed stream,
// without one an endless stream.
TEST_F(BuiltInActionsTest, StreamsAndNetworkFiles) {
    AttachNotingEngine(1);
    // A player still loading an item would keep it from being deleted.
    ManualPlayers();
    fClock.SetNow(46368.5); // 12:00
    // Each action inserts at the top, so the items end up in the reverse order of the actions: the
    // negative one first, then the network file, the timed stream and the endless one.
    Run(R"(<Action Class="InsertStream"><URL>http://radio/live</URL><ItemTitle>News</ItemTitle></Action>
           <Action Class="InsertStream"><UseVariables/><URL>http://radio/%T{hh}</URL><Duration>1:00:00</Duration></Action>
           <Action Class="InsertNetworkFile"><URL>http://files/a.mp3</URL><ItemTitle>A</ItemTitle></Action>
           <Action Class="InsertStream"><URL>http://radio/neg</URL><Duration>-5</Duration></Action>)");
    ASSERT_EQ(Control().GetCount(), 4);
    // A negative duration is no length: the stream plays until stopped.
    EXPECT_TRUE(Supports<TInfiniteStreamPlaylistItem>(Control().GetItem(0)));
    // With the negative one gone, the other three move up to 0, 1 and 2.
    Control().Delete(0);
    auto network = Supports<TNetworkFilePlaylistItem>(Control().GetItem(0));
    auto timed = Supports<TStreamPlaylistItem>(Control().GetItem(1));
    auto endless = Supports<TInfiniteStreamPlaylistItem>(Control().GetItem(2));
    ASSERT_TRUE(network && timed && endless);
    EXPECT_EQ(network->GetURL(), "http://files/a.mp3");
    EXPECT_EQ(network->GetTitle(), "A");
    // %T{hh} is filled in from the clock at 12:00, and 1:00:00 is read as 3600 seconds. An action
    // without an item title leaves the title empty and does not put the URL there.
    EXPECT_EQ(timed->GetURL(), "http://radio/12");
    EXPECT_EQ(timed->GetDuration(), 3600);
    EXPECT_EQ(timed->GetTitle(), "");
    EXPECT_EQ(endless->GetURL(), "http://radio/live");
    EXPECT_EQ(endless->GetTitle(), "News");
}

TEST_F(BuiltInActionsTest, PlaylistDocuments) {
    AttachNotingEngine(1);
    // The dummy items cannot play: automation passes over them and marks
    // them played, and they are to stay in the list.
    KeepHistory();
    Control().SetAutomation(true);
    const std::string kvp = WriteKVP("hour.kvp", {"x", "y"});
    const std::string m3u = fFiles.File("files.m3u");
    // The stream is a temporary, so the file is closed and complete at the end of this statement.
    // The same statement writes the two wave files that the list names.
    std::ofstream(m3u) << "#EXTM3U\n" << Wave("a.wav") << "\n" << Wave("b.wav") << "\n";
    // Content for LoadPlaylist to replace: neither title may be left afterwards.
    Fill({"old1", "old2"});

    // Runs one action of the given class on the given file, always through a full XML list and on
    // the first playlist.
    const auto run = [&](const std::string& iClass, const std::string& iFile) {
        Run("<Action Class=\"" + iClass + "\"><Filename>" + iFile + "</Filename></Action>");
    };
    run("LoadPlaylist", kvp);
    EXPECT_EQ(Control().Titles(), "x,y");
    run("AppendPlaylist", m3u);
    EXPECT_EQ(Control().Titles(), "x,y,a,b");
    // The document goes in as a block at index 1: x,y,a,b becomes x, then x,y, then y,a,b.
    Control().fNextIndex = 1;
    run("InsertPlaylist", kvp);
    EXPECT_EQ(Control().Titles(), "x,x,y,y,a,b");
    Control().fNextIndex = -1;
    run("InsertAndPlayPlaylist", kvp);
    EXPECT_EQ(Control().Titles(), "x,y,x,x,y,y,a,b");
    // The automation counts as playing as soon as the action returns, before an item has been
    // loaded.
    EXPECT_TRUE(Control().GetAutomationPlaying());
    // The dummies passed over, the first file goes on air.
    TRef<IPlaylistItem> onAir = Control().GetItem(6);
    TRef<IPlaylistPlayerControl> player;
    RunUntilIdle();
    // Passing over the dummies may leave the file in whichever player was free, so the players are
    // searched for the one that plays this very item.
    for (int i = 0; i < Control().GetPlayerCount(); ++i)
        if (Control().GetPlayer(i)->GetItem() == onAir && Control().GetPlayer(i)->GetState() == psPlaying)
            player = Control().GetPlayer(i);
    ASSERT_TRUE(player);
    Control().fPretendPlaying = true;
    // The document replaces the list; the item on air stays ahead of it.
    run("LoadAndPlayPlaylist", m3u);
    EXPECT_EQ(Control().Titles(), "a,a,b");
    // The titles cannot tell the two a items apart. Comparing the objects shows that the first is
    // the one on air and not a fresh copy from the document.
    EXPECT_EQ(Control().GetItem(0), onAir);
    // Loading and appending leave no entries. The first entry belongs to InsertPlaylist and the
    // next three to InsertAndPlayPlaylist. LoadAndPlayPlaylist makes the last two without holding
    // the lock, and needs no index because it replaces the list.
    EXPECT_EQ(Control().Calls(), (Texts{"GetNextIndex locked", "IsPlaying locked", "GetNextIndex locked",
                                        "AutomationPlay locked", "IsPlaying", "AutomationNext"}));

    // A document that cannot be read fails the action and leaves the playlist.
    run("LoadPlaylist", fFiles.File("missing.kvp"));
    // The test writes neither file, and both actions give up before they change the list, so a
    // failed load does not empty it.
    run("InsertPlaylist", fFiles.File("notes.xyz"));
    EXPECT_EQ(Control().Titles(), "a,a,b");
    const Texts failures = Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_TRUE(failures[0].starts_with("Error executing action Load playlist (" +
                                        fFiles.File("missing.kvp") + "): "))
        << failures[0];
    EXPECT_TRUE(failures[1].starts_with("Error executing action Insert playlist (" +
                                        fFiles.File("notes.xyz") + "): "))
        << failures[1];
}

TEST_F(BuiltInActionsTest, AutomationActions) {
    AttachNotingEngine(2);
    // Playlists count from 0 here, so 1 is the second of the two. The element overrides the
    // playlist that the list is executed for.
    Run(R"(<Action Class="AutomationOn"><Playlist>1</Playlist></Action>
           <Action Class="AutomationPlay"><Playlist>1</Playlist></Action>)");
    EXPECT_TRUE(Control(1).GetAutomation());
    EXPECT_TRUE(Control(1).GetAutomationPlaying());
    EXPECT_FALSE(Control(0).GetAutomation());
    // Without a Playlist element the actions work on the playlist given to Execute. AutomationStop
    // leaves no entry in Calls(), so its effect is checked through the playing state.
    ReadList(R"(<ActionList><AutomationNext/><AutomationStop/></ActionList>)")->Execute(1, 0);
    EXPECT_EQ(Control(1).Calls(), (Texts{"AutomationPlay", "AutomationNext"}));
    EXPECT_FALSE(Control(1).GetAutomationPlaying());
    ReadList(R"(<ActionList><AutomationOff/></ActionList>)")->Execute(1, 0);
    EXPECT_FALSE(Control(1).GetAutomation());
    // Beyond the last playlist: the error, and the rest of the list still runs.
    Run(R"(<Action Class="AutomationOn"><Playlist>2</Playlist></Action>
           <Action Class="EmergencyActionContainer"><Actions><AutomationOn/></Actions></Action>)");
    // The emergency action names no playlist, so it works on playlist 0, for which the list was
    // run. The failed action's playlist 2 has no influence on it.
    EXPECT_TRUE(Control(0).GetAutomation());
    EXPECT_EQ(Failures(), Texts{"Error executing action Enable automation: Invalid playlist 2"});
}

// The fixture attaches no engine by itself. The test writes no /x.wav either, yet the error logged
// is the missing engine's.
TEST_F(BuiltInActionsTest, ActionsOnPlaylistsNeedAnEngine) {
    Run(R"(<Action Class="PlayFile"><Filename>/x.wav</Filename></Action>)");
    EXPECT_EQ(Failures(),
              Texts{"Error executing action Play file (/x.wav): No engine attached to instance."});
}

// Offsets add up along the nesting; a failure inside a container is the
// container's list's own, so the outer list goes on normally.
TEST_F(BuiltInActionsTest, NestedAndEmergencyLists) {
    // The texts failin and failfirst make a test action fail. Each entry of the recorder holds the
    // text, the playlist and the time offset the action was executed with.
    const std::string nested =
        R"(<Action Class="ActionContainer"><TimeOffset>60</TimeOffset><Actions>
             <Action Class="Test"><Text>in</Text></Action>
             <Action Class="Test"><Text>failin</Text></Action>
             <Action Class="Test"><Text>skipped</Text></Action>
             <Action Class="TestEmergency"><Text>inner rescue</Text></Action>
           </Actions></Action>
           <Action Class="Test"><Text>after</Text></Action>
           <Action Class="EmergencyActionContainer"><Actions><Action Class="Test"><Text>rescue</Text></Action></Actions></Action>)";
    ReadList("<ActionList>" + nested + "</ActionList>")->Execute(2, 30);
    // The outer offset of 30 and the container's 60 make 90 inside; "after" is back at 30. The
    // inner failure brings on the inner emergency action and skips "skipped", while the outer
    // rescue does not run because the outer list has not failed.
    EXPECT_EQ(fRuns.Items(), (Texts{"in 2 90", "failin 2 90", "inner rescue 2 90", "after 2 30"}));
    TRecorder<> runs;
    // Sends the second run to a recorder of its own, so that its entries can be compared alone.
    // The global pointer must go back to fRuns before this local recorder is destroyed.
    gActionRuns = &runs;
    ReadList("<ActionList><Test><Text>failfirst</Text></Test>" + nested + "</ActionList>")->Execute(0, 0);
    // With the failure in the outer list, the whole ordinary container and "after" are skipped and
    // just the outer emergency container runs.
    EXPECT_EQ(runs.Items(), (Texts{"failfirst 0 0", "rescue 0 0"}));
    gActionRuns = &fRuns;
    EXPECT_EQ(Failures(), (Texts{"Error executing action Test failin: failed failin",
                                  "Error executing action Test failfirst: failed failfirst"}));
}

// Pins the written form of the built-in actions, including which older or loose forms are accepted
// on reading.
TEST_F(BuiltInActionsTest, DocumentFormat) {
    struct TCase {
        std::string in;
        std::string out;
    };
    // Short elements such as PlayFile are written as Action with a Class. A repeated field or list
    // takes its last value. A serial port 3 becomes COM3, with its data on both sides of it. An
    // empty item title is left out, while an empty file name or URL is written. The duration 1:30
    // becomes 90.000 seconds, and a network file drops it altogether.
    const TCase cases[] = {
        {R"(<Action Class="ComPortSend"><Port>3</Port><Data>AB</Data></Action>)",
         R"(<Action Class="ComPortSend"><Data>AB</Data><Port>COM3</Port><Data>AB</Data></Action>)"},
        {R"(<Action Class="ComPortSend"><Data>old</Data><Port>COM2</Port><Data>new</Data></Action>)",
         R"(<Action Class="ComPortSend"><Data>new</Data><Port>COM2</Port><Data>new</Data></Action>)"},
        {R"(<ExecuteCommand><Command>A</Command><Command>B</Command></ExecuteCommand>)",
         R"(<Action Class="ExecuteCommand"><Command>B</Command></Action>)"},
        {R"(<PlayFile/>)", R"(<Action Class="PlayFile"><Filename/></Action>)"},
        {R"(<PlayStream><URL>u</URL><ItemTitle></ItemTitle><Duration>1:30</Duration></PlayStream>)",
         R"(<Action Class="PlayStream"><URL>u</URL><Duration>90.000</Duration></Action>)"},
        {R"(<InsertNetworkFile><ItemTitle>T</ItemTitle><Duration>5</Duration></InsertNetworkFile>)",
         R"(<Action Class="InsertNetworkFile"><URL/><ItemTitle>T</ItemTitle></Action>)"},
        {R"(<ActionContainer><Actions><DummyAction/></Actions><Actions/></ActionContainer>)",
         R"(<Action Class="ActionContainer"><Actions/></Action>)"},
        {R"(<EmergencyActionContainer><Actions><AutomationOn><Title>T</Title></AutomationOn></Actions></EmergencyActionContainer>)",
         R"(<Action Class="EmergencyActionContainer"><Actions><Action Class="AutomationOn"><Title>T</Title></Action></Actions></Action>)"},
    };
    // The expected text includes the XML declaration and has no line breaks, so the comparison
    // covers the whole document.
    for (const TCase& c : cases)
        EXPECT_EQ(RoundTrip(c.in),
                  R"(<?xml version="1.0" encoding="utf-8"?><ActionList>)" + c.out + "</ActionList>")
            << c.in;
}

TEST_F(BuiltInActionsTest, CaptionsAndParameterTexts) {
    // Builds one action through the list reader, so the captions are checked on actions as they
    // come from a document.
    const auto action = [&](const std::string& iXML) {
        return ReadList("<ActionList>" + iXML + "</ActionList>")->GetItem(0);
    };
    EXPECT_EQ(action(R"(<ComPortSend><Port>COM1</Port><Data>x</Data></ComPortSend>)")->GetCaption(),
              "Send data to serial port (COM1, x)");
    EXPECT_EQ(action(R"(<LoadPlaylist><Filename>a.kvp</Filename></LoadPlaylist>)")->GetCaption(),
              "Load playlist (a.kvp)");
    EXPECT_EQ(action(R"(<PlayStream><URL>http://u</URL></PlayStream>)")->GetCaption(),
              "Play stream (http://u)");
    // A caption is shown and logged, so the user name and password are cut from the URL; the host
    // and path stay.
    EXPECT_EQ(action(R"(<PlayStream><URL>http://dj:secret@u/live</URL></PlayStream>)")->GetCaption(),
              "Play stream (http://u/live)");
    // An item title takes the place of the URL in the caption. A network file without a title,
    // below, shows neither.
    EXPECT_EQ(
        action(R"(<PlayStream><URL>http://u</URL><ItemTitle>News</ItemTitle></PlayStream>)")->GetCaption(),
        "Play stream (News)");
    EXPECT_EQ(action(R"(<PlayNetworkFile><URL>http://u</URL></PlayNetworkFile>)")->GetCaption(),
              "Play network file");
    EXPECT_EQ(action(R"(<AutomationStop/>)")->GetCaption(), "Stop automation playback");
    EXPECT_EQ(action(R"(<ActionContainer/>)")->GetCaption(), "Work an action list");

    EXPECT_EQ(Supports<IStringAction>(NewAction("ExecuteCommand"))->GetDataCaption(), "Command:");
    EXPECT_EQ(Supports<IStringAction>(NewAction("ComPortSend"))->GetDataCaption(), "Data");
    EXPECT_EQ(Supports<IStringAction>(NewAction("InsertFile"))->GetDataCaption(), "Filename");
    EXPECT_TRUE(Supports<IFileAction>(NewAction("AppendPlaylist"))->GetFileFilter().ends_with("|*.*"));
    EXPECT_TRUE(Supports<IDummyAction>(NewAction("DummyAction")));
    EXPECT_TRUE(Supports<IEmergencyAction>(NewAction("EmergencyActionContainer")));
    // Both containers hold a list, but only one carries the emergency interface, and that is what
    // tells them apart.
    EXPECT_FALSE(Supports<IEmergencyAction>(NewAction("ActionContainer")));

    // Copies carry the class's own fields and the nested list.
    TRef<IAction> container = action(
        R"(<EmergencyActionContainer><Title>T</Title><Actions><PlayStream><URL>u</URL><Duration>5</Duration></PlayStream></Actions></EmergencyActionContainer>)");
    // The clone is made through the base interface, so it has to copy the fields of the derived
    // class and the actions in its list.
    TRef<IAction> copy = container->CloneAsAction();
    auto stream = Supports<IStreamAction>(Supports<IActionListAction>(copy)->GetActionList()->GetItem(0));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetURL(), "u");
    EXPECT_EQ(stream->GetDuration(), 5);
    EXPECT_EQ(copy->GetTitle(), "T");
    // The copy needs a list of its own; with a shared one, editing the copy would change the
    // original.
    EXPECT_NE(Supports<IActionListAction>(copy)->GetActionList().Get(),
              Supports<IActionListAction>(container)->GetActionList().Get());
}

} // namespace
} // namespace korvandi::test
