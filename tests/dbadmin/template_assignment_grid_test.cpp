// The weekly template assignment of a station on a real SQLite music
// database: what is read, what OK writes (and keeps when it fails), and the
// XML files of one category's week.

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/errors.h"
#include "core/base/xml_document.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/template_assignment_grid.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Fixture that connects to a database and adds one category, a second station and two templates.
// Tests seed rows with Run, edit a grid obtained from Loaded and read the table back with
// Assignments. Edits stay in memory until Save, so Get shows the grid and Assignments the table.
class TemplateAssignmentGridTest : public ConfiguredMusicDBFixture {
protected:
    TemplateAssignmentGridTest() {
        // Has to come first, because Run asks fDatabase for the name of the file to write to.
        ConnectConfigured();
        Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
        Run("INSERT INTO stations (idx, name) VALUES (2, 'Second')");
        // Name order: Alpha (7), Beta (3).
        Run("INSERT INTO templates (idx, name, xmldata) VALUES (3, 'Beta', ''), (7, 'Alpha', '')");
    }
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    std::string Query(const std::string& iSQL) { return QuerySQLite(fDatabase->GetFilename(), iSQL); }
    // Lists the rows as category/weekday/hour=template, so "0/1/6=3" is template 3 in category 0
    // on day 1 at hour 6. The inner query fixes the order. Without rows group_concat yields NULL,
    // which the tests see as "<null>".
    std::string Assignments(int iStation = 1) {
        return Query("SELECT group_concat(category || '/' || weekday || '/' || hour || '=' || template, ' ') FROM "
                     "(SELECT * FROM template_assignment WHERE station=" +
                     std::to_string(iStation) + " ORDER BY category, weekday, hour)");
    }
    TTemplateAssignmentGrid Loaded() {
        TTemplateAssignmentGrid grid;
        grid.Load(*fDatabase);
        return grid;
    }
    // Imports a document given as text into the grid's current category.
    bool ImportText(TTemplateAssignmentGrid& ioGrid, const std::string& iXML) {
        const std::string file = fData.File("import.xml");
        // The temporary stream is closed at the end of this statement, so Import reads a complete
        // file.
        std::ofstream(file, std::ios::binary) << iXML;
        return ioGrid.Import(file);
    }
};

TEST_F(TemplateAssignmentGridTest, LoadsTheStationsRowsInsideTheGridAndOkKeepsOnlyThose) {
    Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES "
        "(1, 0, 1, 6, 3), (1, 1, 7, 23, 7), "
        // outside the grid: weekday 0 and 8, hour 24, a category beyond the list, a deleted template
        "(1, 0, 0, 5, 3), (1, 0, 8, 5, 3), (1, 0, 2, 24, 3), (1, 2, 3, 3, 3), (1, 0, 4, 4, 99), "
        // another station's row
        "(2, 0, 1, 1, 3)");
    TTemplateAssignmentGrid grid = Loaded();
    ASSERT_EQ(grid.CategoryCount(), 2);
    EXPECT_EQ(grid.Categories()[1], "Ads");
    ASSERT_EQ(grid.Templates().size(), 2u);
    EXPECT_EQ(grid.Templates()[0].Name, "Alpha");
    EXPECT_EQ(grid.Templates()[0].Color, 0xFF0000u);
    EXPECT_EQ(grid.Templates()[1].Color, 0x008000u);
    EXPECT_TRUE(grid.CanEdit());
    EXPECT_EQ(grid.Get(0, 1, 6), 3);
    EXPECT_EQ(grid.Get(1, 7, 23), 7);
    // Template 99 does not exist, so its row is dropped on loading and the slot reads 0, the value
    // of an empty slot.
    EXPECT_EQ(grid.Get(0, 4, 4), 0);

    grid.Save(*fDatabase);
    // Of station 1's seven rows two remain: saving replaces the station's rows with what the grid
    // holds, so those outside it go too. Station 2 keeps its row.
    EXPECT_EQ(Assignments(), "0/1/6=3 1/7/23=7");
    EXPECT_EQ(Assignments(2), "0/1/1=3");
}

TEST_F(TemplateAssignmentGridTest, FillAndClearTheSelectedRectangleOfTheCurrentCategory) {
    TTemplateAssignmentGrid grid = Loaded();
    grid.SetCurrentCategory(1);
    // Days 2 to 3 at hours 22 and 23 make four slots. The next call clears day 3, hour 23 with
    // template 0, which leaves the three expected rows.
    grid.Fill(2, 3, 22, 25, 7); // hours beyond 23 are cut off
    grid.Fill(3, 3, 23, 23, 0);
    grid.Save(*fDatabase);
    EXPECT_EQ(Assignments(), "1/2/22=7 1/2/23=7 1/3/22=7");
}

TEST_F(TemplateAssignmentGridTest, OkOnAnEmptyGridDeletesEveryRowOfTheStation) {
    Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, 0, 1, 6, 3)");
    TTemplateAssignmentGrid grid = Loaded();
    // Covers all 7 * 24 slots of category 0, the current one as no other was chosen. Save then has
    // nothing to insert and must still delete the old row.
    grid.Fill(1, 7, 0, 23, 0);
    grid.Save(*fDatabase);
    EXPECT_EQ(Assignments(), "<null>");
}

TEST_F(TemplateAssignmentGridTest, AFailedSaveRollsBackAndKeepsTheTable) {
    Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, 0, 1, 6, 3)");
    Run("CREATE TRIGGER refuse BEFORE INSERT ON template_assignment WHEN NEW.hour = 5 "
        "BEGIN SELECT RAISE(ABORT, 'hour 5 refused'); END");
    TTemplateAssignmentGrid grid = Loaded();
    // Hour 4 may already be stored when the trigger refuses hour 5. ABORT undoes just the failing
    // statement, so Save itself has to roll back; otherwise the old row for hour 6 could be lost.
    grid.Fill(1, 1, 4, 5, 7);
    try {
        grid.Save(*fDatabase);
        FAIL() << "the save went through";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("hour 5 refused"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Assignments(), "0/1/6=3");
    // The grid keeps its edits for another try.
    EXPECT_EQ(grid.Get(0, 1, 5), 7);
}

TEST_F(TemplateAssignmentGridTest, ExportWritesTheCurrentCategoryByDayAndHour) {
    TTemplateAssignmentGrid grid = Loaded();
    EXPECT_EQ(grid.ExportDocument()->GetXML(ofNone), "<TemplateAssignments/>");
    grid.SetCurrentCategory(1);
    // Day 2 is filled before day 1, but the document must start with day 1. The slot put into
    // category 0 further down must not appear in it.
    grid.Fill(2, 2, 0, 0, 3);
    grid.Fill(1, 1, 5, 5, 7);
    grid.SetCurrentCategory(0);
    grid.Fill(7, 7, 23, 23, 3);
    grid.SetCurrentCategory(1);
    EXPECT_EQ(grid.ExportDocument()->GetXML(ofNone),
              "<TemplateAssignments><TemplateAssignment Day=\"1\" Hour=\"5\">7</TemplateAssignment>"
              "<TemplateAssignment Day=\"2\" Hour=\"0\">3</TemplateAssignment></TemplateAssignments>");

    // Exported from one category, imported into another: the week is copied.
    const std::string file = fData.File("week.xml");
    grid.Export(file);
    grid.SetCurrentCategory(0);
    EXPECT_FALSE(grid.Import(file));
    // Equal weeks show that the import replaced category 0 instead of merging into it: its own
    // slot on day 7 at hour 23 is gone.
    EXPECT_EQ(grid.Week(0), grid.Week(1));
    grid.Save(*fDatabase);
    EXPECT_EQ(Assignments(), "0/1/5=7 0/2/0=3 1/1/5=7 1/2/0=3");
}

TEST_F(TemplateAssignmentGridTest, ImportTakesWhatFitsAndSaysWhenTemplatesAreMissing) {
    struct TCase {
        const char* Name;
        std::string Elements;
        std::string Expected; // the slots of the week after the import
        bool Missing;
    };
    // In the third case 05 and 99 name no template, so their slots stay empty and Import returns
    // true, while the 3 after them is still taken. Slots outside the week are skipped without
    // counting as missing templates.
    const TCase cases[] = {
        {"in range", R"(<TemplateAssignment Day="1" Hour="0">3</TemplateAssignment>
                        <TemplateAssignment Day="7" Hour="23">7</TemplateAssignment>)",
         "1/0=3 7/23=7", false},
        {"days and hours outside the week are skipped",
         R"(<TemplateAssignment Day="0" Hour="1">3</TemplateAssignment>
            <TemplateAssignment Day="8" Hour="1">3</TemplateAssignment>
            <TemplateAssignment Day="1" Hour="24">3</TemplateAssignment>
            <TemplateAssignment Day="1" Hour="-1">3</TemplateAssignment>
            <TemplateAssignment Day="x" Hour="1">3</TemplateAssignment>
            <TemplateAssignment Hour="1">3</TemplateAssignment>
            <TemplateAssignment Day="1">3</TemplateAssignment>)",
         "", false},
        {"ids are matched as text", R"(<TemplateAssignment Day="2" Hour="2">05</TemplateAssignment>
                                       <TemplateAssignment Day="2" Hour="3">99</TemplateAssignment>
                                       <TemplateAssignment Day="2" Hour="4">3</TemplateAssignment>)",
         "2/4=3", true},
        {"a later element wins", R"(<TemplateAssignment Day="3" Hour="3">3</TemplateAssignment>
                                    <TemplateAssignment Day="3" Hour="3">7</TemplateAssignment>)",
         "3/3=7", false},
        {"other elements are not read", R"(<Other Day="3" Hour="3">3</Other>)", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTemplateAssignmentGrid grid = Loaded();
        grid.Fill(5, 5, 12, 12, 3); // emptied by every import
        EXPECT_EQ(ImportText(grid, "<TemplateAssignments>" + c.Elements + "</TemplateAssignments>"), c.Missing);
        // Built in day and hour order to match Expected; empty slots, where Get returns 0, are
        // left out.
        std::string slots;
        for (int day = 1; day <= 7; ++day)
            for (int hour = 0; hour < 24; ++hour)
                if (const int32_t id = grid.Get(0, day, hour))
                    slots += (slots.empty() ? "" : " ") + std::to_string(day) + "/" + std::to_string(hour) + "=" +
                             std::to_string(id);
        EXPECT_EQ(slots, c.Expected);
    }
}

TEST_F(TemplateAssignmentGridTest, ABadFileLeavesTheGridAsItWas) {
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"<templateassignments/>", "Invalid input file."},
        {"<Other><TemplateAssignment Day=\"1\" Hour=\"1\">3</TemplateAssignment></Other>", "Invalid input file."},
        {"<TemplateAssignments><TemplateAssignment>", "XML Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TTemplateAssignmentGrid grid = Loaded();
        grid.Fill(1, 1, 1, 1, 7);
        try {
            ImportText(grid, c.Text);
            // ADD_FAILURE records the failure and carries on, so the remaining cases still run;
            // FAIL would return from the test.
            ADD_FAILURE() << "the file was taken";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
        }
        // A good import empties the week, so for this slot to survive, the file has to be parsed
        // and its root element checked before the grid is touched.
        EXPECT_EQ(grid.Get(0, 1, 1), 7);
    }
}

} // namespace
