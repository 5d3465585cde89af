/*
 * Drives the event scheduler's list dialog and its event editor through their widgets, then checks
 * the stored events, the displayed rows and the prompts. EventSchedulerTest builds an event list
 * without the main window, and its tests pass that list to a dialog or hand a single event to an
 * editor. Modal dialogs block the code that opens them, so WhenModal must queue the user's part
 * before the command is triggered. Questions and file dialogs are answered from TScriptedPrompts,
 * filled before each step. OnAirEventSchedulerTest opens the same dialog from the main form and
 * checks that it shows the right playlist's list.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config_gui/action_list_editor.h"
#include "config_gui/edit_event_form.h"
#include "config_gui/edit_event_list_form.h"
#include "core/base/date_time_format.h"
#include "core/base/date_time_locale.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/date_edits.h"
#include "playout/action.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "playout_gui/on_air_fixture.h"
#include "support/test_action.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

// An action whose failure is not one of the system's own: the action list
// lets it pass, as it would a failed allocation.
class TBrokenAction final : public TBaseAction {
public:
    static const TClassInfo ClassInfo;
    explicit TBrokenAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}

protected:
    // The exception's text has to reach the user unchanged: the failed-run test expects "Error
    // executing event: device gone", without the action's caption.
    void DoExecute(int, int) override { throw std::runtime_error("device gone"); }
    std::string DoGetCaption() override { return "Broken"; }
};
const TClassInfo TBrokenAction::ClassInfo = ActionClassInfo<TBrokenAction>("TBrokenAction");

// An event's masks as the texts StrToByteSet reads.
struct TPattern {
    // Year 0 stands for no fixed year. With the other defaults it gives an event that runs each
    // day at midnight, so a test names only the parts it cares about.
    int Year = 0;
    std::string Month = "1-12", Day = "1-31", Weekday = "1-7", Hour = "0", Minute = "0", Second = "0";
};

// Acts on the modal dialog of class T as soon as its loop runs; a dialog
// the action left open is cancelled, so a failing test does not hang.
template <class T> void WhenModal(std::function<void(T&)> iAct) {
    // A zero timer fires only once an event loop runs, and here that is the loop of the dialog
    // opened next. The action is copied into the closure, but what it captured by reference must
    // live until that dialog closes.
    QTimer::singleShot(0, [iAct] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className();
            // A dialog of another class would keep its own loop running and block the test, so it
            // is rejected after the failure is recorded.
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        iAct(*dialog);
        // An action that clicked OK or Cancel has already hidden the dialog, and its result must
        // not be overwritten by a second reject.
        if (dialog->isVisible()) dialog->reject();
    });
}

class EventSchedulerTest : public OnAirFixture {
protected:
    // The order matters: the factory belongs to the instance, the test actions must be registered
    // with it, and the list comes from it. The global recorder pointer is set last, to a member of
    // this fixture.
    EventSchedulerTest() {
        MakeInstance();
        test::RegisterTestActions(*fInstance->GetFactory());
        fList = fInstance->GetFactory()->CreateEventList();
        test::gActionRuns = &fRuns;
    }
    // The global pointer is cleared first because fRuns dies with this object. The list is
    // released before the event loop is drained, so work still queued is handled while the base
    // fixture exists.
    ~EventSchedulerTest() override {
        test::gActionRuns = nullptr;
        fList.Reset();
        RunGuiUntilIdle();
    }

    TRef<IEventListItem> MakeEvent(const std::string& iDescription, const TPattern& iPattern = {}) {
        TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
        // The bracket lives until the function returns, so the setters below all fall inside one
        // update.
        TUpdateBracket update(*event);
        event->SetDescription(iDescription);
        event->SetYear(iPattern.Year);
        event->SetMonth(StrToByteSet(iPattern.Month));
        event->SetDay(StrToByteSet(iPattern.Day));
        event->SetWeekday(StrToByteSet(iPattern.Weekday));
        event->SetHour(StrToByteSet(iPattern.Hour));
        event->SetMinute(StrToByteSet(iPattern.Minute));
        event->SetSecond(StrToByteSet(iPattern.Second));
        return event;
    }
    TRef<IEventListItem> AddEvent(const std::string& iDescription, const TPattern& iPattern = {}) {
        TRef<IEventListItem> event = MakeEvent(iDescription, iPattern);
        // The event joins the list only when its masks are complete, so the list never holds it
        // half filled.
        fList->Add(event);
        return event;
    }
    TRef<IAction> TestAction(const std::string& iText) {
        TRef<test::TTestAction> action = CreateObject<test::TTestAction>(fInstance);
        action->SetText(iText);
        return TRef<IAction>(action.Get());
    }
    // The masks in the order months, days, weekdays, hours, minutes, seconds.
    static std::vector<std::string> Masks(IEventListItem& iEvent) {
        // The positions matter to callers: the typed-sets test replaces entry 0, 1, 3 or 4 to
        // build its expected result.
        return {ByteSetToStr(iEvent.GetMonth()), ByteSetToStr(iEvent.GetDay()),  ByteSetToStr(iEvent.GetWeekday()),
                ByteSetToStr(iEvent.GetHour()),  ByteSetToStr(iEvent.GetMinute()), ByteSetToStr(iEvent.GetSecond())};
    }
    static std::vector<std::string> Fields(TEditEventForm& iEditor) {
        std::vector<std::string> texts;
        // Days come before months here, the reverse of Masks, so 15 June reads "15", "6" in this
        // list but "6", "15" in the other. The last two entries are the minute and second fields
        // on the "each hour, at" line.
        for (QLineEdit* field : {iEditor.DayField(), iEditor.MonthField(), iEditor.WeekdayField(), iEditor.HourField(),
                                 iEditor.MinuteField(), iEditor.SecondField(), iEditor.HourlyMinuteField(),
                                 iEditor.HourlySecondField()})
            texts.push_back(field->text().toStdString());
        return texts;
    }
    // The rows of the scheduler's view, each as its four texts joined by "|".
    static std::vector<std::string> Rows(TEditEventListForm& iForm) {
        std::vector<std::string> rows;
        TListTreeModel& model = iForm.View()->Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            std::string text;
            // The columns are next execution, last execution, description and actions. An empty
            // cell still gets its separator, so an expired event without actions reads "||b
            // expired|".
            for (int column = 0; column < 4; ++column)
                text += (column ? "|" : "") + model.index(row, column).data().toString().toStdString();
            rows.push_back(text);
        }
        return rows;
    }
    static void SelectRow(TEditEventListForm& iForm, int iRow) {
        TListTreeModel& model = iForm.View()->Model();
        // ClearAndSelect drops an earlier selection, and Rows extends the single index to the
        // whole row. The row number is the one on view after sorting, not a position in the event
        // list.
        iForm.View()->selectionModel()->select(model.index(iRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static std::vector<bool> Enabled(TEditEventListForm& iForm) {
        return {iForm.EditAction()->isEnabled(), iForm.DeleteAction()->isEnabled(), iForm.RunAction()->isEnabled()};
    }
    // The pattern joins the short date and the long time, the same shape as the list's cells, so
    // expected rows follow whichever locale formats are in force.
    static std::string Format(TDateTime iValue) { return FormatDateTime("ddddd, tt", iValue); }
    TDateTime Today(int iHour, int iMinute) {
        // The day comes from the fake clock, which keeps expected times independent of the real
        // date. The hour and minute must form a valid time, because the encoded result is
        // dereferenced without a check.
        const TDateTimeParts now = DecodeDateTime(fInstance->FakeNow());
        return *TryEncodeDateTime(now.Year, now.Month, now.Day, iHour, iMinute);
    }

    TRef<IEventList> fList;
    // Filled through gActionRuns when a test action executes, with one text for each run.
    test::TRecorder<> fRuns;
};

TEST_F(EventSchedulerTest, TheEditorShowsEachEventAsItsChoiceAndOKWritesTheSameMasksBack) {
    using E = TEditEventForm;
    // Each case pairs stored masks with the choices the editor must derive from them. Weekdays "1,
    // 3, 5" with full days and months select "each weekday" and tick Monday, Wednesday and Friday,
    // giving "1010100". A single day and month count as "only once" when a year is set as well;
    // with year 0 the same date repeats, so it is user defined.
    const struct TCase {
        const char* Name;
        TPattern Pattern;
        E::TDateChoice Date;
        E::TTimeChoice Time;
        // Monday to Sunday, "1" for a ticked box.
        const char* Boxes;
        // A default QDate is invalid and means that the picker is not compared for this case.
        QDate Once;
        std::vector<std::string> Fields;
        // The year expected after OK. It is kept for the "only once" case, 2024, and becomes 0 for
        // 30 February 2025, which loads as a user-defined set.
        int SavedYear;
    } cases[] = {
        {"weekdays", {0, "1-12", "1-31", "1, 3, 5", "8", "0", "0"}, E::dcEachWeekday, E::tcOnce, "1010100", {},
         {"1-31", "1-12", "1, 3, 5", "8", "0", "0", "0", "0"}, 0},
        {"one date", {2024, "6", "15", "1-7", "6", "30", "15"}, E::dcOnce, E::tcOnce, "0000000", QDate(2024, 6, 15),
         {"15", "6", "1-7", "6", "30", "15", "30", "15"}, 2024},
        {"no year", {0, "6", "15", "1-7", "6", "30", "15"}, E::dcUserDefined, E::tcOnce, "0000000", {},
         {"15", "6", "1-7", "6", "30", "15", "30", "15"}, 0},
        {"twice an hour", {0, "1-12", "1-31", "1-7", "0-23", "0, 30", "0"}, E::dcEachDay, E::tcEachHour, "0000000",
         {}, {"1-31", "1-12", "1-7", "0-23", "0, 30", "0", "0, 30", "0"}, 0},
        {"sets", {0, "3", "1-2, 10", "6-7", "1-2", "5", "0"}, E::dcUserDefined, E::tcUserDefined, "0000000", {},
         {"1-2, 10", "3", "6-7", "1-2", "5", "0", "5", "0"}, 0},
        // A date that never comes stays a set; its year goes, which changes
        // nothing: the event never runs either way.
        {"30 February", {2025, "2", "30", "1-7", "12", "0", "0"}, E::dcUserDefined, E::tcOnce, "0000000", {},
         {"30", "2", "1-7", "12", "0", "0", "0", "0"}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<IEventListItem> event = MakeEvent(c.Name, c.Pattern);
        // Taken before the editor sees the event, so the comparison after OK covers loading and
        // saving together.
        const std::vector<std::string> masks = Masks(*event);
        TEditEventForm editor(nullptr, fInstance);
        editor.LoadEvent(event);
        EXPECT_EQ(editor.DateChoice(), c.Date);
        EXPECT_EQ(editor.TimeChoice(), c.Time);
        std::string boxes;
        for (int day = 0; day < 7; ++day)
            boxes += editor.WeekdayBox(day)->isChecked() ? '1' : '0';
        // Boxes stay unticked unless the choice is "each weekday": the "sets" case has weekdays
        // 6-7 and still expects "0000000".
        EXPECT_EQ(boxes, c.Boxes);
        if (c.Once.isValid()) { EXPECT_EQ(editor.DatePicker()->date(), c.Once); }
        EXPECT_EQ(Fields(editor), c.Fields);
        EXPECT_EQ(editor.DescriptionField()->text().toStdString(), c.Name);

        // OK is pressed without any edit, so a changed mask could only come from the way the
        // editor derives its choices and writes them back.
        editor.btnOKClick();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(Masks(*event), masks);
        EXPECT_EQ(event->GetYear(), c.SavedYear);
    }
}

// The scheduler's list and the editor's date and time fields show their
// dates in one format: the short date and long time of the locale, here two
// of them, whether or not the system has generated them.
TEST_F(EventSchedulerTest, TheListAndTheEditorShowDatesInTheLocalesFormat) {
    // Both the Qt default locale and the program's own formats belong to the whole process. They
    // are saved here and put back at the end, or later tests would inherit the German settings.
    const QLocale defaultLocale;
    const TFormatSettings programFormats = LocaleFormatSettings();
    const struct TCase {
        QLocale Locale;
        const char* Row;
        const char* Once;
        const char* ExpiryDate;
        const char* ExpiryTime;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/16/26, 12:00:00 AM||Midnight|", "12/15/26", "12/31/26",
         "5:30:15 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "16.12.26, 00:00:00||Midnight|", "15.12.26", "31.12.26",
         "17:30:15"},
    };
    // At 9:00 on 15 December the day's midnight has passed, so the next execution shown is 16
    // December. The second and fourth cells are empty because the event has not run and has no
    // actions.
    fClock.SetNow(*TryEncodeDateTime(2026, 12, 15, 9, 0));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Locale.name().toStdString());
        // The widgets and the program's formatter take their formats from different places, so
        // both are switched before the dialogs are built.
        QLocale::setDefault(c.Locale);
        UseLocaleFormats(c.Locale);
        // The list is shared by both cases, and a leftover event would add a second row.
        fList->Clear();
        AddEvent("Midnight");
        TEditEventListForm form(nullptr, 1, fList, fInstance);
        RunGuiUntilIdle();
        EXPECT_EQ(Rows(form), std::vector<std::string>{c.Row});

        // This event never enters the list: the editor needs only the event itself. Its date, 15
        // December, is the fake clock's own day.
        const TRef<IEventListItem> once = MakeEvent("Once", {2026, "12", "15", "1-7", "6", "0", "0"});
        once->SetExpires(true);
        once->SetExpiration(*TryEncodeDateTime(2026, 12, 31, 17, 30, 15));
        TEditEventForm editor(nullptr, fInstance);
        editor.LoadEvent(once);
        EXPECT_EQ(editor.DatePicker()->text().toStdString(), c.Once);
        EXPECT_EQ(editor.ExpiryDatePicker()->text().toStdString(), c.ExpiryDate);
        EXPECT_EQ(editor.ExpiryTimePicker()->text().toStdString(), c.ExpiryTime);
        // What the fields show is what they hold.
        editor.btnOKClick();
        // Invariant settings keep the separators fixed, so one expected text serves both locales.
        // The seconds are checked too, since a time field that showed only minutes could drop the
        // 15.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", once->GetExpiration(), InvariantFormatSettings()),
                  "2026-12-31 17:30:15");
        EXPECT_EQ(ByteSetToStr(once->GetDay()), "15");
    }
    QLocale::setDefault(defaultLocale);
    SetLocaleFormatSettings(programFormats);
}

TEST_F(EventSchedulerTest, OKReadsTypedSetsAndKeepsTheEditorOpenOnABadField) {
    enum TField { fMonths, fDays, fHours, fMinutes };
    // The cases draw the line between bad syntax and values outside the field. "300" does not fit
    // a byte and "3-1" runs backwards, so both are refused, and so is "5-5", a range of one value.
    // "24-25" reads correctly but names no hour of the day, so it is accepted and stored as an
    // empty set. Spaces and one trailing comma are tolerated: " 1,2 , " becomes "1-2".
    const struct TCase {
        TField Field;
        std::string Text;
        // The set stored, or the message shown while nothing is stored.
        std::string Stored;
        std::string Message;
    } cases[] = {
        {fDays, "1, 3-5", "1, 3-5", ""},
        {fDays, " 1,2 , ", "1-2", ""},
        {fDays, "", "", ""},
        {fDays, "5-5", "", "Invalid value for \"days\"."},
        {fDays, "300", "", "Invalid value for \"days\"."},
        {fDays, "1-", "", "Invalid value for \"days\"."},
        {fDays, "-5", "", "Invalid value for \"days\"."},
        {fDays, "1" + std::string(10000, ','), "", "Invalid value for \"days\"."},
        {fMonths, "x", "", "Invalid value for \"months\"."},
        {fHours, "24-25", "", ""},
        {fHours, "3-1", "", "Invalid value for \"hours\"."},
        {fMinutes, std::string(10000, ','), "", "Invalid value for \"minutes\"."},
    };
    for (const TCase& c : cases) {
        // Shortened because two of the cases hold 10000 commas.
        SCOPED_TRACE(c.Text.substr(0, 20));
        // The masks are chosen so that both halves load as user defined: one day and month without
        // a year, and two minutes in a single hour. Only then are the typed fields the ones in
        // use, which the two assertions below confirm.
        const TRef<IEventListItem> event = MakeEvent("typed", {0, "2", "3", "1-7", "4", "5, 7", "6"});
        const std::vector<std::string> before = Masks(*event);
        TEditEventForm editor(nullptr, fInstance);
        editor.LoadEvent(event);
        ASSERT_EQ(editor.DateChoice(), TEditEventForm::dcUserDefined);
        ASSERT_EQ(editor.TimeChoice(), TEditEventForm::tcUserDefined);
        QLineEdit* field = c.Field == fMonths  ? editor.MonthField()
                           : c.Field == fDays  ? editor.DayField()
                           : c.Field == fHours ? editor.HourField()
                                               : editor.MinuteField();
        field->setText(QString::fromStdString(c.Text));
        // A bad month is reported before a bad day.
        if (c.Field == fMonths) editor.DayField()->setText("x");
        TScriptedPrompts prompts;
        // An answer is queued only where a message is expected.
        if (!c.Message.empty()) prompts.MessageAnswers = {0};
        editor.btnOKClick();
        if (c.Message.empty()) {
            EXPECT_EQ(editor.result(), QDialog::Accepted);
            std::vector<std::string> expected = before;
            // Translates the field to its position in Masks, skipping weekdays at 2. For days "1,
            // 3-5" the result is "2", "1, 3-5", "1-7", "4", "5, 7", "6", so a change to a
            // neighbouring mask fails as well.
            expected[c.Field == fMonths ? 0 : c.Field == fDays ? 1 : c.Field == fHours ? 3 : 4] = c.Stored;
            EXPECT_EQ(Masks(*event), expected);
        } else {
            // An assertion rather than an expectation, because the next line reads the first
            // message.
            ASSERT_EQ(prompts.Messages.size(), 1u);
            EXPECT_EQ(prompts.Messages[0].Text, c.Message);
            // The result is still not Accepted and the masks are unchanged, so one bad field stops
            // the whole save.
            EXPECT_NE(editor.result(), QDialog::Accepted);
            EXPECT_EQ(Masks(*event), before);
        }
    }
}

TEST_F(EventSchedulerTest, TheFieldsFollowTheChoicesWhileTheUserEdits) {
    // Minutes 0 and 30 would fit "each hour", but hours 1-2 do not cover the day, so the time
    // loads as user defined.
    const TRef<IEventListItem> event = MakeEvent("edit", {0, "1-12", "1-31", "1-7", "1-2", "0, 30", "0"});
    TEditEventForm editor(nullptr, fInstance);
    editor.LoadEvent(event);
    ASSERT_EQ(editor.TimeChoice(), TEditEventForm::tcUserDefined);
    EXPECT_FALSE(editor.HourlyMinuteField()->isEnabled());
    EXPECT_TRUE(editor.MinuteField()->isEnabled());

    // The minutes of "user defined:" stay when the choice turns to each hour.
    editor.TimeRadio(TEditEventForm::tcEachHour)->click();
    // Only the hours change, from "1-2" to "0-23". The minutes appear twice, once in each minute
    // field, because the two fields mirror each other.
    EXPECT_EQ(Fields(editor), (std::vector<std::string>{"1-31", "1-12", "1-7", "0-23", "0, 30", "0", "0, 30", "0"}));
    EXPECT_TRUE(editor.HourlyMinuteField()->isEnabled());
    EXPECT_FALSE(editor.HourField()->isEnabled());
    EXPECT_FALSE(editor.TimePicker()->isEnabled());
    // Typing in the line of "each hour, at" reaches the minute field.
    editor.HourlySecondField()->clear();
    // Key clicks go through the widget as typing does and add to the text already there, hence the
    // clear before them.
    QTest::keyClicks(editor.HourlySecondField(), "15");
    EXPECT_EQ(editor.SecondField()->text(), "15");
    // One time: every field takes the picker's.
    editor.TimeRadio(TEditEventForm::tcOnce)->click();
    editor.TimePicker()->setTime(QTime(7, 8, 9));
    // The date fields keep their values, since the time choice governs only hours, minutes and
    // seconds.
    EXPECT_EQ(Fields(editor), (std::vector<std::string>{"1-31", "1-12", "1-7", "7", "8", "9", "8", "9"}));
    EXPECT_TRUE(editor.TimePicker()->isEnabled());

    // Dates: a weekday box, then the picker of "only once, on".
    EXPECT_FALSE(editor.WeekdayBox(1)->isEnabled());
    editor.DateRadio(TEditEventForm::dcEachWeekday)->click();
    // Boxes count from 0 and the field from 1, so boxes 1 and 6 give "2, 7". They start unticked
    // although the field held "1-7" before the choice changed.
    editor.WeekdayBox(1)->click();
    editor.WeekdayBox(6)->click();
    EXPECT_EQ(editor.WeekdayField()->text(), "2, 7");
    EXPECT_FALSE(editor.DayField()->isEnabled());
    editor.DateRadio(TEditEventForm::dcOnce)->click();
    editor.DatePicker()->setDate(QDate(2027, 3, 4));
    // The earlier weekdays "2, 7" give way to "1-7". If they stayed, they would restrict the
    // chosen date to a Tuesday or a Sunday.
    EXPECT_EQ(Fields(editor)[0] + " " + Fields(editor)[1] + " " + Fields(editor)[2], "4 3 1-7");
    EXPECT_FALSE(editor.WeekdayBox(1)->isEnabled());
    // Leaving "only once" and returning to it must not lose the picked date: the saved year below
    // is still 2027.
    editor.DateRadio(TEditEventForm::dcUserDefined)->click();
    EXPECT_TRUE(editor.DayField()->isEnabled());
    EXPECT_FALSE(editor.DatePicker()->isEnabled());
    editor.DateRadio(TEditEventForm::dcOnce)->click();

    editor.btnOKClick();
    EXPECT_EQ(Masks(*event), (std::vector<std::string>{"3", "4", "1-7", "7", "8", "9"}));
    EXPECT_EQ(event->GetYear(), 2027);
}

TEST_F(EventSchedulerTest, OnlyOKWritesTheDescriptionExpiryScopeAndActions) {
    const TRef<IEventListItem> event = MakeEvent("before");
    // The old action makes it possible to tell added actions from replaced ones: one entry before,
    // two after OK.
    event->GetActionList()->Add(TestAction("old"));
    {
        // The inner block closes the update before an editor loads the event.
        TUpdateBracket update(*event);
        event->SetRunInAutomation(true);
        event->SetRunInAssist(false);
        event->SetExpires(true);
        event->SetExpiration(*TryEncodeDateTime(2027, 1, 2, 12, 30, 15));
    }
    // Runs once for the cancelled editor and once for the accepted one. Its opening checks expect
    // the original values both times, so the second run also shows that Cancel left the expiry,
    // the scope and the actions alone.
    const auto edit = [&](TEditEventForm& iEditor) {
        iEditor.LoadEvent(event);
        EXPECT_TRUE(iEditor.ExpiryDatePicker()->isEnabled());
        EXPECT_EQ(iEditor.ExpiryDatePicker()->date(), QDate(2027, 1, 2));
        EXPECT_EQ(iEditor.ExpiryTimePicker()->time(), QTime(12, 30, 15));
        EXPECT_TRUE(iEditor.AutomationBox()->isChecked());
        EXPECT_FALSE(iEditor.AssistBox()->isChecked());
        EXPECT_EQ(iEditor.ActionListEditor()->GetActionList()->GetCount(), 1);
        iEditor.DescriptionField()->setText("after");
        // Unticking disables both expiry fields. The box is ticked again so that the new date and
        // time can be entered and the event still expires after OK.
        iEditor.ExpiresBox()->click();
        EXPECT_FALSE(iEditor.ExpiryDatePicker()->isEnabled());
        EXPECT_FALSE(iEditor.ExpiryTimePicker()->isEnabled());
        iEditor.ExpiresBox()->click();
        iEditor.ExpiryDatePicker()->setDate(QDate(2028, 2, 3));
        iEditor.ExpiryTimePicker()->setTime(QTime(4, 5, 6));
        iEditor.AutomationBox()->click();
        iEditor.AssistBox()->click();
        // The action goes into the editor's own list. The event's list keeps its single entry
        // until OK, as the count after Cancel shows.
        iEditor.ActionListEditor()->GetActionList()->Add(TestAction("new"));
    };

    {
        TEditEventForm editor(nullptr, fInstance);
        edit(editor);
        editor.CancelButton()->click();
        EXPECT_EQ(editor.result(), QDialog::Rejected);
    }
    EXPECT_EQ(event->GetDescription(), "before");
    EXPECT_EQ(event->GetActionList()->GetCount(), 1);
    EXPECT_TRUE(event->GetRunInAutomation());

    TEditEventForm editor(nullptr, fInstance);
    edit(editor);
    editor.OKButton()->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(event->GetDescription(), "after");
    EXPECT_TRUE(event->GetExpires());
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", event->GetExpiration()), "2028-02-03 04:05:06");
    EXPECT_FALSE(event->GetRunInAutomation());
    EXPECT_TRUE(event->GetRunInAssist());
    // Stops the test if the second action is absent, since the next line reads it by index.
    ASSERT_EQ(event->GetActionList()->GetCount(), 2);
    EXPECT_EQ(event->GetActionList()->GetItem(1)->GetCaption(), "Test new");
}

TEST_F(EventSchedulerTest, TheListIsSortedByNextExecutionWithExpiredEventsFirstAndStaysSorted) {
    // The events are added out of time order, 10:00, 9:30 and 11:00, so insertion order cannot
    // pass for sorted order.
    const TRef<IEventListItem> ten = AddEvent("a ten", {0, "1-12", "1-31", "1-7", "10", "0", "0"});
    const TRef<IEventListItem> half = AddEvent("C half past nine", {0, "1-12", "1-31", "1-7", "9", "30", "0"});
    const TRef<IEventListItem> expired = AddEvent("b expired", {0, "1-12", "1-31", "1-7", "11", "0", "0"});
    {
        TUpdateBracket update(*expired);
        expired->SetExpires(true);
        // One unit of a date-time is a day, so this event expired yesterday. Without the expiry
        // its 11:00 run would put it last instead of first.
        expired->SetExpiration(fInstance->FakeNow() - 1);
    }
    ten->GetActionList()->Add(TestAction("one"));
    TRef<IAction> titled = TestAction("two");
    // A title replaces the caption in the actions column, so the cell reads "Test one, News" and
    // not "Test two".
    titled->SetTitle("News");
    ten->GetActionList()->Add(titled);
    ten->SetLastExecution(Today(8, 0));

    TEditEventListForm form(nullptr, 0, fList, fInstance);
    RunGuiUntilIdle();
    EXPECT_EQ(form.windowTitle().toStdString(), "Event Scheduler");
    EXPECT_EQ(form.View()->GetSortColumn(), TEventListView::ecNextExecution);
    // The expired event has no next execution and its empty cell sorts before any time. Only the
    // 10:00 event shows a last execution, because only that one was given one.
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"||b expired|", Format(Today(9, 30)) + "||C half past nine|",
                                                    Format(Today(10, 0)) + "|" + Format(Today(8, 0)) +
                                                        "|a ten|Test one, News"}));

    // A changed event takes its new place.
    ten->SetHour(StrToByteSet("9"));
    ten->SetMinute(StrToByteSet("15"));
    RunGuiUntilIdle();
    // Moving from 10:00 to 9:15 takes the event past the 9:30 one, from row 2 to row 1. The
    // expired event keeps row 0.
    EXPECT_EQ(Rows(form)[1], Format(Today(9, 15)) + "|" + Format(Today(8, 0)) + "|a ten|Test one, News");

    // Descriptions in natural order regardless of case; never executed first.
    form.View()->header()->sectionClicked(TEventListView::ecDescription);
    // The order is "a ten", "b expired", "C half past nine". A comparison by character code would
    // put the capital C first.
    EXPECT_EQ(form.View()->Model().index(0, 2).data().toString(), "a ten");
    EXPECT_EQ(form.View()->Model().index(2, 2).data().toString(), "C half past nine");
    // Two events have no last execution and sort before the third, so the one that ran at 8:00
    // lands in row 2.
    form.View()->header()->sectionClicked(TEventListView::ecLastExecution);
    EXPECT_EQ(form.View()->Model().index(2, 2).data().toString(), "a ten");
}

TEST_F(EventSchedulerTest, NewAddEditDeleteAndRunWorkOnTheEventList) {
    TScriptedPrompts prompts;
    TEditEventListForm form(nullptr, 1, fList, fInstance);
    form.show();
    RunGuiUntilIdle();
    // Edit, Delete and Run all need a selected row, and an empty list has none.
    EXPECT_EQ(Enabled(form), (std::vector<bool>{false, false, false}));
    // New on an empty list asks nothing.
    form.NewAction()->trigger();

    // Add: the editor on a new event, which joins the list on OK only.
    WhenModal<TEditEventForm>([&](TEditEventForm& iEditor) {
        iEditor.DescriptionField()->setText("Never");
        iEditor.CancelButton()->click();
    });
    // The call returns only after the queued closure has closed the editor, so the count can be
    // checked at once.
    form.AddEventAction()->trigger();
    EXPECT_EQ(fList->GetCount(), 0);
    WhenModal<TEditEventForm>([&](TEditEventForm& iEditor) {
        // A new event's date picker starts on the fake clock's date, not on the real one.
        EXPECT_EQ(iEditor.DatePicker()->date(), QDate(2026, 12, 12));
        iEditor.DescriptionField()->setText("News");
        iEditor.ActionListEditor()->GetActionList()->Add(TestAction("jingle"));
        iEditor.OKButton()->click();
    });
    form.AddEventAction()->trigger();
    RunGuiUntilIdle();
    ASSERT_EQ(fList->GetCount(), 1);
    // Held by reference so that the test can still examine this event after its row has moved and
    // its description has changed.
    const TRef<IEventListItem> news = fList->GetItem(0);
    EXPECT_EQ(news->GetDescription(), "News");
    // A new event runs each day at midnight, so its next execution is the start of tomorrow: today
    // at 0:00 plus one day.
    EXPECT_EQ(Rows(form), (std::vector<std::string>{Format(Today(0, 0) + 1) + "||News|Test jingle"}));
    // Noon today comes before midnight tonight, so this event takes row 0 and News moves to row 1,
    // the row selected next.
    AddEvent("Weather", {0, "1-12", "1-31", "1-7", "12", "0", "0"});
    RunGuiUntilIdle();

    // Edit, Delete and Run follow the selection.
    SelectRow(form, 1);
    EXPECT_EQ(Enabled(form), (std::vector<bool>{true, true, true}));
    WhenModal<TEditEventForm>([&](TEditEventForm& iEditor) {
        EXPECT_EQ(iEditor.DescriptionField()->text(), "News");
        iEditor.DescriptionField()->setText("Late news");
        iEditor.OKButton()->click();
    });
    form.EditAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(news->GetDescription(), "Late news");

    // Run: the actions at once for the dialog's playlist, after a question
    // whose default is Yes.
    prompts.MessageAnswers = {1, 0};
    // Answer 1 is No and 0 is Yes. The first trigger is refused and must run nothing; the second
    // goes through.
    form.RunAction()->trigger();
    EXPECT_EQ(fRuns.Count(), 0u);
    form.RunAction()->trigger();
    // The 1 in the recorded text is the playlist number given to the dialog when it was built.
    EXPECT_EQ(fRuns.Items(), (std::vector<std::string>{"jingle 1 0"}));
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[1].Text, "Run event 'Late news'?");
    EXPECT_EQ(prompts.Messages[1].DefaultIndex, 0);

    // Delete asks, with No the default.
    prompts.Messages.clear();
    // The messages were cleared above so that index 0 is this step's first question. The refused
    // attempt must leave both events, and the selection must survive it for the second attempt.
    prompts.MessageAnswers = {1, 0};
    form.DeleteAction()->trigger();
    EXPECT_EQ(fList->GetCount(), 2);
    form.DeleteAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(fList->GetCount(), 1);
    EXPECT_EQ(fList->GetItem(0)->GetDescription(), "Weather");
    EXPECT_EQ(prompts.Messages[0].Text, "Delete selected events?");
    EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);

    // New clears after asking.
    prompts.Messages.clear();
    prompts.MessageAnswers = {1, 0};
    form.NewAction()->trigger();
    // The count is unchanged after the No, so the list is emptied only once the question is
    // confirmed.
    EXPECT_EQ(fList->GetCount(), 1);
    form.NewAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(fList->GetCount(), 0);
    EXPECT_EQ(prompts.Messages[0].Text, "Clear event list?");
    EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
    EXPECT_TRUE(Rows(form).empty());
    // The selected rows went with the events, so the three commands must switch off again.
    EXPECT_EQ(Enabled(form), (std::vector<bool>{false, false, false}));
}

TEST_F(EventSchedulerTest, SaveOpenAndTheirFailuresAndAFailedRunAreShownWhileTheDialogStays) {
    // Only the folder for loading is configured. The load request later starts in it, while the
    // save request starts with an empty folder.
    fInstance->GetConfig()->WriteString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection,
                                        DefaultDirectoryToStr(ddSchedulerLoadList), fData.Path());
    TScriptedPrompts prompts;
    TEditEventListForm form(nullptr, 0, fList, fInstance);
    form.show();
    AddEvent("Kept")->GetActionList()->Add(TestAction("kept"));
    const std::string file = fData.Path() + "events.kve";
    // The second path lies in a folder that does not exist, which makes that save fail.
    prompts.SaveAnswers = {file, fData.Path() + "missing/events.kve"};
    // One answer serves two saves: the successful one shows no message, so only the failure uses
    // it.
    prompts.MessageAnswers = {0};
    form.SaveAction()->trigger();
    form.SaveAction()->trigger();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_TRUE(prompts.Messages[0].Text.starts_with("Error writing event list: ")) << prompts.Messages[0].Text;
    EXPECT_EQ(prompts.FileRequests[0].Title, "Save Event List");
    EXPECT_EQ(prompts.FileRequests[0].Filter, "Korvandi Event List (*.kve)|*.kve|All files|*.*");
    EXPECT_TRUE(prompts.FileRequests[0].Save);

    fList->Clear();
    // The elements are never closed, so reading this file has to fail.
    fData.WriteFile("broken.kve", "<EventList><Event>");
    prompts.OpenAnswers = {{file}, {fData.Path() + "broken.kve"}};
    prompts.MessageAnswers = {0};
    form.OpenAction()->trigger();
    RunGuiUntilIdle();
    ASSERT_EQ(fList->GetCount(), 1);
    EXPECT_EQ(fList->GetItem(0)->GetDescription(), "Kept");
    // Requests are counted across the whole test. The two saves took 0 and 1, so the first load is
    // number 2.
    EXPECT_EQ(prompts.FileRequests[2].Title, "Load Event List");
    EXPECT_EQ(prompts.FileRequests[2].InitialFolder, fData.Path());
    EXPECT_EQ(prompts.FileRequests[0].InitialFolder, "");
    form.OpenAction()->trigger();
    // The count includes the earlier save error, so the load error is the second message.
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_TRUE(prompts.Messages[1].Text.starts_with("Error loading event list: ")) << prompts.Messages[1].Text;
    EXPECT_EQ(form.windowTitle().toStdString(), "Event Scheduler");

    // An action failure the list logs is shown as well, each failed action
    // on a line of its own; one that escapes the list is shown.
    fList->Clear();
    const TRef<IEventListItem> event = AddEvent("Broken");
    // A text that starts with "fail" makes the test action fail. The failure stops the ordinary
    // action after it, but the emergency action still runs, and its own failure becomes the second
    // line of the message.
    event->GetActionList()->Add(TestAction("fail first"));
    event->GetActionList()->Add(TestAction("skipped"));
    const TRef<test::TTestEmergencyAction> emergency = CreateObject<test::TTestEmergencyAction>(fInstance);
    emergency->SetText("fail again");
    event->GetActionList()->Add(TRef<IAction>(emergency.Get()));
    RunGuiUntilIdle();
    SelectRow(form, 0);
    // The first answer accepts the run question and the second closes the error message, so the
    // total goes from two messages to four.
    prompts.MessageAnswers = {0, 0};
    form.RunAction()->trigger();
    ASSERT_EQ(prompts.Messages.size(), 4u);
    EXPECT_EQ(prompts.Messages[3].Type, TPromptType::Error);
    EXPECT_EQ(prompts.Messages[3].Text,
              "Error executing event: Error executing action Test fail first: failed fail first\n"
              "Error executing action Test fail again: failed fail again");
    // Only the actions are exchanged. The event keeps its row and its selection, so Run can be
    // triggered again without selecting.
    event->GetActionList()->Clear();
    event->GetActionList()->Add(TRef<IAction>(CreateObject<TBrokenAction>(fInstance).Get()));
    prompts.MessageAnswers = {0, 0};
    form.RunAction()->trigger();
    ASSERT_EQ(prompts.Messages.size(), 6u);
    EXPECT_EQ(prompts.Messages[5].Text, "Error executing event: device gone");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(EventSchedulerTest, BothDialogsLookRight) {
    AddEvent("Top of the hour news", {0, "1-12", "1-31", "1-7", "0-23", "0", "0"})
        ->GetActionList()
        ->Add(TestAction("news"));
    AddEvent("Weekend jingle", {0, "1-12", "1-31", "6-7", "9", "30", "0"});
    TEditEventListForm form(nullptr, 0, fList, fInstance);
    form.show();
    RunGuiUntilIdle();
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // problems found.
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "event_scheduler");

    TEditEventForm editor(nullptr, fInstance);
    editor.LoadEvent(fList->GetItem(1));
    editor.show();
    RunGuiUntilIdle();
    EXPECT_EQ(editor.windowTitle().toStdString(), "Event Editor");
    EXPECT_EQ(test::LayoutProblems(editor), std::vector<std::string>{});
    test::SaveScreenshot(editor, "event_editor");
}

// The scheduler as the on-air program opens it: the Events command with one
// playlist, the drop-down with two, the next-event box and the playlist's
// EVENTS command.
class OnAirEventSchedulerTest : public OnAirFixture {
protected:
    // The playlist count is read from the configuration text, so it must be in place before the
    // main form is built. A failed assertion here leaves only this function, not the calling test.
    void MakeForm(int iPlaylists) {
        MakeInstance("[General]\nPlaylistCount=" + std::to_string(iPlaylists) + "\n");
        fForm = std::make_unique<TAutoMainForm>(fInstance);
        fForm->show();
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // The form goes before the base fixture does, and the event loop is drained afterwards so that
    // deletions it left queued still happen.
    ~OnAirEventSchedulerTest() override {
        if (fForm) fForm->hide();
        fForm.reset();
        RunGuiUntilIdle();
    }
    // Expects the scheduler of the playlist over its event list, and closes it.
    void ExpectScheduler(int iPlaylist, int& ioOpened) {
        const TRef<IEventList> list = fForm->Engine()->GetPlaybackControl(iPlaylist)->GetEventList();
        ASSERT_TRUE(list);
        // The list and the playlist number are copied, but the counter is held by reference, so it
        // must still exist when the dialog opens.
        WhenModal<TEditEventListForm>([=, &ioOpened](TEditEventListForm& iForm) {
            EXPECT_EQ(iForm.Playlist(), iPlaylist);
            // Both sides are compared as IBaseList pointers, because one object can have different
            // addresses under different interfaces.
            EXPECT_EQ(iForm.View()->GetList().Get(), static_cast<IBaseList*>(list.Get()));
            // The count tells an opened dialog from a command that did nothing, which would
            // otherwise leave the checks in this closure unrun and unnoticed.
            ++ioOpened;
            iForm.reject();
        });
    }

    std::unique_ptr<TAutoMainForm> fForm;
};

TEST_F(OnAirEventSchedulerTest, TheEventsCommandTheNextEventBoxAndEVENTSOpenTheScheduler) {
    MakeForm(1);
    ASSERT_TRUE(fForm->Command("acEvents")->isVisible());
    ASSERT_TRUE(fForm->Command("tbEvents")->isVisible());
    // With a single playlist there is nothing to choose, so the button has no menu and its trigger
    // opens the dialog directly.
    EXPECT_EQ(fForm->Command("tbEvents")->menu(), nullptr);
    int opened = 0;
    ExpectScheduler(0, opened);
    fForm->Command("tbEvents")->trigger();
    EXPECT_EQ(opened, 1);

    auto* playlist = static_cast<TPlaybackForm*>(fForm->PlaylistForms()[0]);
    ExpectScheduler(0, opened);
    playlist->EventBox().click();
    EXPECT_EQ(opened, 2);

    // EVENTS needs a focused item.
    const TRef<IPlaybackControl> control = fForm->Engine()->GetPlaybackControl(0);
    // Commands count playlists from 1 while the engine counts from 0, so "PLAYLIST 1" is playlist
    // 0. The command reports false here, and no closure is queued because no dialog may open.
    EXPECT_FALSE(playlist->View().ExecuteCommand("PLAYLIST 1 EVENTS"));
    control->Add(fInstance->GetFactory()->CreateFilePlaylistItem("/music/a.mp3", {}));
    ASSERT_TRUE(RunGuiUntilIdle());
    TListTreeModel& model = playlist->View().Model();
    // The item must be the current one, not merely present in the list, for the command to be
    // accepted.
    playlist->View().selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    ExpectScheduler(0, opened);
    EXPECT_TRUE(playlist->View().ExecuteCommand("PLAYLIST 1 EVENTS"));
    EXPECT_EQ(opened, 3);
}

TEST_F(OnAirEventSchedulerTest, WithTwoPlaylistsTheEventsButtonOffersEach) {
    MakeForm(2);
    QMenu* menu = fForm->Command("tbEvents")->menu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    // The entry at index 1 is labelled "Playlist 2", so the dialog it opens must report playlist
    // 1.
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "Playlist 2");
    int opened = 0;
    // The command itself opens nothing with several playlists.
    fForm->Command("acEvents")->trigger();
    // Queued only after the bare command has been triggered, so the count of 1 can come only from
    // the menu entry.
    ExpectScheduler(1, opened);
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace korvandi
