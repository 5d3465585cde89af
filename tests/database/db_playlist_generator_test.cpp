// The playlist generator on a real SQLite music database: the slot kinds,
// filters, openers and closers, optional slots, failures, the shuffle of the
// slots that are not fixed, and the separation of a day of hours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/db_playlist_generator.h"
#include "music_db_fixture.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/file_playlist_item.h"
#include "support/idle.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using Texts = std::vector<std::string>;

constexpr TDateTime kGeneratorDay = 46368;             // Saturday, 2026-12-12
// Saturday 14:00, the hour that most tests generate. The attribute "Hour=14" and the expected
// fixed times depend on it.
constexpr TDateTime kSlot = kGeneratorDay + 14.0 / 24; // 14:00

class GeneratorTest : public MusicDBFixture {
protected:
    // Item ids follow the order of saving, and the templates name items by these numbers. New
    // items belong after the last one, or the ids in the slots, the restrictions and the folder
    // settings point to other items.
    GeneratorTest() {
        Connected();
        Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Audio', '/audio')");
        // The storage row was written past the connection, straight into the file, so the
        // connection has to read the storages again before files below /audio are saved.
        fDatabase->UpdateStorages();
        Run("INSERT INTO folders (idx, name) VALUES (1, 'Solo'), (2, 'Empty'), (3, 'Jingled'), (4, "
            "'Restricted'), "
            "(5, 'Pair')");
        Item("Loose", "L", 0, pitVoice);                               // 1
        // The only item of its folder, so a filtered slot on folder 1 either gives "Solo" or finds
        // nothing.
        Item("Solo", "S", 1, pitMusic, 180, {"Mood=calm", "Hour=14"}); // 2
        // Containers hold files only.
        Item("Tune", "T", 3, pitMusic, 180, {}, true); // 3
        Item("Open", "", 0, pitJingle, 5, {}, true);   // 4
        Item("Close", "", 0, pitJingle, 5, {}, true);  // 5
        Item("Barred", "B", 4);                        // 6
        Item("Free", "F", 4);                          // 7
        Item("P1", "A", 5);                            // 8
        Item("P2", "B2", 5);                           // 9
        // One character for each hour of a week, 7 * 24 = 168, and '0' forbids the hour. Item 6
        // may thus not play at all, which leaves item 7 as the only choice in folder 4.
        Run("INSERT INTO item_restrictions (item, station, hours) VALUES (6, 1, '" + std::string(168, '0') +
            "')");
        // As a server's CHAR(168) column returns a shorter string: padded with
        // blanks, which leave their hours allowed.
        Run("INSERT INTO item_restrictions (item, station, hours) VALUES (7, 1, '1" + std::string(167, ' ') +
            "')");
        // Folder 3 brings its own opener, item 4, and closer, item 5, without the slot naming
        // them.
        Run("INSERT INTO folder_config (folder, station, name, value) VALUES (3, NULL, 'Opener', '4'), "
            "(3, NULL, 'Closer', '5')");
    }
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }

    // Saves an item and returns its id. Folder 0 means no folder, attributes are given as
    // "Name=Value", and iFile makes a file item, which is needed wherever the item may end up in a
    // container.
    int Item(const std::string& iTitle, const std::string& iArtist, int iFolder,
             TPlaylistItemType iType = pitMusic, TTimeValue iDuration = 180, const Texts& iAttributes = {},
             bool iFile = false) {
        TRef<IPlaylistItem> item;
        if (iFile) {
            TRef<TFilePlaylistItem> file = CreateObject<TFilePlaylistItem>(fInstance);
            file->SetFilename("/audio/" + iTitle + ".mp3");
            item = file;
        } else {
            item = CreateObject<TDummyPlaylistItem>(fInstance);
        }
        item->SetTitle(iTitle);
        // An empty name adds no entry, so the item has no artist instead of one with an empty
        // name.
        if (!iArtist.empty()) item->GetArtists()->Add(iArtist);
        item->SetItemType(iType);
        item->SetDuration(iDuration);
        for (const std::string& attribute : iAttributes)
            item->GetAttributes()->Add(attribute);
        fDatabase->SavePlaylistItemEx(item, {soAddItem}, iFolder);
        return std::stoi(item->GetDatabaseID());
    }
    // Each call saves a further template. The default name "Hour" is part of the expected
    // warnings, see kNotFilled.
    int Template(const std::string& iSlots, const std::string& iName = "Hour") {
        TRef<IDBTemplate> hour = fDatabase->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + iSlots + "</DBTemplate>")->GetDocumentElement());
        hour->SetName(iName);
        return fDatabase->SaveTemplate(0, hour);
    }
    // The seed source returns the same number whenever it is asked, which makes a run repeatable.
    // Stored playlists before iHistoryStart count as plays, later ones do not.
    TDBPlaylistGenerator NewGenerator(uint64_t iSeed, TDateTime iHistoryStart = kSlot) {
        return TDBPlaylistGenerator(fInstance, iHistoryStart, fDatabase, [iSeed] { return iSeed; });
    }
    // Reads the top level only: a container gives one entry with its own title, whatever it holds.
    static Texts Titles(const TRef<IPlaylist>& iList) {
        Texts result;
        for (int i = 0; i < iList->GetCount(); ++i)
            result.push_back(iList->GetItem(i)->GetTitle());
        return result;
    }

    // Either List is set and Error is empty, or the generation raised: then Error has the text,
    // List is null and Titles is empty. Warnings may be filled in both cases.
    struct TResult {
        Texts Titles;
        Texts Warnings;
        std::string Error;
        TRef<IPlaylist> List;
    };
    // Saves the slots as a new template and generates the 14:00 hour with a new generator, so no
    // call sees what an earlier one picked. An exception becomes a text, so that tables of cases
    // can expect it like any other result.
    TResult Generate(const std::string& iSlots, TTimeValue iTarget = 3600, uint64_t iSeed = 1) {
        const int id = Template(iSlots);
        TDBPlaylistGenerator generator = NewGenerator(iSeed);
        TResult result;
        TRef<IStrings> warnings;
        try {
            result.List = generator.GeneratePlaylist(id, warnings, kSlot, iTarget);
            result.Titles = Titles(result.List);
        } catch (const std::exception& e) {
            result.Error = e.what();
        }
        // Runs after the try block to keep warnings given before a raise. The list may still be
        // null then, hence the test in the condition.
        for (int i = 0; warnings && i < warnings->GetCount(); ++i)
            result.Warnings.push_back(warnings->GetItem(i));
        return result;
    }
};

// Builds a slot's filter on one attribute. A leading "!" in the value negates, "~" looks for a
// part of the text, and placeholders such as "%h" are expanded.
std::string Filter(const std::string& iName, const std::string& iValue) {
    return "<Attributes><Item><Name>" + iName + "</Name><Value>" + iValue + "</Value></Item></Attributes>";
}

// The start of the text for a slot that finds nothing, the same in warnings and in errors. Slots
// are counted from 1.
const std::string kNotFilled = "Cannot find an item for template \"Hour\", slot \"1\": ";

TEST_F(GeneratorTest, SlotsAreFilledFilteredOrLeftEmptyAsTheirKindAndTheSchedulerOptionsSay) {
    struct TCase {
        const char* Name;
        std::string Slots;
        // For a mandatory slot that finds nothing, "on" raises the text as an error, while "off"
        // puts the same text into the warnings and goes on.
        const char* ErrorWhenMissing;
        // "on" drops an optional slot that finds nothing without a word; "off" treats it like a
        // mandatory one, so that it warns or raises.
        const char* NoErrorsIfOptional;
        TTimeValue Target;
        Texts Titles;
        Texts Warnings;
        std::string Error;
    };
    // The targets decide about optional slots: "Solo" lasts 180 seconds, which covers 100, so
    // nothing is added. It does not cover 200, so "Tune" is added, makes 360, and "Loose" is no
    // longer needed. In the filters "mood" finds the attribute "Mood", but "~AL" does not find
    // "calm" where "~al" does. Unknown item ids raise even with ErrorWhenMissing off.
    const TCase cases[] = {
        {"a slot without a class takes an item in no folder",
         R"(<DBTemplateItem Type="Voice"/>)",
         "on",
         "on",
         3600,
         {"Loose"},
         {},
         ""},
        {"hours the item may not play in rule it out",
         R"(<DBTemplateItem Folder="4"/>)",
         "on",
         "on",
         3600,
         {"Free"},
         {},
         ""},
        {"\"~\" alone never matches",
         "<DBTemplateItem Folder=\"1\">" + Filter("Mood", "~") + "</DBTemplateItem>",
         "off",
         "on",
         3600,
         {},
         {kNotFilled + "Did not find any item that matches all filters."},
         ""},
        {"\"!~\" matches every item",
         "<DBTemplateItem Folder=\"1\">" + Filter("Mood", "!~") + "</DBTemplateItem>",
         "on",
         "on",
         3600,
         {"Solo"},
         {},
         ""},
        {"\"~\" finds a part, letter case counts",
         "<DBTemplateItem Folder=\"1\">" + Filter("mood", "~al") + "</DBTemplateItem>",
         "on",
         "on",
         3600,
         {"Solo"},
         {},
         ""},
        {"",
         "<DBTemplateItem Folder=\"1\">" + Filter("Mood", "~AL") + "</DBTemplateItem>",
         "off",
         "on",
         3600,
         {},
         {kNotFilled + "Did not find any item that matches all filters."},
         ""},
        {"an attribute the item lacks is empty: a plain text fails",
         "<DBTemplateItem Folder=\"1\">" + Filter("Label", "Acme") + "</DBTemplateItem>",
         "off",
         "on",
         3600,
         {},
         {kNotFilled + "Did not find any item that matches all filters."},
         ""},
        {"and the negated text passes",
         "<DBTemplateItem Folder=\"1\">" + Filter("Label", "!Acme") + "</DBTemplateItem>",
         "on",
         "on",
         3600,
         {"Solo"},
         {},
         ""},
        {"placeholders expand at the slot's time",
         "<DBTemplateItem Folder=\"1\">" + Filter("Hour", "%h") + "</DBTemplateItem>",
         "on",
         "on",
         3600,
         {"Solo"},
         {},
         ""},
        {"with the defaults a mandatory slot that finds nothing ends the generation",
         R"(<DBTemplateItem Folder="2"/>)",
         "on",
         "on",
         3600,
         {},
         {},
         kNotFilled + "The referenced folder is empty."},
        {"and an optional one is dropped silently",
         R"(<DBTemplateItem Class="Specific" Item="2"/><DBTemplateItem Folder="2" Optional="1"/>)",
         "on",
         "on",
         3600,
         {"Solo"},
         {},
         ""},
        {"an optional one warns when errors of optional slots are not suppressed",
         R"(<DBTemplateItem Folder="2" Optional="1"/>)",
         "off",
         "off",
         3600,
         {},
         {kNotFilled + "The referenced folder is empty."},
         ""},
        {"a slot left empty keeps its opener and closer",
         R"(<DBTemplateItem Folder="2" Opener="4" Closer="5"/>)",
         "off",
         "on",
         3600,
         {"Open", "Close"},
         {kNotFilled + "The referenced folder is empty."},
         ""},
        {"inside its container when it has one, which holds files only",
         R"(<DBTemplateItem Folder="2" Opener="4" Closer="5" OpenerCloserContainer="1"/>)",
         "off",
         "on",
         3600,
         {"Error"},
         {kNotFilled + "The referenced folder is empty."},
         ""},
        {"optional slots wait while the mandatory items fill the hour",
         R"(<DBTemplateItem Class="Specific" Item="2"/><DBTemplateItem Class="Specific" Item="3" Optional="1"/>)",
         "on",
         "on",
         100,
         {"Solo"},
         {},
         ""},
        {"and are filled below it, the last one may overshoot",
         R"(<DBTemplateItem Class="Specific" Item="2"/><DBTemplateItem Class="Specific" Item="3" Optional="1"/>)"
         R"(<DBTemplateItem Class="Specific" Item="1" Optional="1"/>)",
         "on",
         "on",
         200,
         {"Solo", "Tune"},
         {},
         ""},
        {"a folder's opener and closer surround its items",
         R"(<DBTemplateItem Folder="3"/>)",
         "on",
         "on",
         3600,
         {"Open", "Tune", "Close"},
         {},
         ""},
        {"the slot's own win over the folder's",
         R"(<DBTemplateItem Folder="3" Opener="5"/>)",
         "on",
         "on",
         3600,
         {"Close", "Tune", "Close"},
         {},
         ""},
        {"a container wraps opener, item and closer",
         R"(<DBTemplateItem Class="Specific" Item="3" Opener="4" Closer="5" OpenerCloserContainer="1"/>)",
         "on",
         "on",
         3600,
         {"Tune"},
         {},
         ""},
        {"an item the database lacks ends the generation",
         R"(<DBTemplateItem Class="Specific" Item="99"/>)",
         "off",
         "on",
         3600,
         {},
         {},
         "Invalid item ID: 99"},
        {"",
         R"(<DBTemplateItem Class="Specific" Item="3" Opener="98"/>)",
         "off",
         "on",
         3600,
         {},
         {},
         "Invalid item ID: 98"},
    };
    for (const TCase& c : cases) {
        // Both options are written before Generate creates its generator, so each case runs with
        // its own values and not with those of the case before.
        fDatabase->SetConfigValue("ErrorWhenMissing", c.ErrorWhenMissing);
        fDatabase->SetConfigValue("NoErrorsIfOptional", c.NoErrorsIfOptional);
        const TResult result = Generate(c.Slots, c.Target);
        // Some cases continue the one above and have no name, so the slots are printed as well to
        // identify them.
        EXPECT_EQ(result.Titles, c.Titles) << c.Name << " " << c.Slots;
        EXPECT_EQ(result.Warnings, c.Warnings) << c.Name << " " << c.Slots;
        EXPECT_EQ(result.Error, c.Error) << c.Name << " " << c.Slots;
    }
}

TEST_F(GeneratorTest, TheProducedItemsCarryTheSlotsTimingAndTheirFolder) {
    // The slot's closer, item 4, replaces the folder's closer, while the opener still comes from
    // the folder. It is item 4 too, hence "Open" at both ends.
    TResult hard = Generate(R"(<DBTemplateItem Folder="3" Timing="Hard" FixTime="00:29:30" Closer="4"/>)");
    ASSERT_EQ(hard.Titles, (Texts{"Open", "Tune", "Open"}));
    // The fixed time moves to the opener, which starts the block.
    EXPECT_EQ(hard.List->GetItem(0)->GetTiming(), timHard);
    // The slot's FixTime counts from the start of the hour: 14:00 plus 29:30 is 14:29:30, or 52170
    // seconds. The value is a fraction of a day, so it is rounded to whole seconds before
    // comparing.
    EXPECT_EQ(std::lround(hard.List->GetItem(0)->GetFixTime() * 86400), (14 * 60 + 29) * 60 + 30);
    EXPECT_EQ(hard.List->GetItem(1)->GetTiming(), timNormal);
    EXPECT_EQ(hard.List->GetItem(2)->GetTiming(), timNormal);
    // The produced item remembers the folder it was taken from, as the folder's id in text form.
    EXPECT_EQ(hard.List->GetItem(1)->GetAttributes()->GetValue("$$$FROMFOLDER$$$"), "3");

    // Back timing is set on the whole block, unlike a fixed time, which only the first item of the
    // block carries.
    TResult backtimed = Generate(R"(<DBTemplateItem Folder="3" Timing="Backtimed"/>)");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(backtimed.List->GetItem(i)->GetTiming(), timBacktimed) << i;

    TResult wrapped = Generate(
        R"(<DBTemplateItem Class="Specific" Item="3" Opener="4" OpenerCloserContainer="1" Timing="Soft" )"
        R"(FixTime="00:59:50"/>)");
    // Opener and item share one container, so the list has a single entry, and the fixed time,
    // here 14:59:50, goes to the container.
    ASSERT_EQ(wrapped.List->GetCount(), 1);
    auto container = Supports<IContainerPlaylistItem>(wrapped.List->GetItem(0));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Titles(container->GetPlaylist()), (Texts{"Open", "Tune"}));
    EXPECT_EQ(container->GetTiming(), timSoft);
    EXPECT_EQ(std::lround(container->GetFixTime() * 86400), (14 * 60 + 59) * 60 + 50);
}

TEST_F(GeneratorTest, TwoSlotsOfOneFolderTakeTwoItemsWhateverTheSeed) {
    // Folder 5 holds exactly two items, so one used twice would show at once as a missing title.
    const int id = Template(R"(<DBTemplateItem Folder="5"/><DBTemplateItem Folder="5"/>)");
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        // A new generator per seed, and the hours are not saved, so no seed is influenced by the
        // picks of another.
        TDBPlaylistGenerator generator = NewGenerator(seed);
        TRef<IStrings> warnings;
        Texts titles = Titles(generator.GeneratePlaylist(id, warnings, kSlot, 3600));
        // The seed may change which slot gets which item, so the titles are compared in sorted
        // order.
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (Texts{"P1", "P2"})) << seed;
    }
}

TEST_F(GeneratorTest, SlotsThatAreNotFixedAreShuffledAroundTheFixedOnesAndASeedRepeatsItsOrder) {
    // Only the second slot is fixed, so "Free" has to stay in second place while the other three
    // change places around it.
    const int id =
        Template(R"(<DBTemplateItem Class="Specific" Item="1"/>)"
                 R"(<DBTemplateItem Class="Specific" Item="7" Fixed="1"/>)"
                 R"(<DBTemplateItem Class="Specific" Item="2"/><DBTemplateItem Class="Specific" Item="3"/>)");
    std::set<Texts> orders;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        TRef<IStrings> warnings;
        Texts titles = Titles(NewGenerator(seed).GeneratePlaylist(id, warnings, kSlot, 3600));
        // Stops the test on a wrong count, because the next lines use the second title without a
        // further check.
        ASSERT_EQ(titles.size(), 4u);
        EXPECT_EQ(titles[1], "Free");
        // A second generator with the same seed on the same data must repeat the order exactly.
        EXPECT_EQ(Titles(NewGenerator(seed).GeneratePlaylist(id, warnings, kSlot, 3600)), titles);
        // Without the fixed title, three remain that can stand in 3! = 6 orders. The check after
        // the loop wants at least four of them among the 30 seeds.
        titles.erase(titles.begin() + 1);
        Texts sorted = titles;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (Texts{"Loose", "Solo", "Tune"}));
        orders.insert(titles);
    }
    EXPECT_GT(orders.size(), 3u);
}

// A day of hours from one generator: four slots of a folder of 30 items by 10
// artists keep artists and items apart as far as the settings ask, and a
// folder of one item still fills its slot every hour.
TEST_F(GeneratorTest, ADayOfHoursKeepsArtistsAndItemsApartWhereTheFoldersAllowIt) {
    Run("INSERT INTO folders (idx, name) VALUES (6, 'Rotation')");
    // i % 10 gives every artist three items: "Artist 0" has R0, R10 and R20. Artists can therefore
    // clash even where the items differ.
    for (int i = 0; i < 30; ++i)
        Item("R" + std::to_string(i), "Artist " + std::to_string(i % 10), 6);
    // Four slots draw from the large folder, and the one in the middle from folder 1, which has
    // "Solo" as its only item.
    const int id =
        Template(R"(<DBTemplateItem Folder="6"/><DBTemplateItem Folder="6"/><DBTemplateItem Folder="1"/>)"
                 R"(<DBTemplateItem Folder="6"/><DBTemplateItem Folder="6"/>)");
    // One generator makes all 24 hours. They are not saved, so the separation between them rests
    // on what the generator remembers of its own picks.
    TDBPlaylistGenerator generator = NewGenerator(5, kGeneratorDay);
    std::vector<std::set<std::string>> itemsByHour, artistsByHour;
    for (int hour = 0; hour < 24; ++hour) {
        TRef<IStrings> warnings;
        TRef<IPlaylist> list = generator.GeneratePlaylist(id, warnings, kGeneratorDay + hour / 24.0, 3600);
        // The list of warnings exists even when there is nothing to report, so it can be used
        // without a test for null.
        EXPECT_EQ(warnings->GetCount(), 0);
        std::set<std::string> items, artists;
        int solo = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            TRef<IPlaylistItem> item = list->GetItem(i);
            // "Solo" has to come back every hour, so it is counted apart and kept out of the sets,
            // where it would break the separation checks.
            if (item->GetTitle() == "Solo") {
                ++solo;
                continue;
            }
            items.insert(item->GetTitle());
            artists.insert(item->GetArtistsString());
        }
        EXPECT_EQ(solo, 1) << hour;
        // The sets drop duplicates, so four entries from four slots mean that no item, and below
        // no artist, came twice in the hour.
        EXPECT_EQ(items.size(), 4u) << hour;
        EXPECT_EQ(artists.size(), 4u) << hour;
        // Three hours in a row need 3 * 4 = 12 of the 30 items, so none may return within two
        // hours. The second condition keeps the index from going below the first hour.
        for (int back = 1; back <= 2 && back <= hour; ++back)
            for (const std::string& title : items)
                EXPECT_EQ(itemsByHour[hour - back].count(title), 0u) << title << " at " << hour;
        // Two hours need 8 of the 10 artists, which can be kept apart; three would need 12, so
        // artists are compared with the previous hour only.
        if (hour > 0) {
            for (const std::string& artist : artists)
                EXPECT_EQ(artistsByHour[hour - 1].count(artist), 0u) << artist << " at " << hour;
        }
        // Stored after the checks, so that the index hour - 1 is the previous hour and the current
        // one is not compared with itself.
        itemsByHour.push_back(items);
        artistsByHour.push_back(artists);
    }
}

// The category slots take the stored hour playlists of other categories of
// the same hour: what one slot takes is gone for the next slot of that hour.
class CategorySlotsTest : public GeneratorTest {
protected:
    CategorySlotsTest() {
        // The third category never gets a stored hour in this fixture and serves as the empty one.
        Run("INSERT INTO playlist_categories (idx, name) VALUES (1, 'News'), (2, 'Ads'), (3, 'Spare')");
        Run("INSERT INTO folders (idx, name) VALUES (7, 'Categories')");
        // These are file items, because the slots under test may put them into containers. The
        // news lasts 60 + 90 = 150 seconds, a sum that later tests count on.
        const int n1 = Item("N1", "Desk", 7, pitNews, 60, {}, true);
        const int n2 = Item("N2", "", 7, pitNews, 90, {}, true);
        const int a1 = Item("A1", "Shop", 7, pitAdvertising, 30, {}, true);
        Hour(1, {n1, n2});
        Hour(2, {a1});
        // Another hour of the news must not leak in.
        Hour(1, {a1}, kSlot + 1.0 / 24);
        // With this option off an unfilled slot would only warn, so the errors expected below for
        // an empty category do not depend on it.
        fDatabase->SetConfigValue("ErrorWhenMissing", "off");
    }
    // Stores an hour playlist of the category from items that are loaded again by their ids.
    // Without iSlot it is the hour that Generate fills.
    void Hour(int iCategory, const std::vector<int>& iItems, TDateTime iSlot = kSlot) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const int id : iItems)
            list->Add(fDatabase->CreatePlaylistItem(std::to_string(id)));
        fDatabase->SavePlaylist(iSlot, iCategory, list);
    }
};

TEST_F(CategorySlotsTest, CategorySlotsTakeTheHourPlaylistsOfTheirCategories) {
    struct TCase {
        const char* Name;
        std::string Slots;
        Texts Titles;
        std::string Error;
    };
    // Slots that are not fixed are shuffled, so Fixed="1" holds the order where it decides who
    // takes first. Next-from takes N1, the first all-from gets the remaining N2, and the second
    // finds nothing and stays silent. A category container takes the whole hour, so a next-from
    // behind it raises. The stored hours themselves are not used up: every case starts with the
    // full category again.
    const TCase cases[] = {
        {"a container named after its category", R"(<DBTemplateItem Class="CategoryContainer" Category="1"/>)",
         {"News"}, ""},
        {"next from a category twice takes its first and then its second item",
         R"(<DBTemplateItem Class="NextFromCategory" Category="1" Fixed="1"/>)"
         R"(<DBTemplateItem Class="NextFromCategory" Category="1" Fixed="1"/>)",
         {"N1", "N2"}, ""},
        {"all from a category, one by one, around the other slots",
         R"(<DBTemplateItem Class="Specific" Item="2" Fixed="1"/>)"
         R"(<DBTemplateItem Class="AllFromCategory" Category="1" Fixed="1"/>)"
         R"(<DBTemplateItem Class="AllFromCategory" Category="2" Fixed="1"/>)",
         {"Solo", "N1", "N2", "A1"}, ""},
        {"what a slot took is gone for the next one of the hour",
         R"(<DBTemplateItem Class="NextFromCategory" Category="1" Fixed="1"/>)"
         R"(<DBTemplateItem Class="AllFromCategory" Category="1" Fixed="1"/>)"
         R"(<DBTemplateItem Class="AllFromCategory" Category="1" Fixed="1"/>)",
         {"N1", "N2"}, ""},
        {"an empty category gives nothing to all-from and no warning",
         R"(<DBTemplateItem Class="AllFromCategory" Category="3"/><DBTemplateItem Class="Specific" Item="2"/>)",
         {"Solo"}, ""},
        {"and ends the generation for next-from", R"(<DBTemplateItem Class="NextFromCategory" Category="3"/>)", {},
         "Category 3 is empty."},
        {"", R"(<DBTemplateItem Class="CategoryContainer" Category="1" Fixed="1"/>)"
             R"(<DBTemplateItem Class="NextFromCategory" Category="1" Fixed="1"/>)",
         {}, "Category 1 is empty."},
        {"opener and closer surround the category's items",
         R"(<DBTemplateItem Class="AllFromCategory" Category="1" Opener="4" Closer="5"/>)",
         {"Open", "N1", "N2", "Close"}, ""},
        {"and go into one container with them",
         R"(<DBTemplateItem Class="AllFromCategory" Category="1" Opener="4" Closer="5" OpenerCloserContainer="1"/>)",
         {""}, ""},
    };
    for (const TCase& c : cases) {
        const TResult result = Generate(c.Slots);
        EXPECT_EQ(result.Titles, c.Titles) << c.Name << " " << c.Slots;
        EXPECT_EQ(result.Error, c.Error) << c.Name << " " << c.Slots;
        // No case may warn: an empty category is either passed over in silence or raised as an
        // error.
        EXPECT_EQ(result.Warnings, Texts{}) << c.Name << " " << c.Slots;
    }
}

TEST_F(CategorySlotsTest, AContainerHoldsTheCategoryAndCarriesTheSlotsTextsAndType) {
    // The first container takes its title from the category, the second has title, artist and type
    // from its slot, and the third names category 9, which does not exist and so has no name to
    // offer.
    TResult named = Generate(R"(<DBTemplateItem Class="CategoryContainer" Category="1" Fixed="1"/>)"
                             R"(<DBTemplateItem Class="CategoryContainer" Category="2" Fixed="1" Title="Break" )"
                             R"(Artist="Sales" Type="Advertising"/>)"
                             R"(<DBTemplateItem Class="CategoryContainer" Category="9" Fixed="1"/>)");
    ASSERT_EQ(named.Titles, (Texts{"News", "Break", ""}));
    auto news = Supports<IContainerPlaylistItem>(named.List->GetItem(0));
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(Titles(news->GetPlaylist()), (Texts{"N1", "N2"}));
    // The container does not take over the artist of its items, although N1 has one.
    EXPECT_EQ(news->GetArtistsString(), "");
    // The container works out its duration once its list's changes have been handled.
    ASSERT_TRUE(RunUntilIdle());
    // The two news items last 60 and 90 seconds.
    EXPECT_EQ(std::lround(news->GetEffectivePlaybackDuration()), 150);
    auto ads = Supports<IContainerPlaylistItem>(named.List->GetItem(1));
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(Titles(ads->GetPlaylist()), Texts{"A1"});
    EXPECT_EQ(ads->GetArtistsString(), "Sales");
    EXPECT_EQ(ads->GetItemType(), pitAdvertising);
    // A category without a stored hour (or without a name) gives an empty container.
    EXPECT_EQ(Supports<IContainerPlaylistItem>(named.List->GetItem(2))->GetPlaylist()->GetCount(), 0);

    TResult wrapped = Generate(
        R"(<DBTemplateItem Class="AllFromCategory" Category="1" Opener="4" OpenerCloserContainer="1"/>)");
    // Without a Closer in the slot the container ends with the category's last item; the opener
    // comes first inside it.
    auto container = Supports<IContainerPlaylistItem>(wrapped.List->GetItem(0));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Titles(container->GetPlaylist()), (Texts{"Open", "N1", "N2"}));
}

// Optional slots count what the category slots brought: 60 + 90 seconds of news fill a target of 120.
TEST_F(CategorySlotsTest, CategoryItemsCarryTheSlotsTimingAndCountTowardsTheHour) {
    TResult hard = Generate(
        R"(<DBTemplateItem Class="AllFromCategory" Category="1" Timing="Hard" FixTime="00:29:30" Opener="4"/>)");
    ASSERT_EQ(hard.Titles, (Texts{"Open", "N1", "N2"}));
    // The opener and the first item both carry the fixed time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(hard.List->GetItem(i)->GetTiming(), timHard) << i;
        EXPECT_EQ(std::lround(hard.List->GetItem(i)->GetFixTime() * 86400), (14 * 60 + 29) * 60 + 30) << i;
    }
    // The fixed time stops at the category's first item, and N2 simply follows. Folder slots
    // differ: there an opener takes the fixed time over and the item itself is left with normal
    // timing.
    EXPECT_EQ(hard.List->GetItem(2)->GetTiming(), timNormal);

    TResult backtimed = Generate(
        R"(<DBTemplateItem Class="AllFromCategory" Category="1" Timing="Backtimed" Closer="5"/>)");
    ASSERT_EQ(backtimed.Titles, (Texts{"N1", "N2", "Close"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(backtimed.List->GetItem(i)->GetTiming(), timBacktimed) << i;

    // Next-from gives its single item the slot's timing, just as the other kinds do.
    TResult next = Generate(R"(<DBTemplateItem Class="NextFromCategory" Category="2" Timing="Soft" )"
                            R"(FixTime="00:10:00"/>)");
    ASSERT_EQ(next.Titles, Texts{"A1"});
    EXPECT_EQ(next.List->GetItem(0)->GetTiming(), timSoft);

    // The news lasts 150 seconds and covers the target of 120, so the optional item is not added.
    EXPECT_EQ(Generate(R"(<DBTemplateItem Class="AllFromCategory" Category="1"/>)"
                       R"(<DBTemplateItem Class="Specific" Item="2" Optional="1"/>)",
                       120)
                  .Titles,
              (Texts{"N1", "N2"}));
    // With 151 the hour is one second short, which is enough for the optional item to be taken,
    // even though it overshoots by far.
    EXPECT_EQ(Generate(R"(<DBTemplateItem Class="AllFromCategory" Category="1"/>)"
                       R"(<DBTemplateItem Class="Specific" Item="2" Optional="1"/>)",
                       151)
                  .Titles,
              (Texts{"N1", "N2", "Solo"}));
}

// Plays stored before the history start count: an item played an hour ago
// waits while another is free. Without that play the folder's first
// candidate is taken: of two never-played items the one read last.
TEST_F(GeneratorTest, StoredHourPlaylistsBeforeTheHistoryStartCountAsPlayed) {
    // Item 9 is "P2", stored here as played at 13:00, one hour before the slot.
    TRef<IPlaylist> stored = fInstance->GetFactory()->CreatePlaylist();
    stored->Add(fDatabase->CreatePlaylistItem("9"));
    fDatabase->SavePlaylist(kSlot - 1.0 / 24, 0, stored);
    const int id = Template(R"(<DBTemplateItem Folder="5"/>)");
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        TRef<IStrings> warnings;
        // The history starts at 14:00, so the play at 13:00 lies before it and counts. "P2" has to
        // wait and "P1" is taken with every seed.
        EXPECT_EQ(Titles(NewGenerator(seed).GeneratePlaylist(id, warnings, kSlot, 3600)), Texts{"P1"})
            << seed;
        // With the history starting at 13:00 the stored hour is no longer before it and does not
        // count. Both items are then unplayed, and "P2", read last, is taken.
        EXPECT_EQ(Titles(NewGenerator(seed, kSlot - 1.0 / 24).GeneratePlaylist(id, warnings, kSlot, 3600)),
                  Texts{"P2"})
            << seed;
    }
}

} // namespace
