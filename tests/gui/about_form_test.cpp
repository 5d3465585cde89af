/*
 * Checks the About form twice against an instance that reports a fixed version: first with a
 * German message catalogue written to a temporary folder, then with no translation in force. The
 * first pass looks at the catalogue header and one translated button, the second at the English
 * texts, the credits, the layout and closing. Locale and translation domain belong to the whole
 * process, so the German pass has to be undone before the second form is made.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/base/translate.h"
#include "gui/about_form.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/message_catalogue.h"
#include "support/null_instance.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

class TVersionInstance final : public test::TNullInstanceData {
public:
    void GetProductVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild,
                           std::string& oBeta) override {
        oMajor = 3;
        oMinor = 1;
        oRelease = 4;
        oBuild = 15;
        oBeta.clear();
    }
    // Dispatcher and factory are borrowed from the fake instance, which fInstance keeps alive as
    // long as this object.
    IMessageDispatcher* GetMessageDispatcher() override { return fInstance->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInstance->GetFactory(); }

private:
    TRef<test::TFakeInstance> fInstance = test::TFakeInstance::Create();
};

std::vector<std::string> Lines(const QListWidget& iList) {
    std::vector<std::string> lines;
    for (int i = 0; i < iList.count(); ++i)
        lines.push_back(iList.item(i)->text().toStdString());
    return lines;
}

TEST(AboutForm, ShowsVersionCreditsAndTheTranslationsHeader) {
    TRef<IInstanceData> instance = MakeRef<TVersionInstance>();
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvandi-about-" + std::to_string(getpid()));
    test::WriteCatalogue(folder / "de" / "LC_MESSAGES" / "Korvandi.mo", {{"Close", "Schliessen"}});
    {
        // gettext ignores LANGUAGE while the locale is plain "C", hence C.UTF-8 here; LANGUAGE
        // then picks the "de" folder.
        test::TScopedEnv all("LC_ALL", "C.UTF-8");
        test::TScopedEnv language("LANGUAGE", "de");
        SelectTranslationDomain(folder.string());
        TAboutForm translated(nullptr, instance);
        EXPECT_EQ(Lines(*translated.Localization()),
                  std::vector<std::string>{"Content-Type: text/plain; charset=UTF-8"});
        EXPECT_EQ(translated.CloseButton()->text(), "Schliessen");
    }
    // A locale already set outlives the restored variables, so it is reset by hand; the English
    // texts expected below depend on it.
    std::setlocale(LC_MESSAGES, "C");
    std::filesystem::remove_all(folder);

    TAboutForm form(nullptr, instance);
    EXPECT_EQ(form.windowTitle(), "About Korvandi...");
    EXPECT_EQ(form.VersionLabel()->text(), "Version 3.1.4 Build 15");
    EXPECT_FALSE(form.Image()->pixmap().isNull());
    ASSERT_EQ(form.Pages()->count(), 2);
    EXPECT_EQ(form.Pages()->tabText(0), "Credits");
    EXPECT_EQ(form.Pages()->tabText(1), "Localization");
    // Without a catalogue there is no header to show.
    EXPECT_EQ(form.Localization()->count(), 0);

    const std::vector<std::string> credits = Lines(*form.Credits());
    EXPECT_EQ(credits, AboutCreditLines());
    // Stops the test before the fixed indexes below could run past the end; nine lines leave at
    // least entries 7 and 8 for the loop.
    ASSERT_GT(credits.size(), 8u);
    EXPECT_EQ(credits[1], "");
    EXPECT_EQ(credits[4], "");
    EXPECT_EQ(credits[5], "Using code portions from the following projects:");
    EXPECT_EQ(credits[6], "");
    for (size_t i = 7; i < credits.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(credits[i].rfind("* ", 0), 0u) << credits[i];
        EXPECT_NE(credits[i].find(" - https://"), std::string::npos) << credits[i];
    }

    ASSERT_TRUE(test::ShowExposed(form));
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "about_form");
    form.CloseButton()->click();
    EXPECT_FALSE(form.isVisible());
    test::RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi
