/*
 * Checks how configuration pages registered by modules appear in the configuration window and take
 * part in its Save. Each test registers recording pages with the instance's factory, opens the
 * form, works the menu or the Save button, and then compares the global call log gCalls and the
 * written Korvandi.ini with what it expects. Registration has to come before OpenForm, so that the
 * factory already holds the pages when the window is built.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "recording_page.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "platform/exception.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

const TRecordingPage::TClass kSerialPage("TSerialPage", "Miscellaneous\\Recorder");
const TRecordingPage::TClass kExtraPage("TExtraPage", "Extra");
// Fails in Save, not in Apply, so its Apply still shows up in the call log before the round breaks
// off.
const TRecordingPage::TClass kFailingPage("TFailingPage", "Miscellaneous\\Broken", TPageFailure::Save, "Disk full");

class ConfigPagesTest : public ConfigFormFixture {
protected:
    ConfigPagesTest() { gCalls.clear(); }
    // Counts the program's own pages before adding any, so that fProgramPages is the offset of the
    // first page in iPages. Pages are registered in the order of the list, which the index and
    // call checks rely on.
    void Register(std::initializer_list<const TRecordingPage::TClass*> iPages) {
        fInstance = MakeInstance();
        fProgramPages = static_cast<int>(fInstance->GetFactory()->GetClasses(kConfigPageCategory).size());
        for (const TRecordingPage::TClass* page : iPages)
            fInstance->GetFactory()->RegisterClass(kConfigPageCategory, page->GetFactoryClass(), 0);
    }
    QTreeWidgetItem* TopLevel(const QString& iCaption) {
        const QList<QTreeWidgetItem*> found = fForm->Menu()->findItems(iCaption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The pages the program registers itself come first.
    int fProgramPages = 0;
};

} // namespace

// Module pages follow the fixed sheets and the program's own pages in
// registration order; a path the designed menu lacks is appended under its
// folder, a new top-level name at the end.
TEST_F(ConfigPagesTest, ModulePagesHangInTheMenuAndSaveInOrder) {
    Register({&kSerialPage, &kExtraPage});
    OpenForm();
    ASSERT_EQ(fForm->ModulePages().size(), fProgramPages + 2u);
    EXPECT_EQ(fForm->PageStack()->count(), csFirstModulePage + fProgramPages + 2);
    QTreeWidgetItem* misc = TopLevel("Miscellaneous");
    ASSERT_NE(misc, nullptr);
    QTreeWidgetItem* serial = nullptr;
    for (int i = 0; i < misc->childCount(); ++i)
        if (misc->child(i)->text(0) == "Recorder") {
            // The loop doesn't stop at the first match, so a duplicate node is reported too.
            EXPECT_EQ(serial, nullptr) << "a second node";
            serial = misc->child(i);
        }
    ASSERT_NE(serial, nullptr);
    fForm->Menu()->setCurrentItem(serial);
    // With 3 program pages, for instance, TSerialPage sits at csFirstModulePage + 3 and TExtraPage
    // at csFirstModulePage + 4.
    EXPECT_EQ(fForm->PageStack()->currentIndex(), csFirstModulePage + fProgramPages);
    QTreeWidgetItem* extra = TopLevel("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(fForm->Menu()->indexOfTopLevelItem(extra), fForm->Menu()->topLevelItemCount() - 1);
    fForm->Menu()->setCurrentItem(extra);
    EXPECT_EQ(fForm->PageStack()->currentIndex(), csFirstModulePage + fProgramPages + 1);

    fForm->show();
    fForm->SaveButton()->click();
    // Each page is applied and saved before the next one is touched; the Apply calls don't all
    // come first.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"TSerialPage.Apply", "TSerialPage.Save", "TExtraPage.Apply",
                                                "TExtraPage.Save"}));
    EXPECT_FALSE(fForm->isVisible());
    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("Pages"), (TIniSection{{"TSerialPage", "saved"}, {"TExtraPage", "saved"}}));
    EXPECT_EQ(main.at("General").at("PlaylistCount"), "1");
}

// A page that fails stops Save there with its message; what was written
// before stays written and the window stays open.
TEST_F(ConfigPagesTest, AFailingPageStopsSaveAndKeepsTheWindowOpen) {
    Register({&kSerialPage, &kFailingPage, &kExtraPage});
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    OpenForm().show();
    fForm->SaveButton()->click();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"TSerialPage.Apply", "TSerialPage.Save", "TFailingPage.Apply",
                                                "TFailingPage.Save"}));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Disk full");
    EXPECT_TRUE(fForm->isVisible());
    const TIniFile main = SavedFile("Korvandi.ini");
    // TFailingPage left no entry, and TExtraPage was never reached, as the call log shows.
    EXPECT_EQ(main.at("Pages"), (TIniSection{{"TSerialPage", "saved"}}));
}
