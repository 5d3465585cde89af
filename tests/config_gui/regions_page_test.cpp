/*
 * Checks that region names are refused, shown, saved and loaded by the same rules. The first test
 * hands text straight to CheckRegionNames; the others write Korvandi.ini, open the window, find
 * the page with Page() and compare its memo, the saved section or the instance's regions with what
 * they expect. The configuration has to be written before OpenForm, because the tests expect the
 * opened page to show it already.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/regions_config_page.h"
#include "core/base/strings_adapter.h"
#include "support/error_text.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class RegionsPageTest : public ConfigFormFixture {
protected:
    // ADD_FAILURE does not stop the test, so a missing page comes back as null and callers need
    // ASSERT_NE before using the pointer.
    TRegionsConfigPageForm* Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<TRegionsConfigPageForm*>(page)) return found;
        ADD_FAILURE() << "page missing";
        return nullptr;
    }
};

std::vector<std::string> NameList(int iCount) {
    std::vector<std::string> names;
    for (int i = 1; i <= iCount; ++i)
        names.push_back("Region " + std::to_string(i));
    return names;
}

// The line break after the last name leaves an empty line at the end, so the 255-name case also
// covers a list closed by one.
std::string Lines(const std::vector<std::string>& iNames) {
    std::string text;
    for (const std::string& name : iNames)
        text += name + "\n";
    return text;
}

} // namespace

TEST(RegionNames, ListsThatTheNextStartWouldReadDifferentlyAreRefused) {
    struct Case {
        std::string Text;
        std::vector<std::string> Names;
        std::string Error;
    };
    const Case cases[] = {
        {"North\nSouth", {"North", "South"}, ""},
        // Empty lines at the end, as an editor leaves them, are passed over.
        {"North\r\nSouth\n\n\n", {"North", "South"}, ""},
        {"", {}, ""},
        {"North\n\nSouth",
         {},
         "Line 2 is empty. Region names are read up to the first empty line; remove the line or name the "
         "region."},
        {"North\n South",
         {},
         "The region name in line 2 begins or ends with a blank or holds a control character."},
        {"North\tCoast", {}, "The region name in line 1 begins or ends with a blank or holds a control character."},
        {Lines(NameList(255)), NameList(255), ""},
        {Lines(NameList(256)), {}, "There are 256 region names; at most 255 regions can be configured."},
    };
    for (const Case& c : cases) {
        // An empty Error marks a text that must be accepted; for the refused ones Names is not
        // looked at.
        if (c.Error.empty()) {
            EXPECT_EQ(CheckRegionNames(c.Text), c.Names);
        } else {
            EXPECT_EQ(ErrorText([&] { CheckRegionNames(c.Text); }), c.Error);
        }
    }
}

// The page hangs at "Modules\Regionalization", shows the names of regions 1,
// 2, ...; saving replaces the section, so older keys go.
TEST_F(RegionsPageTest, SavingReplacesTheRegionNames) {
    WriteConfig("Korvandi.ini", "[Regions]\nItem1=North\nItem2=South\nItem3=East\n");
    OpenForm();
    TRegionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RegionsMemo()->toPlainText(), "North\nSouth\nEast");
    // The path's first name finds the designed node "Miscellaneous\Modules".
    const QList<QTreeWidgetItem*> nodes =
        fForm->Menu()->findItems("Regionalization", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(nodes.size(), 1);
    // Both levels are asserted first, since the next two checks follow the parent pointers.
    ASSERT_TRUE(nodes[0]->parent() && nodes[0]->parent()->parent());
    EXPECT_EQ(nodes[0]->parent()->text(0), "Modules");
    EXPECT_EQ(nodes[0]->parent()->parent()->text(0), "Miscellaneous");
    fForm->Menu()->setCurrentItem(nodes[0]);
    EXPECT_EQ(fForm->PageStack()->currentWidget(), page->parentWidget());

    // Two names replace three. Comparing the whole section below makes a leftover Item3 fail the
    // test.
    page->RegionsMemo()->setPlainText("Coast\nHills\n");
    fForm->show();
    fForm->Save();
    EXPECT_EQ(SavedFile("Korvandi.ini").at("Regions"), (TIniSection{{"Item1", "Coast"}, {"Item2", "Hills"}}));
    fInstance = MakeInstance();
    // The count is one more than the names: Coast and Hills give 3, and index 2 is the second
    // name.
    EXPECT_EQ(fInstance->GetRegions()->GetCount(), 3);
    EXPECT_EQ(fInstance->GetRegions()->GetItem(2), "Hills");
}

// A list that cannot be saved keeps the window open with the reason and the
// stored names untouched.
TEST_F(RegionsPageTest, ARefusedListLeavesTheStoredNames) {
    WriteConfig("Korvandi.ini", "[Regions]\nItem1=North\nItem2=South\n");
    OpenForm().show();
    TRegionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    page->RegionsMemo()->setPlainText("North\n\nWest");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    fForm->SaveButton()->click();
    // Asserted, because Messages[0] is read next and would not exist if the save had gone through
    // silently.
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "Line 2 is empty. Region names are read up to the first empty line; remove the line or name the "
              "region.");
    EXPECT_TRUE(fForm->isVisible());
    EXPECT_EQ(SavedFile("Korvandi.ini").at("Regions"), (TIniSection{{"Item1", "North"}, {"Item2", "South"}}));
}

// A hand-edited list of 300 names gives 255 regions, the last numbered one.
TEST_F(RegionsPageTest, OverTwoHundredFiftyFiveNamesStopAt255) {
    std::string ini = "[Regions]\n";
    for (int i = 1; i <= 300; ++i)
        ini += "Item" + std::to_string(i) + "=R" + std::to_string(i) + "\n";
    WriteConfig("Korvandi.ini", ini);
    OpenForm();
    // The 255 names plus the one extra entry; R256 to R300 are left out.
    EXPECT_EQ(fInstance->GetRegions()->GetCount(), 256);
    TRegionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    const QStringList lines = page->RegionsMemo()->toPlainText().split('\n');
    // Splitting would yield an empty 256th part if the memo ended in a line break, so 255 also
    // rules that out.
    ASSERT_EQ(lines.size(), 255);
    EXPECT_EQ(lines.back(), "R255");
}

TEST_F(RegionsPageTest, PageLaysOutCleanly) {
    WriteConfig("Korvandi.ini", "[Regions]\nItem1=North\nItem2=South\n");
    OpenForm().show();
    TRegionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    fForm->PageStack()->setCurrentWidget(page->parentWidget());
    // Pending events have to run before measuring, or the page just brought to the front might not
    // be laid out yet.
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{});
    SaveScreenshot(*fForm, "config_TRegionsConfigPageForm");
}
