// Hour templates as the template windows see them, on a real SQLite music
// database: the list, storing and deleting, the texts of the slot view, the
// attribute filter rows of a random slot and reading template files.

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/hour_template_list.h"
#include "dbadmin/hour_template_slots.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Gives each test a connected music database and two ways into it: the objects under test, and
// plain SQL on the same file through Run and Query. The SQL side shows what was really stored,
// independent of what a list holds in memory.
class HourTemplateTest : public ConfiguredMusicDBFixture {
protected:
    HourTemplateTest() { ConnectConfigured(); }
    // Writes past the database object, so a list that is already loaded does not show the change
    // until its next Load.
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    std::string Query(const std::string& iSQL) { return QuerySQLite(fDatabase->GetFilename(), iSQL); }
    TRef<IDBTemplate> FromXML(const std::string& iXML) {
        TRef<IDBTemplate> result = fDatabase->CreateTemplate();
        // The parsed document is a temporary and lives until the end of this statement, so it is
        // still there while LoadFromXML reads its root element.
        result->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return result;
    }
    std::vector<std::string> Names(const THourTemplateList& iList) {
        std::vector<std::string> result;
        for (const THourTemplateEntry& entry : iList.Entries()) result.push_back(entry.Name);
        return result;
    }
};

// Methods of the list take a position, not a template ID. After loading, position 0 is "Evening",
// which has the ID 2.
TEST_F(HourTemplateTest, TheListIsInNameOrderAndARenameStaysInPlaceUntilReloaded) {
    Run("INSERT INTO templates (idx, name, xmldata) VALUES (1, 'Morning', ''), (2, 'Evening', ''), (3, 'Night', '')");
    THourTemplateList list(*fDatabase);
    list.Load();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Evening", "Morning", "Night"}));
    EXPECT_TRUE(list.CanChange());

    TRef<IDBTemplate> evening = list.LoadTemplate(0);
    EXPECT_EQ(evening->GetID(), 2);
    evening->SetName("Zulu");
    // Writes the new name to the database and into the entry at the same position. The list is not
    // sorted again, so positions held by a caller stay valid.
    list.StoreTemplate(0, evening);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Zulu", "Morning", "Night"}));
    EXPECT_EQ(Query("SELECT name FROM templates WHERE idx=2"), "Zulu");
    list.Load();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Morning", "Night", "Zulu"}));

    TRef<IDBTemplate> fresh = list.NewTemplate();
    EXPECT_EQ(fresh->GetName(), "New template");
    // An ID of 0 marks a template that is not stored yet; AddTemplate gives it its real one.
    EXPECT_EQ(fresh->GetID(), 0);
    list.AddTemplate(fresh);
    EXPECT_GT(fresh->GetID(), 3);
    // Unlike a rename, an added template goes to its place in name order at once.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Morning", "New template", "Night", "Zulu"}));
}

TEST_F(HourTemplateTest, DeletingKeepsTheAssignmentRowsAndAFailureKeepsTheList) {
    Run("INSERT INTO templates (idx, name, xmldata) VALUES (1, 'A', ''), (2, 'B', '')");
    Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, 0, 1, 1, 1)");
    THourTemplateList list(*fDatabase);
    list.Load();
    // Position 0 is 'A' with the ID 1, the template that the assignment row refers to.
    list.Delete(0);
    EXPECT_EQ(Names(list), std::vector<std::string>{"B"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM templates"), "1");
    // The row still names template 1, so an assignment may point to a template that is gone.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM template_assignment"), "1");

    // The trigger makes SQLite refuse every delete from this table, which stands for a failure in
    // the database.
    Run("CREATE TRIGGER refuse BEFORE DELETE ON templates BEGIN SELECT RAISE(ABORT, 'in use'); END");
    EXPECT_THROW(list.Delete(0), std::exception);
    // The entry may only leave the list once the database has deleted the row; otherwise the
    // window would hide a template that still exists.
    EXPECT_EQ(Names(list), std::vector<std::string>{"B"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM templates"), "1");
}

TEST_F(HourTemplateTest, SlotTextsOfTheTemplateView) {
    Run("INSERT INTO folders (idx, parent, name) VALUES (4, NULL, 'Pop')");
    // The four slots cover a fully described random slot, one with an unknown folder, one without
    // any attributes and one for a specific item.
    TRef<IDBTemplate> hour =
        FromXML(R"(<DBTemplate>
            <DBTemplateItem Class="Random" Folder="4" Type="Music" Timing="Hard" FixTime="00:59:50" Fixed="1">
              <Attributes><Item><Name>Mood</Name><Value>happy</Value></Item>
                          <Item><Name>Era</Name><Value>&gt;1990</Value></Item></Attributes>
            </DBTemplateItem>
            <DBTemplateItem Class="Random" Folder="77"/>
            <DBTemplateItem Class="Random"/>
            <DBTemplateItem Class="Specific" Item="42" Optional="1"/>
          </DBTemplate>)");
    TRef<IStrings> folders = fDatabase->GetFolders(true);
    IDBTemplateItem& pop = *hour->GetItem(0);
    EXPECT_EQ(TemplateSlotTimeText(pop), FormatDateTime("tt", StrToDBTemplateFixTime("00:59:50")));
    EXPECT_EQ(TemplateSlotTypeText(pop), "Random item from folder");
    EXPECT_EQ(TemplateSlotFolderText(pop, folders.Get()), "Pop");
    // The type comes first, then the attributes in stored order. The value >1990 keeps its
    // operator, hence "Era=>1990".
    EXPECT_EQ(TemplateSlotFilterText(pop), "Type=Music, Mood=happy, Era=>1990");
    // A folder that was deleted shows "?"; folder 0 is the unsorted entry.
    EXPECT_EQ(TemplateSlotFolderText(*hour->GetItem(1), folders.Get()), "?");
    EXPECT_EQ(TemplateSlotFolderText(*hour->GetItem(2), folders.Get()), "Unsorted");
    EXPECT_EQ(TemplateSlotTimeText(*hour->GetItem(1)), "");
    EXPECT_EQ(TemplateSlotFilterText(*hour->GetItem(1)), "");
    // A specific slot has no folder, so this column shows the number of its item instead.
    EXPECT_EQ(TemplateSlotFolderText(*hour->GetItem(3), folders.Get()), "42");
    EXPECT_EQ(TemplateSlotFilterText(*hour->GetItem(3)), "");
}

TEST_F(HourTemplateTest, IdFieldsReadNonNumbersAsZero) {
    // The whole text has to be a number: "12x" gives 0, not 12, though a leading blank is
    // accepted. 99999999999 is above 2147483647, the largest int32_t, and also gives 0.
    const std::pair<const char*, int32_t> cases[] = {{"12", 12}, {"", 0}, {"abc", 0}, {"12x", 0}, {" 7", 7},
                                                      {"-3", -3}, {"99999999999", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(SlotIDFromText(text), value) << text;
    EXPECT_EQ(SlotIDToText(0), "");
    // Negative numbers are shown as blank like 0, although SlotIDFromText does read "-3" as -3.
    EXPECT_EQ(SlotIDToText(-1), "");
    EXPECT_EQ(SlotIDToText(15), "15");
}

TEST_F(HourTemplateTest, AttributeFiltersForNamesNoItemHasAreShownAndKept) {
    Run("INSERT INTO items (idx) VALUES (1), (2)");
    // Item 1 has the same Mood twice, which must not list the value twice.
    Run("INSERT INTO item_attributes (item, name, value) VALUES (1, 'Mood', 'sad'), (2, 'Mood', 'happy'), "
        "(2, 'Tempo', 'fast'), (1, 'Mood', 'sad')");
    // One row per attribute name, sorted by name, each with the distinct values that items have
    // for it.
    std::vector<TAttributeFilterRow> rows = ReadAttributeFilterRows(*fDatabase);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Name, "Mood");
    EXPECT_EQ(rows[0].Values, (std::vector<std::string>{"happy", "sad"}));
    EXPECT_EQ(rows[1].Values, std::vector<std::string>{"fast"});

    TRef<TStringsAdapter> filters = TStringsAdapter::CreateEmpty();
    filters->SetText("Tempo=fast\nLanguage=de\nMood=!sad\nAge=>3\n");
    // Mood and Tempo get their filters in the rows they already have. Age and Language belong to
    // no item, so rows are added for them in name order, which moves Tempo to position 3.
    LoadAttributeFilters(rows, *filters);
    std::vector<std::string> shown;
    for (const TAttributeFilterRow& row : rows) shown.push_back(row.Name + "=" + row.Filter);
    EXPECT_EQ(shown, (std::vector<std::string>{"Age=>3", "Language=de", "Mood=!sad", "Tempo=fast"}));

    // Clearing a filter removes it; the others are saved in row order.
    rows[3].Filter.clear();
    SaveAttributeFilters(rows, *filters);
    // The list began in the order Tempo, Language, Mood, Age. Saving replaces its content, so it
    // now follows the rows, and the filters no item matches are not lost.
    EXPECT_EQ(filters->GetCommaText(), "Age=>3,Language=de,Mood=!sad");
}

TEST_F(HourTemplateTest, ATemplateFileReplacesTheSlotsOnlyWhenItReadsWhole) {
    TRef<IDBTemplate> hour = FromXML(R"(<DBTemplate><DBTemplateItem Class="Specific" Item="1"/></DBTemplate>)");
    hour->SetID(5);
    hour->SetName("Kept");
    const std::string good = fData.File("good.xml");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(good) << R"(<DBTemplate><DBTemplateItem Class="Random" Folder="2"/>
                              <DBTemplateItem Class="Specific" Item="9"/></DBTemplate>)";
    ReadTemplateFile(hour, good);
    // Two slots and not three: the slot from the start is replaced, not added to.
    EXPECT_EQ(hour->GetCount(), 2);
    EXPECT_EQ(hour->GetName(), "Kept");
    EXPECT_EQ(hour->GetID(), 5);

    // Taken once and compared after all three failures, so a change by any of them would show.
    const std::string before = hour->GetXMLUTF8(ofNone, false);
    const std::string halfBad = fData.File("half.xml");
    // The second slot's older "Folder" child is no number: the read fails there.
    std::ofstream(halfBad) << R"(<DBTemplate><DBTemplateItem Class="Specific" Item="3"/>
                                 <DBTemplateItem Class="Random"><Folder>x</Folder></DBTemplateItem></DBTemplate>)";
    // The first slot of this file reads without trouble. Filling the template directly would have
    // replaced its slots before the error came.
    EXPECT_THROW(ReadTemplateFile(hour, halfBad), std::exception);
    EXPECT_THROW(ReadTemplateFile(hour, fData.File("missing.xml")), std::exception);
    const std::string broken = fData.File("broken.xml");
    std::ofstream(broken) << "<DBTemplate>";
    EXPECT_THROW(ReadTemplateFile(hour, broken), std::exception);
    EXPECT_EQ(hour->GetXMLUTF8(ofNone, false), before);
}

} // namespace
