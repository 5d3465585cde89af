#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "platform/exception.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

std::vector<std::string> gCalls;

// A module's page: records what it is asked, writes one key, or fails.
class TRecordingPage final : public TBaseConfigPageForm {
public:
    struct TClass : TBaseConfigPageForm::TClass {
        TClass(const char* iName, const char* iPath, bool iFails)
            : TBaseConfigPageForm::TClass(iName), fPath(iPath), fFails(iFails) {}
        std::string GetMenuPath() const override { return fPath; }
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override {
            return new TRecordingPage(*this, iOwner, iInstance, iRuntime);
        }
        std::string fPath;
        bool fFails;
    };
    TRecordingPage(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, bool iRuntime)
        : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime), fClass(iClass) {}
    void ApplyConfig() override { gCalls.push_back(fClass.GetClassName() + ".Apply"); }
    void SaveConfig() override {
        gCalls.push_back(fClass.GetClassName() + ".Save");
        if (fClass.fFails) throw Exception("Disk full");
        Instance()->GetConfig()->WriteString("Korvandi", "Pages", fClass.GetClassName(), "saved");
    }

private:
    const TClass& fClass;
};

const TRecordingPage::TClass kSerialPage("TSerialPage", "Miscellaneous\\Serial Ports", false);
const TRecordingPage::TClass kExtraPage("TExtraPage", "Extra", false);
const TRecordingPage::TClass kFailingPage("TFailingPage", "Miscellaneous\\Broken", true);

class ConfigPagesTest : public ConfigFormFixture {
protected:
    ConfigPagesTest() { gCalls.clear(); }
    void Register(std::initializer_list<const TRecordingPage::TClass*> iPages) {
        fInstance = MakeInstance();
        // The program's own module pages come first.
        fOwnPages = static_cast<int>(fInstance->GetFactory()->GetClasses(kConfigPageCategory).size());
        for (const TRecordingPage::TClass* page : iPages)
            fInstance->GetFactory()->RegisterClass(kConfigPageCategory, page->GetFactoryClass(), 0);
    }
    QTreeWidgetItem* TopLevel(const QString& iCaption) {
        const QList<QTreeWidgetItem*> found = fForm->Menu()->findItems(iCaption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    int fOwnPages = 0;
};

} // namespace

// Module pages follow the fixed sheets in registration order; a page whose
// path ends on a designed folder takes it over, others are appended.
TEST_F(ConfigPagesTest, ModulePagesHangInTheMenuAndSaveInOrder) {
    Register({&kSerialPage, &kExtraPage});
    OpenForm();
    ASSERT_EQ(fForm->ModulePages().size(), static_cast<size_t>(fOwnPages) + 2);
    EXPECT_EQ(fForm->PageStack()->count(), csFirstModulePage + fOwnPages + 2);
    QTreeWidgetItem* misc = TopLevel("Miscellaneous");
    ASSERT_NE(misc, nullptr);
    QTreeWidgetItem* serial = nullptr;
    for (int i = 0; i < misc->childCount(); ++i)
        if (misc->child(i)->text(0) == "Serial Ports") {
            EXPECT_EQ(serial, nullptr) << "a second node";
            serial = misc->child(i);
        }
    ASSERT_NE(serial, nullptr);
    fForm->Menu()->setCurrentItem(serial);
    EXPECT_EQ(fForm->PageStack()->currentIndex(), csFirstModulePage + fOwnPages);
    QTreeWidgetItem* extra = TopLevel("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(fForm->Menu()->indexOfTopLevelItem(extra), fForm->Menu()->topLevelItemCount() - 1);
    fForm->Menu()->setCurrentItem(extra);
    EXPECT_EQ(fForm->PageStack()->currentIndex(), csFirstModulePage + fOwnPages + 1);

    fForm->show();
    fForm->SaveButton()->click();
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
    EXPECT_EQ(main.at("Pages"), (TIniSection{{"TSerialPage", "saved"}}));
}
