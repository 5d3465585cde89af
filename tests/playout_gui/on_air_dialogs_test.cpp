/*
 * Drives the password prompt and the time adjustment dialog without a user at the screen. A modal
 * dialog blocks its caller, so the user's actions are queued as zero timers that run inside the
 * dialog's own event loop. For passwords, CheckPassword gets a maker of self-answering dialogs,
 * and its result, the dialogs and the messages are compared with a table. For the time, the
 * virtual clock starts at 09:00 and each run begins with the correction the previous run left, so
 * the order of steps matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <deque>
#include <string>

#include "on_air_fixture.h"
#include "playout/gui/adjust_time_form.h"
#include "gui/password_form.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

// What the user does in one password dialog: types a text and presses OK,
// or cancels (nothing typed).
using TEntry = std::optional<std::string>;

// Makes password dialogs that answer themselves from the script once shown.
class TScriptedPasswordForms {
public:
    explicit TScriptedPasswordForms(std::deque<TEntry> iEntries) : fEntries(std::move(iEntries)) {}
    TPasswordFormMaker Maker() {
        // The maker keeps a pointer to this object, which must therefore outlive every call of it.
        return [this] {
            auto* form = new TPasswordCheckForm;
            ++Shown;
            EXPECT_EQ(form->PasswordEdit()->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(fEntries.empty()) << "one dialog too many";
            // With the script used up the dialog cancels itself, so one dialog too many is
            // reported as a failure instead of waiting for input forever.
            const TEntry entry = fEntries.empty() ? TEntry() : fEntries.front();
            if (!fEntries.empty()) fEntries.pop_front();
            // The entry is captured by value because the maker has returned by the time the timer
            // fires. With the form as context, the timer is dropped if the form is deleted first.
            QTimer::singleShot(0, form, [form, entry] {
                if (!entry) return form->reject();
                form->PasswordEdit()->setText(QString::fromStdString(*entry));
                form->findChild<QPushButton*>("btnOK")->click();
            });
            return form;
        };
    }
    int Shown = 0;

private:
    std::deque<TEntry> fEntries;
};

TEST(PasswordPrompt, AsksUntilTheStoredPasswordOrCancel) {
    const struct {
        const char* Name;
        std::string Stored;
        std::deque<TEntry> Entries;
        bool Result;
        int Dialogs;
    } cases[] = {
        {"empty password asks nothing", "", {}, true, 0},
        {"right at once", "Studio", {"Studio"}, true, 1},
        {"wrong, then cancel", "Studio", {"studio", std::nullopt}, false, 2},
        {"cancel at once", "Studio", {std::nullopt}, false, 1},
        {"letter case counts, no limit of tries", "Studio", {"STUDIO", "studio", "", "Studio"}, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedPrompts prompts;
        // Every dialog but the last ends in a wrong password and one message: four dialogs give
        // three messages. With no dialog this is -1, so the loop queues no answer and the check
        // below raises the expected count to 0.
        const int wrong = c.Dialogs - 1;
        for (int i = 0; i < wrong; ++i)
            prompts.MessageAnswers.push_back(0);
        TScriptedPasswordForms forms(c.Entries);
        EXPECT_EQ(CheckPassword(forms.Maker(), c.Stored), c.Result);
        EXPECT_EQ(forms.Shown, c.Dialogs);
        ASSERT_EQ(static_cast<int>(prompts.Messages.size()), std::max(0, wrong));
        for (const TMessagePrompt& message : prompts.Messages)
            EXPECT_EQ(message.Text, "Invalid password. Try again.");
    }
}

TEST(PasswordPrompt, DialogLooksRight) {
    TPasswordCheckForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Enter Password");
    form.show();
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "password_prompt");
}

class AdjustTimeTest : public OnAirFixture {
protected:
    AdjustTimeTest() { MakeInstance(); }
    // Runs the dialog modally; iAct works in it once it shows.
    int Run(const std::function<void(TAdjustTimeForm&)>& iAct) {
        TAdjustTimeForm form(nullptr, fInstance);
        QTimer::singleShot(0, &form, [&] { iAct(form); });
        return form.exec();
    }
};

TEST_F(AdjustTimeTest, SetResetAndCancel) {
    // Times are counted in days, so an hour is 1/24 and the tolerance of 1e-8 is just under a
    // millisecond.
    const double kHour = 1.0 / 24;
    // The pickers start at FakeNow: Set at once keeps the correction.
    fInstance->SetTimeCorrection(kHour / 2);
    EXPECT_EQ(Run([](TAdjustTimeForm& f) { f.SetButton()->click(); }), QDialog::Accepted);
    EXPECT_NEAR(fInstance->GetTimeCorrection(), kHour / 2, 1e-8);

    // One hour ahead of the PC's clock.
    Run([](TAdjustTimeForm& f) {
        // 09:00 on the clock plus the half hour kept above. Setting 10:00 then gives one hour, not
        // one and a half, as the correction is measured from the PC's clock and replaces the old
        // one.
        EXPECT_EQ(f.TimePicker()->time(), QTime(9, 30));
        EXPECT_EQ(f.DatePicker()->date(), QDate(2026, 12, 12));
        f.TimePicker()->setTime(QTime(10, 0));
        f.SetButton()->click();
    });
    EXPECT_NEAR(fInstance->GetTimeCorrection(), kHour, 1e-8);
    EXPECT_NEAR(fInstance->FakeNow() - Now(), kHour, 1e-8);

    // Cancel changes nothing.
    EXPECT_EQ(Run([](TAdjustTimeForm& f) {
                  f.TimePicker()->setTime(QTime(3, 0));
                  f.CancelButton()->click();
              }),
              QDialog::Rejected);
    EXPECT_NEAR(fInstance->GetTimeCorrection(), kHour, 1e-8);

    // Tomorrow at the PC's time: a day.
    Run([](TAdjustTimeForm& f) {
        // The picker opened at 10:00 because of the hour's correction, so the time has to be put
        // back to 09:00 for the difference to be exactly one day.
        f.TimePicker()->setTime(QTime(9, 0));
        f.DatePicker()->setDate(QDate(2026, 12, 13));
        f.SetButton()->click();
    });
    EXPECT_NEAR(fInstance->GetTimeCorrection(), 1.0, 1e-8);

    EXPECT_EQ(Run([](TAdjustTimeForm& f) { f.ResetButton()->click(); }), QDialog::Accepted);
    EXPECT_EQ(fInstance->GetTimeCorrection(), 0);
}

TEST_F(AdjustTimeTest, DialogLooksRight) {
    TAdjustTimeForm form(nullptr, fInstance);
    EXPECT_EQ(form.windowTitle().toStdString(), "Adjust Internal Time");
    EXPECT_TRUE(form.SetButton()->isDefault());
    form.show();
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "adjust_time");
}

} // namespace
} // namespace korvandi
