/*
 * Runs a complete playback engine through the test fixture and checks what can be seen from
 * outside: playlist contents, player states, log lines, recorded messages and the files it writes.
 * A test usually writes its configuration first, then calls Engine(), because the playlist and
 * cart wall setup is taken from the configuration when an engine is created; a test that needs
 * other settings finalizes that engine and asks for a new one. Much of the engine's work arrives
 * through messages and background loading, so the tests run the message loop or wait for a state
 * before they check a result. Desktop files and event lists live under the fixture's data path,
 * which lets a test damage them or compare their text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/base/errors.h"
#include "core/base/xml_document.h"
#include "core/config/enum_config.h"
#include "engine_fixture.h"
#include "platform/exception.h"
#include "playlist/formats/playlist_storage.h"
#include "support/file_size_limit.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Converts to the common base pointer so that playlist players and cart players can stand in one
// expected list and be compared by identity.
IPlayerControl* P(const TRef<IPlaylistPlayerControl>& iPlayer) {
    return iPlayer.Get();
}
// Keeps the order of the list, since the order is part of what is tested. The raw pointers hold no
// reference and serve only for comparison.
std::vector<IPlayerControl*> Players(const std::vector<TRef<IPlayerControl>>& iList) {
    std::vector<IPlayerControl*> result;
    for (const TRef<IPlayerControl>& player : iList)
        result.push_back(player.Get());
    return result;
}

// A desktop plug-in that writes one element and tells what it was asked.
class TTestPlugin final : public TInterfacedObject, public IEngineDesktopPlugin {
public:
    // Only a reference to the recorder is kept, so the recorder has to outlive every call made
    // into the plug-in.
    TTestPlugin(std::string iName, TRecorder<>& ioCalls) : fName(std::move(iName)), fCalls(ioCalls) {}
    // Looks for the element named like the plug-in below the given node and records its text. A
    // desktop without that element is recorded as "-", so a missing element can be told from an
    // empty one.
    void LoadDesktopData(const TRef<IXMLNode>& iXML) override {
        TRef<IXMLNode> mine = iXML->SelectSingleNode(fName);
        fCalls.Add(fName + " load " + (mine ? mine->GetText() : "-"));
    }
    // Writes the template flag as the element's text, so the saved file itself shows which kind of
    // save the engine asked for. Naming the element after the plug-in keeps the data of two
    // plug-ins apart.
    void SaveDesktopData(const TRef<IXMLDocument>&, const TRef<IXMLElement>& iRoot,
                         bool iAsTemplate) override {
        AddXMLTextElement(iRoot, fName, iAsTemplate ? "template" : "desktop");
        fCalls.Add(fName + " save");
    }
    void ClearDesktopData() override { fCalls.Add(fName + " clear"); }

private:
    std::string fName;
    TRecorder<>& fCalls;
};

// Checks one engine with the fixture's settings and a second one with changed settings, because
// the counts are fixed for as long as an engine runs.
TEST_F(EngineTest, PlaylistsAndCartWallFollowTheConfiguration) {
    TPlaybackEngine& engine = Engine();
    EXPECT_EQ(Log("S: "), (std::vector<std::string>{"S: Starting Engine...", "S: Initializing Players...",
                                                    "S: Initializing Cartwall..."}));
    ASSERT_EQ(engine.GetPlaybackControlCount(), 1);
    EXPECT_EQ(engine.GetPlaybackControl(0)->GetIndex(), 0);
    EXPECT_THROW(engine.GetPlaybackControl(1), ERangeError);
    ASSERT_TRUE(engine.GetCartwallControl());
    EXPECT_EQ(engine.GetPlayerCount(0), 2);
    EXPECT_EQ(engine.GetCartPlayerCount(), engine.GetCartwallControl()->GetPlayerCount());
    // The inner handler checks the message and throws again, so that the outer macro still sees
    // the exception and can check its type. The tests for a missing desktop filename use the same
    // pattern.
    EXPECT_THROW(
        try { engine.SetCartPlayerCount(8); } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "CartPlayerCount cannot be set at runtime.");
            throw;
        },
        Exception);
    // The instance finds the engine while it runs.
    EXPECT_EQ(fInstance->GetEngine().Get(), static_cast<IEngine*>(&engine));
    // The instance must no longer hand out the engine after this. The settings written below take
    // effect with the next call of Engine().
    FinalizeEngine();
    EXPECT_FALSE(fInstance->GetEngine());

    Config().WriteInteger(ccMain, "General", "PlaylistCount", 3);
    Config().WriteInteger(ccMain, "Playlist2", "PlayerCount", 4);
    Config().WriteOnOff(ccMain, "Cartwall", "Enabled", false);
    TPlaybackEngine& three = Engine();
    ASSERT_EQ(three.GetPlaybackControlCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three.GetPlaybackControl(i)->GetIndex(), i);
    // Section numbers and playlist indexes both count from zero, so "Playlist2" configures the
    // third of the three playlists.
    EXPECT_EQ(three.GetPlayerCount(2), 4);
    EXPECT_FALSE(three.GetCartwallControl());
    EXPECT_EQ(three.GetCartPlayerCount(), 0);
}

// Follows the list through start, stop, pause and close. The message loop runs after each group of
// changes, so that the engine has seen them before the list is read.
TEST_F(EngineTest, ActivePlayersListTheMostRecentlyStartedFirst) {
    ManualPlayers();
    TPlaybackEngine& engine = Engine();
    TRef<IPlaybackControl> control = Control();
    TRef<IPlaylistPlayerControl> first = control->GetPlayer(0);
    TRef<IPlaylistPlayerControl> second = control->GetPlayer(1);
    // Pairs each player with its own item: the first gets "a", the second "b". The item is added
    // to the playlist and then opened on the chosen player explicitly, so the test decides which
    // player holds what.
    for (const auto& [player, item] : {std::pair(first, Named("a", 60)), std::pair(second, Named("b", 60))}) {
        control->Add(item);
        player->Open(item, nullptr);
    }
    // Opening only begins the loading, so both players must have reached the loaded state before
    // they can be started.
    ASSERT_TRUE(WaitForState(*first, psLoaded));
    ASSERT_TRUE(WaitForState(*second, psLoaded));
    first->Start();
    // Lets the first start be handled before the second one happens. With the starts in this order
    // the expected list is second, then first.
    Run(20);
    second->Start();
    Run(20);
    EXPECT_EQ(Players(engine.GetActivePlayers()), (std::vector<IPlayerControl*>{P(second), P(first)}));
    second->Stop();
    Run(20);
    EXPECT_EQ(Players(engine.GetActivePlayers()), (std::vector<IPlayerControl*>{P(first)}));

    // Carts count as well; a pause takes a player out.
    TRef<ICartPlayerControl> cart = engine.GetCartwallControl()->GetPlayer(0);
    cart->GetStack()->Add(Named("jingle", 60));
    ASSERT_TRUE(WaitForStackItem(*cart, 0));
    cart->Start();
    Run(20);
    // The first player stays open but paused, and the second was stopped earlier, so the cart is
    // the only one left in the list.
    first->Pause();
    Run(20);
    EXPECT_EQ(Players(engine.GetActivePlayers()), (std::vector<IPlayerControl*>{cart.Get()}));
    cart->Stop();
    first->Close();
    second->Close();
    Run(20);
    EXPECT_TRUE(engine.GetActivePlayers().empty());
}

// Takes one engine through three ways of becoming unmodified: saving, loading and starting anew.
// Before each of them an edit sets the flag, so that its clearing can be observed.
TEST_F(EngineTest, ModifiedFollowsChangesUntilTheDesktopIsLoadedSavedOrNew) {
    ManualPlayers();
    TPlaybackEngine& engine = Engine();
    // Messages from the start of the engine are worked off first, so that they cannot be mistaken
    // for results of the edit below.
    RunUntilIdle();
    EXPECT_FALSE(engine.GetModified());
    fLog.Clear();
    Control()->Add(Named("a"));
    RunUntilIdle();
    EXPECT_TRUE(engine.GetModified());
    // Noted quietly: no change message for that.
    EXPECT_TRUE(fLog.Of("ENGINE_CHANGE").empty());

    const std::string file = Path("show.kvd");
    engine.SaveDesktopAs(file);
    EXPECT_FALSE(engine.GetModified());
    EXPECT_EQ(engine.GetDesktopFilename(), file);
    RunUntilIdle();
    // The log was cleared before "a" was added and that edit sent no change message, so the single
    // one counted here belongs to the save.
    EXPECT_EQ(fLog.Of("ENGINE_CHANGE").size(), 1u);

    // "b" is added after the save and is not in the file, so a playlist with only "a" after
    // loading shows that the contents were replaced and not merged.
    Control()->Add(Named("b"));
    RunUntilIdle();
    ASSERT_TRUE(engine.GetModified());
    engine.LoadDesktop(file);
    RunUntilIdle();
    EXPECT_FALSE(engine.GetModified());
    EXPECT_EQ(Titles(*Control()), std::vector<std::string>{"a"});

    Control()->Add(Named("c"));
    RunUntilIdle();
    ASSERT_TRUE(engine.GetModified());
    engine.NewDesktop();
    RunUntilIdle();
    EXPECT_FALSE(engine.GetModified());
    EXPECT_EQ(engine.GetDesktopFilename(), "");
    EXPECT_EQ(Control()->GetCount(), 0);
}

// Loading a desktop sets off work that reports afterwards: its carts and
// players load their items, the prebuffer thread builds sources and the
// playlist recalculates. None of it changes what a save would write, so the
// desktop stays unmodified; an edit of a playlist or a cart still counts.
TEST_F(EngineTest, ALoadedDesktopIsNotModifiedByWhatItsPartsReportAfterwards) {
    // Without this the cart would be missing from the file, and loading the desktop would not set
    // off any cart loading to test.
    Config().WriteOnOff(ccMain, "Cartwall", "SaveWithDesktop", true);
    // A pointer and not a reference, because it is set to a second engine further down.
    TPlaybackEngine* engine = &Engine();
    for (const char* title : {"a", "b", "c", "d"})
        Control()->Add(Named(title));
    engine->GetCartwallControl()->GetPlayer(1)->GetStack()->Add(Named("jingle"));
    const std::string file = Path("show.kvd");
    engine->SaveDesktopAs(file);
    FinalizeEngine();

    // As at a start: a new engine loads the desktop.
    engine = &Engine();
    RunUntilIdle();
    engine->LoadDesktop(file);
    TRef<ICartPlayerControl> cart = engine->GetCartwallControl()->GetPlayer(1);
    TRef<IPlaybackControl> control = Control();
    ASSERT_TRUE(WaitForStackItem(*cart, 0));
    // The two players load the first two items, the prebuffer thread builds the others.
    RunUntilIdle();
    // Makes sure that the background work has really happened; otherwise the check of the flag
    // could pass simply because nothing had reported yet. Of the four items, 0 and 1 must be
    // loaded in the players, and 2 and 3 must have a source.
    ASSERT_TRUE([&] {
        if (control->GetPlayer(0)->GetState() != psLoaded || control->GetPlayer(1)->GetState() != psLoaded)
            return false;
        for (int i = 2; i < control->GetCount(); ++i)
            if (!control->GetSourceControl(i)) return false;
        return true;
    }());
    // Reports may still be on their way when the states above are reached, so the loop runs a
    // little longer before the flag is read.
    Run(100);
    EXPECT_FALSE(engine->GetModified());

    // One edit for each way a desktop can change here: a new item, an item's state, a cart setting
    // and an item's title. They run in this order on the same playlist, and the first only
    // appends, so indexes 2 and 3 still mean "c" and "d".
    const std::function<void()> edits[] = {
        [&] { control->Add(Named("e")); },
        [&] { control->GetMetadata(3)->SetState(pisHistory); },
        [&] { cart->SetStartTrigger(0, true); },
        [&] { control->GetItem(2)->SetTitle("renamed"); },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(i);
        // Saving before each edit clears the flag again. Without it the first edit would leave the
        // flag set, and the later ones would pass without having any effect.
        engine->SaveDesktop();
        Run(20);
        ASSERT_FALSE(engine->GetModified());
        edits[i]();
        Run(20);
        EXPECT_TRUE(engine->GetModified());
    }
}

TEST_F(EngineTest, ADesktopThatCannotBeSavedStaysModifiedAndIsLoggedOnce) {
    ManualPlayers();
    TPlaybackEngine& engine = Engine();
    const std::string file = Path("show.kvd");
    engine.SaveDesktopAs(file);
    // Taken before "a" is added, so finding the same text after the failed save shows that the old
    // file was not touched or cut short.
    const std::string saved = Read(file);
    Control()->Add(Named("a"));
    RunUntilIdle();
    ASSERT_TRUE(engine.GetModified());

    // Remembers how many lines were logged so far, so that the comparison below covers just the
    // lines of the failed save and also catches a second report of the same error.
    const size_t before = fLogLines.Count();
    {
        // As on a full disk: no file may grow past 16 bytes.
        TFileSizeLimit full(16);
        EXPECT_THROW(engine.SaveDesktop(), EOSError);
    }
    const std::vector<std::string> lines = fLogLines.Items();
    // EFBIG is the error the system gives for a write beyond the file size limit. The expected
    // line names the desktop file itself, not a temporary one.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              std::vector<std::string>{"E: Error saving desktop to " + file + ": Cannot create file \"" +
                                       file + "\". " + std::strerror(EFBIG)});
    EXPECT_TRUE(engine.GetModified());
    EXPECT_EQ(engine.GetDesktopFilename(), file);
    EXPECT_EQ(Read(file), saved);
    // A failed save must not leave its temporary file behind in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// Saves, empties, loads and saves again, then compares the two files. Cleaning up the history is
// switched off, as the item marked as played has to stay in the playlist to be saved.
TEST_F(EngineTest, DesktopRoundTripKeepsHistoryEventsAndCarts) {
    WithEventScheduler();
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 2);
    for (const char* section : {"Playlist0", "Playlist1"})
        Config().WriteOnOff(ccMain, section, "CleanUpHistory", false);
    // Switched on for the first playlist only, so that the event of the second must be absent from
    // the file.
    Config().WriteOnOff(ccMain, "Playlist0", "SaveEvents", true);
    Config().WriteOnOff(ccMain, "Cartwall", "SaveWithDesktop", true);
    TPlaybackEngine& engine = Engine();
    Control(0)->Add(Named("played"));
    Control(0)->Add(Named("next"));
    Control(0)->GetMetadata(0)->SetState(pisHistory);
    Control(1)->Add(Named("other"));
    Control(0)->GetEventList()->Add(Event("News"));
    Control(1)->GetEventList()->Add(Event("Not saved"));
    TRef<ICartPlayerControl> cart = engine.GetCartwallControl()->GetPlayer(1);
    cart->GetStack()->Add(Named("jingle"));
    ASSERT_TRUE(WaitForStackItem(*cart, 0));

    const std::string first = Path("first.kvd");
    engine.SaveDesktopAs(first);
    const std::string saved = Read(first);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix. The same form is used for the error messages below.
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
    EXPECT_NE(saved.find("<Korvandi Version=\"5\" ProgramVersion=\"0.0.0 Build 0\">"), std::string::npos);
    EXPECT_NE(saved.find("State=\"History\""), std::string::npos);
    EXPECT_NE(saved.find("<CartWall>"), std::string::npos);
    EXPECT_NE(saved.find("News"), std::string::npos);
    EXPECT_EQ(saved.find("Not saved"), std::string::npos);

    engine.NewDesktop();
    // The cart and the event list are emptied explicitly, so that what is found after loading can
    // only come from the file.
    cart->Close();
    Control(0)->GetEventList()->Clear();
    engine.LoadDesktop(first);
    ASSERT_TRUE(WaitForStackItem(*cart, 0));
    EXPECT_EQ(Titles(*Control(0)), (std::vector<std::string>{"played", "next"}));
    EXPECT_EQ(Control(0)->GetMetadata(0)->GetState(), pisHistory);
    EXPECT_EQ(EventNames(*Control(0)->GetEventList()), std::vector<std::string>{"News"});
    const std::string second = Path("second.kvd");
    engine.SaveDesktopAs(second);
    // The whole text is compared, so a value that is lost, changed or reordered by loading shows
    // up even if no check above looks for it.
    EXPECT_EQ(Read(second), saved);

    // An event list in the file is read whatever the options say.
    TRef<IXMLDocument> document = LoadXMLFromFile(first);
    std::vector<TRef<IXMLNode>> controls = document->SelectNodes("/Korvandi/PlaybackControl");
    ASSERT_EQ(controls.size(), 2u);
    // The second playlist was saved without events, so it gets a copy of the first one's list.
    // Cloning leaves the original in its place.
    controls[1]->AppendChild(controls[0]->SelectSingleNode("EventList")->CloneNode(true));
    engine.LoadFromXML(document->GetDocumentElement());
    EXPECT_EQ(EventNames(*Control(1)->GetEventList()), std::vector<std::string>{"News"});
}

// The two cart wall options are set to opposite values, so the presence of the cart wall in a file
// tells which option was used. The extension makes the choice, and "KVT" in capitals counts as a
// template too.
TEST_F(EngineTest, TemplatesLeaveTheDesktopWithoutAFileName) {
    ManualPlayers();
    Config().WriteOnOff(ccMain, "Cartwall", "SaveWithTemplate", false);
    Config().WriteOnOff(ccMain, "Cartwall", "SaveWithDesktop", true);
    TPlaybackEngine& engine = Engine();
    Control()->Add(Named("a"));
    const std::string layout = Path("morning.KVT");
    engine.SaveDesktopAs(layout);
    EXPECT_EQ(engine.GetDesktopFilename(), layout);
    EXPECT_EQ(Read(layout).find("<CartWall"), std::string::npos);
    engine.SaveDesktopAs(Path("morning.kvd"));
    EXPECT_NE(Read(Path("morning.kvd")).find("<CartWall"), std::string::npos);
    // The playlist import filter for desktops reads the first playlist.
    RegisterPlaylistFilters(*fInstance->GetFactory());
    EXPECT_EQ(Titles(*fInstance->GetFactory()->CreatePlaylistFromFile(Path("morning.kvd"))),
              std::vector<std::string>{"a"});

    // A template supplies contents but no filename, so a plain save afterwards fails instead of
    // overwriting the template.
    engine.LoadDesktop(layout);
    RunUntilIdle();
    EXPECT_EQ(engine.GetDesktopFilename(), "");
    EXPECT_FALSE(engine.GetModified());
    EXPECT_EQ(Titles(*Control()), std::vector<std::string>{"a"});
    EXPECT_THROW(
        try { engine.SaveDesktop(); } catch (const EMessage& e) {
            EXPECT_STREQ(e.what(), "Desktop filename is not set.");
            throw;
        },
        EMessage);
}

// Playlists are filled by their position in the file, whatever their number. The titles "a", "b"
// and "c" mark which saved playlist ended up where.
TEST_F(EngineTest, DesktopsOfOtherShapesFillThePlaylistsThereAre) {
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 3);
    ManualPlayers(3);
    TPlaybackEngine& engine = Engine();
    for (int i = 0; i < 3; ++i)
        Control(i)->Add(Named(std::string(1, static_cast<char>('a' + i))));
    TRef<IXMLDocument> document = CreateXMLDocument();
    // The element has to be attached as the root of the document before the absolute path in the
    // next step can find anything.
    document->SetDocumentElement(engine.SaveAsXML(document, false));
    std::vector<TRef<IXMLNode>> saved = document->SelectNodes("/Korvandi/PlaybackControl");
    ASSERT_EQ(saved.size(), 3u);

    // Another root name and version load alike; two playlists leave the third alone.
    TRef<IXMLElement> two = document->CreateElement("Desk");
    two->SetAttribute("Version", "7");
    // Appending a node that already has a parent would move it, and the saved nodes are needed
    // again below, hence the clones. They go in swapped, so the first playlist must receive "b"
    // and the second "a".
    two->AppendChild(saved[1]->CloneNode(true));
    two->AppendChild(saved[0]->CloneNode(true));
    Control(2)->Clear();
    Control(2)->Add(Named("kept"));
    engine.LoadFromXML(two);
    EXPECT_EQ(Titles(*Control(0)), std::vector<std::string>{"b"});
    EXPECT_EQ(Titles(*Control(1)), std::vector<std::string>{"a"});
    EXPECT_EQ(Titles(*Control(2)), std::vector<std::string>{"kept"});

    // Four into three: the fourth is ignored.
    TRef<IXMLElement> four = document->CreateElement("Korvandi");
    // The order 2, 1, 0, 2 gives "c", "b", "a" and once more "c". If the fourth were not ignored
    // but replaced the last playlist, that one would hold "c" instead of "a".
    for (int i : {2, 1, 0, 2})
        four->AppendChild(saved[static_cast<size_t>(i)]->CloneNode(true));
    engine.LoadFromXML(four);
    EXPECT_EQ(Titles(*Control(0)), std::vector<std::string>{"c"});
    EXPECT_EQ(Titles(*Control(2)), std::vector<std::string>{"a"});
}

TEST_F(EngineTest, ADesktopThatCannotBeReadIsReportedWithItsName) {
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 2);
    TPlaybackEngine& engine = Engine();
    Control(1)->Add(Named("before"));
    const std::string good =
        "<Playlist><PlaylistItem Class=\"File\"><Title>x</Title></PlaylistItem></Playlist>";
    // Content is null where no ordinary file is to be written. First lists the titles expected in
    // the first playlist after the failed load.
    struct TCase {
        const char* Name;
        const char* Content;
        std::vector<std::string> First;
    };
    // The first playlist is valid and the second contains an item of an unknown class, so the
    // failure comes when part of the desktop is already loaded.
    const std::string broken = "<Korvandi><PlaybackControl>" + good +
                               "</PlaybackControl><PlaybackControl><Playlist>"
                               "<PlaylistItem Class=\"Unknown\"/></Playlist></PlaybackControl></Korvandi>";
    const TCase cases[] = {
        {"missing.kvd", nullptr, {}},
        {"empty.kvd", "", {}},
        {"text.kvd", "not a desktop", {}},
        {"cut.kvd", "<Korvandi><PlaybackControl><Playlist>", {}},
        // A named pipe nobody writes: refused at once, without waiting for a writer.
        {"pipe.kvd", nullptr, {}},
        // What was read before the failure stays.
        {"unknown.kvd", broken.c_str(), {"x"}},
    };
    for (const TCase& c : cases) {
        const std::string file = Path(c.Name);
        if (c.Content) fData.WriteFile(c.Name, c.Content);
        if (file.ends_with("pipe.kvd")) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        // Starts each case with an empty first playlist, so that a title found there afterwards
        // comes from this case.
        Control(0)->Clear();
        // Written out instead of using a throw macro, since the message depends on the file of the
        // case and the checks after it must run for each case.
        try {
            engine.LoadDesktop(file);
            ADD_FAILURE() << c.Name << " loaded";
        } catch (const EMessage& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Error opening " + file + ": ", 0), 0u) << e.what();
            if (file.ends_with("pipe.kvd")) {
                EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + file + "\". Not a regular file"),
                          std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(Titles(*Control(0)), c.First) << c.Name;
        // In no case is the second playlist reached with valid data, so its earlier contents must
        // survive, even when the first one was already replaced.
        EXPECT_EQ(Titles(*Control(1)), std::vector<std::string>{"before"}) << c.Name;
        EXPECT_EQ(engine.GetDesktopFilename(), "") << c.Name;
    }
}

// The recorder is shared by both plug-ins, so its one list shows the order of calls across them.
TEST_F(EngineTest, DesktopPluginsKeepTheirOwnDataInTheirOrder) {
    TPlaybackEngine& engine = Engine();
    TRecorder<> calls;
    TRef<IEngineDesktopPlugin> browsers = MakeRef<TTestPlugin>("Browsers", calls);
    TRef<IEngineDesktopPlugin> notes = MakeRef<TTestPlugin>("Notes", calls);
    engine.AddDesktopPlugin(browsers);
    engine.AddDesktopPlugin(notes);
    engine.SaveDesktopAs(Path("a.kvt"));
    EXPECT_NE(Read(Path("a.kvt")).find("<Browsers>template</Browsers>"), std::string::npos);
    engine.LoadDesktop(Path("a.kvt"));
    // Removed before the new desktop, so only the other plug-in may be told to clear. The expected
    // list also shows that loading does not call for a clear first.
    engine.RemoveDesktopPlugin(notes);
    engine.NewDesktop();
    EXPECT_EQ(calls.Items(),
              (std::vector<std::string>{"Browsers save", "Notes save", "Browsers load template",
                                        "Notes load template", "Browsers clear"}));
}

// Playlist 0 finds no file of its own and takes the shared one, playlist 1 has "standard1.kve",
// and playlists 2 and 3 are configured with files that cannot be read.
TEST_F(EngineTest, DefaultEventListsComeFromTheDataFolderOrTheConfiguredFile) {
    WithEventScheduler();
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 4);
    TRef<IEventList> list = fInstance->GetFactory()->CreateEventList();
    list->Add(Event("shared"));
    list->SaveToFile(Path("standard.kve"));
    list->Clear();
    list->Add(Event("own"));
    list->SaveToFile(Path("standard1.kve"));
    fData.WriteFile("broken.kve", "<EventList><Event");
    Config().WriteString(ccMain, "Playlist2", "DefaultEventList", Path("broken.kve"));
    // A named pipe nobody writes would hold the start for good: it is refused at once.
    const std::string pipe = Path("pipe.kve");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Config().WriteString(ccMain, "Playlist3", "DefaultEventList", pipe);
    list.Reset();

    Engine();
    EXPECT_EQ(EventNames(*Control(0)->GetEventList()), std::vector<std::string>{"shared"});
    EXPECT_EQ(EventNames(*Control(1)->GetEventList()), std::vector<std::string>{"own"});
    // A configured file that fails leaves the list empty; the shared file is not used in its
    // place, or "shared" would be found here.
    EXPECT_EQ(Control(2)->GetEventList()->GetCount(), 0);
    EXPECT_EQ(Control(3)->GetEventList()->GetCount(), 0);
    const std::vector<std::string> errors = Log("E: ");
    ASSERT_EQ(errors.size(), 2u);
    // Only the beginning is compared, as the rest is the parser's own wording. The second error is
    // known in full, and the order follows the playlists.
    EXPECT_EQ(errors[0].rfind("E: Error loading event list: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "E: Error loading event list: Cannot open file \"" + pipe + "\". Not a regular file");
}

TEST_F(EngineTest, WithoutTheEventSchedulerThereAreNoEventLists) {
    Engine();
    EXPECT_FALSE(Control()->GetEventList());
    FinalizeEngine();
    EXPECT_FALSE(std::filesystem::exists(Path("standard0.kve")));
}

// Runs two engines: the first shows that the option decides per playlist whether a file is
// written, the second that one failing file does not keep the others from being written.
TEST_F(EngineTest, EventListsAreSavedAtShutdown) {
    WithEventScheduler();
    Config().WriteInteger(ccMain, "General", "PlaylistCount", 2);
    Config().WriteOnOff(ccMain, "Playlist1", "AutoSaveEvents", false);
    Engine();
    Control(0)->GetEventList()->Add(Event("News"));
    Control(1)->GetEventList()->Add(Event("Weather"));
    FinalizeEngine();
    EXPECT_NE(Read(Path("standard0.kve")).find("News"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("standard1.kve")));

    // A list that cannot be written is reported, and the shutdown goes on.
    std::filesystem::create_directory(Path("standard0.kve.dir"));
    // Puts a directory under the name of the event list file, so that writing to that name must
    // fail.
    std::filesystem::remove(Path("standard0.kve"));
    std::filesystem::rename(Path("standard0.kve.dir"), Path("standard0.kve"));
    // The second playlist now saves as well, and it comes after the failing one. Its file
    // therefore proves that the shutdown carried on.
    Config().WriteOnOff(ccMain, "Playlist1", "AutoSaveEvents", true);
    Engine();
    Control(1)->GetEventList()->Add(Event("Weather"));
    FinalizeEngine();
    const std::vector<std::string> errors = Log("E: Error saving event list to ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("E: Error saving event list to " + Path("standard0.kve") + ": ", 0), 0u);
    EXPECT_NE(Read(Path("standard1.kve")).find("Weather"), std::string::npos);
}

// A list read from a configured file goes back to that file: saved to the
// standard file instead, its changes would be lost, since the next start
// reads the configured one again.
TEST_F(EngineTest, AConfiguredEventListIsSavedBackToItsFileWhenItChanged) {
    WithEventScheduler();
    const std::string own = Path("mine.kve");
    {
        TRef<IEventList> list = fInstance->GetFactory()->CreateEventList();
        list->Add(Event("News"));
        list->SaveToFile(own);
    }
    // An unchanged list must not be written again, which the contents alone could not show; the
    // time of the last write can.
    const auto written = std::filesystem::last_write_time(own);
    Config().WriteString(ccMain, "Playlist0", "DefaultEventList", own);
    Engine();
    ASSERT_EQ(EventNames(*Control()->GetEventList()), std::vector<std::string>{"News"});
    FinalizeEngine();
    EXPECT_EQ(std::filesystem::last_write_time(own), written);
    EXPECT_FALSE(std::filesystem::exists(Path("standard0.kve")));

    Engine();
    Control()->GetEventList()->Add(Event("Weather"));
    FinalizeEngine();
    // A third start reads the configured file once more, so finding both events proves that the
    // change was written there.
    Engine();
    EXPECT_EQ(EventNames(*Control()->GetEventList()), (std::vector<std::string>{"News", "Weather"}));
    EXPECT_FALSE(std::filesystem::exists(Path("standard0.kve")));
}

TEST_F(EngineTest, EventsRunInTheModeTheyAreMadeFor) {
    WithEventScheduler();
    Engine();
    TRef<IEventListItem> event = Event("News");
    event->SetRunInAutomation(true);
    event->SetRunInAssist(false);
    Control()->GetEventList()->Add(event);
    // Posts the message that makes a playlist run an event. It carries the event's ID and whether
    // the mode is to be ignored; nothing is executed until the message loop runs.
    auto fire = [&](bool iAnyMode) {
        Dispatcher().PostMessage(
            Control()->GetMessageHandle(),
            TBaseMessage::CreateWithData(kMsgEventListEvent,
                                         {TVariant(event->GetObjectID()), TVariant(iAnyMode)}, 0));
    };
    // The playlist is not in automation yet, so the first message is dropped and only the second,
    // which ignores the mode, runs the event. That gives one log line; in automation the plain
    // message adds another.
    fire(false);
    fire(true);
    RunUntilIdle();
    ASSERT_EQ(Log("I: Executing event").size(), 1u);
    Control()->SetAutomation(true);
    fire(false);
    RunUntilIdle();
    ASSERT_EQ(Log("I: Executing event").size(), 2u);
    EXPECT_EQ(Log("I: Executing event"),
              (std::vector<std::string>{"I: Executing event News", "I: Executing event News"}));
}

// The playing item has a neighbour on each side, so the test shows that both are removed around it
// while the player goes on undisturbed.
TEST_F(EngineTest, NewDesktopKeepsTheItemOfAPlayingPlayer) {
    ManualPlayers();
    TPlaybackEngine& engine = Engine();
    TRef<TToneItem> onAir = Named("on air", 60);
    Control()->Add(Named("before"));
    Control()->Add(onAir);
    Control()->Add(Named("after"));
    TRef<IPlaylistPlayerControl> player = Control()->GetPlayer(0);
    player->Open(onAir, nullptr);
    ASSERT_TRUE(WaitForState(*player, psLoaded));
    player->Start();
    Run(20);
    engine.NewDesktop();
    EXPECT_EQ(Titles(*Control()), std::vector<std::string>{"on air"});
    EXPECT_EQ(player->GetState(), psPlaying);
    player->Stop();
    player->Close();
}

} // namespace
