#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/mutex.h"
#include "cue_editor_fixture.h"
#include "editors/cue_data_item_forms.h"
#include "editors/cue_data_page.h"
#include "gui/gui_startup.h"
#include "gui/window_helpers.h"
#include <QPushButton>
#include "support/scripted_prompts.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A lock that counts the write brackets open on it.
class TCountingMutex final : public TInterfacedObject, public IMutex {
public:
    void BeginRead() override { fInner->BeginRead(); }
    void EndRead() override { fInner->EndRead(); }
    bool BeginWrite() override {
        // The count goes up after the inner lock is taken and down before it is released, so it
        // changes only inside the bracket. The inner result is passed on and does not affect the
        // count.
        const bool result = fInner->BeginWrite();
        ++Writes;
        return result;
    }
    void EndWrite() override {
        --Writes;
        fInner->EndWrite();
    }
    // Atomic because the prompts read it without taking the lock.
    std::atomic<int> Writes{0};

private:
    TRef<IMutex> fInner = TMutex::Create();
};

// Answers the question and notes whether the list was held meanwhile.
class TWatchingPrompts final : public IModalPrompts {
public:
    // Installs itself as the program's prompt handler for its lifetime. The destructor sets null
    // and does not bring back an earlier handler, so a handler that has to stay installed must not
    // be made before it.
    explicit TWatchingPrompts(TCountingMutex& iLock) : fLock(iLock) { SetModalPrompts(this); }
    ~TWatchingPrompts() override { SetModalPrompts(nullptr); }
    int ShowMessage(const TMessagePrompt& iPrompt) override {
        // Folds text, caption, button count and the default and cancel indexes into one string, so
        // a single comparison covers the whole question.
        Questions.push_back(iPrompt.Text + " [" + iPrompt.Caption + "] " + std::to_string(iPrompt.Buttons.size()) +
                            " default " + std::to_string(iPrompt.DefaultIndex) + " cancel " +
                            std::to_string(iPrompt.CancelIndex));
        // Overwritten by each question, so it tells about the last one only.
        HeldAtQuestion = fLock.Writes > 0;
        return Answer;
    }
    std::optional<TFileDialogAnswer> ChooseFiles(const TFileDialogRequest&) override { return std::nullopt; }
    // Returns without calling the function it was given, so work started through it would not run.
    bool RunWithProgress(const std::string&, const std::function<void(IProgressIndicator&)>&) override {
        return false;
    }
    int Answer = 0;
    bool HeldAtQuestion = false;
    std::vector<std::string> Questions;

private:
    TCountingMutex& fLock;
};

class CueDataPageTest : public CueEditorFixture {
protected:
    CueDataPageTest() {
        SetApplicationTitle("Korvandi");
        // The list gets the fixture's own lock, which is what lets Writes see the brackets the
        // page opens on it.
        fCueData = CreateObjectWithLock<TCueData>(Instance(), TRef<IMutex>(fLock));
        fPage.reset(new TEditCueDataForm(nullptr, Instance(), true));
        fPage->SetCueData(fCueData);
        fPage->resize(500, 300);
    }
    ~CueDataPageTest() override {
        // The page has to go before the base destructor resets the instance's services; the idle
        // run then handles what its removal queued.
        fPage.reset();
        RunGuiUntilIdle();
    }
    // The track is only created here; the caller adds it to the list.
    TRef<ITrackCueDataItem> Track(TTimeValue iPosition, const std::string& iTitle) {
        TRef<ITrackCueDataItem> track = Supports<ITrackCueDataItem>(
            TBaseCueDataItem::CreateAt(TTrackCueDataItem::ClassInfo, Instance(), iPosition));
        track->SetTitle(iTitle);
        return track;
    }
    // "time title" of each row, in the view's order.
    std::vector<std::string> Rows() {
        RunGuiUntilIdle();
        std::vector<std::string> rows;
        TCueDataTreeView& view = *fPage->CueDataView();
        for (const auto& node : view.Model().Root()->Children)
            rows.push_back(view.GetNodeText(node.get(), cdcTime).toStdString() + " " +
                           view.GetNodeText(node.get(), cdcParameter).toStdString());
        return rows;
    }
    std::string Sheet() {
        // Index times in a cue sheet are minutes:seconds:frames, so 01:30:00 is 90 s and shows as
        // 00:01:30.000. The stream is a temporary that closes at the end of its statement, so the
        // file is complete before its name is returned.
        const std::string name = fFolder.Path() + "album.cue";
        std::ofstream(name) << "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"album.wav\" WAVE\n"
                               "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 01:30:00\n";
        return name;
    }
    // Runs iAct; the dialog it opens is handed to iFill, then closed with OK.
    void WithDialog(const std::function<void()>& iAct, const std::function<void(TBaseCueDataItemConfigForm&)>& iFill) {
        bool seen = false;
        // Queued before iAct because iAct does not return until the dialog closes; the timer fires
        // inside the dialog's own event loop. A failed ASSERT here leaves only the lambda, and
        // seen then stays false for the check after iAct.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TBaseCueDataItemConfigForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            iFill(*dialog);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        iAct();
        EXPECT_TRUE(seen);
    }

    TRef<TCountingMutex> fLock = MakeRef<TCountingMutex>();
    TRef<TCueData> fCueData;
    TFormPtr<TEditCueDataForm> fPage;
};

TEST_F(CueDataPageTest, CueSheetImportAsksBeforeItHoldsTheList) {
    struct TCase {
        const char* Name;
        bool OldTrack;
        // Index of the button pressed: 0 Yes, 1 No, 2 Cancel; -1 marks a case in which no question
        // may appear.
        int Answer;
        std::vector<std::string> Rows;
    };
    // Old sits at 60 s, between the sheet's tracks at 0 s and 90 s, so the No case shows that the
    // rows are sorted and not just appended.
    const TCase cases[] = {
        {"no track markers: no question", false, -1, {"00:00:00.000 One", "00:01:30.000 Two"}},
        {"Yes replaces them", true, 0, {"00:00:00.000 One", "00:01:30.000 Two"}},
        {"No keeps them, sorted by time", true, 1, {"00:00:00.000 One", "00:01:00.000 Old", "00:01:30.000 Two"}},
        {"Cancel changes nothing", true, 2, {"00:01:00.000 Old"}},
    };
    const std::string sheet = Sheet();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows of the previous case are still in the list.
        fCueData->Clear();
        if (c.OldTrack) fCueData->Add(Track(60, "Old"));
        TWatchingPrompts prompts(*fLock);
        prompts.Answer = c.Answer;
        fPage->ImportCueSheet(sheet);
        EXPECT_EQ(Rows(), c.Rows);
        if (c.Answer < 0) {
            EXPECT_TRUE(prompts.Questions.empty());
        } else {
            EXPECT_EQ(prompts.Questions,
                      std::vector<std::string>{"Replace existing track markers? [Korvandi] 3 default 0 cancel 2"});
            EXPECT_FALSE(prompts.HeldAtQuestion);
        }
        // Each write bracket must be closed again, also after Cancel.
        EXPECT_EQ(fLock->Writes, 0);
    }

    // A sheet that cannot be read changes nothing and asks nothing.
    TWatchingPrompts prompts(*fLock);
    EXPECT_THROW(fPage->ImportCueSheet(fFolder.Path() + "missing.cue"), Exception);
    EXPECT_TRUE(prompts.Questions.empty());
    // Old is what the Cancel case, the last in the table, left in the list.
    EXPECT_EQ(Rows(), std::vector<std::string>{"00:01:00.000 Old"});

    // The toolbar's Import asks for the file first; no file, no import.
    TScriptedPrompts scripted;
    // An empty answer stands for a file dialog closed without a choice.
    scripted.OpenAnswers.push_back({});
    fPage->ImportAction()->trigger();
    ASSERT_EQ(scripted.FileRequests.size(), 1u);
    EXPECT_EQ(scripted.FileRequests[0].Filter, "Cue Sheet (*.cue)|*.cue|All files|*.*");
    EXPECT_EQ(Rows(), std::vector<std::string>{"00:01:00.000 Old"});
}

TEST_F(CueDataPageTest, AddEditAndRemoveGoThroughTheTrackDialog) {
    EXPECT_EQ(fPage->ConfigureAction()->text().toStdString(), "Edit");
    ASSERT_TRUE(fPage->AddAction()->isEnabled());
    WithDialog([&] { fPage->AddAction()->trigger(); },
               [](TBaseCueDataItemConfigForm& iDialog) {
                   auto* track = qobject_cast<TTrackCueDataItemConfigForm*>(&iDialog);
                   ASSERT_NE(track, nullptr);
                   EXPECT_EQ(iDialog.windowTitle().toStdString(), "Edit Cue Data");
                   iDialog.MinutesEdit()->setValue(2);
                   iDialog.MillisecondsEdit()->setValue(5);
                   EXPECT_EQ(iDialog.MillisecondsEdit()->text().toStdString(), "005");
                   track->TitleEdit()->setText("Intro");
                   track->ArtistsEdit()->setPlainText("Ann\nBo");
               });
    ASSERT_EQ(fCueData->GetCount(), 1);
    TRef<ITrackCueDataItem> added = Supports<ITrackCueDataItem>(fCueData->GetItem(0));
    // 2 * 60 s + 5 ms = 120.005, compared exactly. The two lines of the artists field come back
    // joined with a slash.
    EXPECT_EQ(added->GetPosition(), 120.005);
    EXPECT_EQ(added->GetArtistsString(), "Ann/Bo");
    EXPECT_EQ(Rows(), std::vector<std::string>{"00:02:00.005 Ann/Bo - Intro"});

    // Edit and Remove work on the current row, so it has to be selected first.
    fPage->CueDataView()->setCurrentIndex(fPage->CueDataView()->Model().index(0, 0));
    WithDialog([&] { fPage->ConfigureAction()->trigger(); },
               [](TBaseCueDataItemConfigForm& iDialog) {
                   EXPECT_EQ(iDialog.MinutesEdit()->value(), 2);
                   EXPECT_EQ(iDialog.MillisecondsEdit()->value(), 5);
                   // Only the seconds change; minutes and milliseconds must survive, giving
                   // 120.005 + 30 = 150.005.
                   iDialog.SecondsEdit()->setValue(30);
               });
    EXPECT_EQ(added->GetPosition(), 150.005);

    TScriptedPrompts prompts;
    // Queued before the trigger, so that a question about the removal finds its answer, button 0.
    prompts.MessageAnswers.push_back(0);
    fPage->RemoveAction()->trigger();
    EXPECT_EQ(fCueData->GetCount(), 0);
}

TEST_F(CueDataPageTest, TimesShowAndComeBackUnchangedPastADayAndBetweenMilliseconds) {
    struct TCase {
        TTimeValue Position;
        std::array<int, 4> Parts;
        const char* Shown;
    };
    // 90000.25 s is 25 h and 250 ms, so hours must not wrap at 24. 192 + 46/75 s is 192.61333...,
    // which the dialog can only show as 613 ms.
    const TCase cases[] = {
        {3725.5, {1, 2, 5, 500}, "01:02:05.500"},
        {90000.25, {25, 0, 0, 250}, "25:00:00.250"},
        {192.0 + 46.0 / 75.0, {0, 3, 12, 613}, "00:03:12.613"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        fCueData->Clear();
        TRef<ITrackCueDataItem> track = Track(c.Position, "T");
        fCueData->Add(track);
        EXPECT_EQ(Rows(), std::vector<std::string>{std::string(c.Shown) + " T"});
        TFormPtr<TBaseConfigForm> dialog(
            TTrackCueDataItemConfigForm::Class.CreateConfigForm(nullptr, Instance(), track, nullptr));
        auto& form = static_cast<TBaseCueDataItemConfigForm&>(*dialog);
        EXPECT_EQ((std::array<int, 4>{form.HoursEdit()->value(), form.MinutesEdit()->value(),
                                      form.SecondsEdit()->value(), form.MillisecondsEdit()->value()}),
                  c.Parts);
        // Applying an untouched dialog must keep the exact position: writing the displayed 192.613
        // back would lose the rest of the fraction.
        form.ApplySettings();
        EXPECT_EQ(track->GetPosition(), c.Position);
    }
    // The cue point dialog of a track is the track dialog; other points get the base one.
    EXPECT_EQ(FindConfigForm(Instance(), Track(1, "x"))->GetClassID(), "TTrackCueDataItemConfigForm");
    TRef<IInterface> marker = TMarkerCueDataItem::Create(Instance(), 1, ptRamp1);
    EXPECT_EQ(FindConfigForm(Instance(), marker)->GetClassID(), "TBaseCueDataItemConfigForm");
    // The sign goes before the whole time. The short form leaves out zero hours, so 0.52 gives
    // 0:00.520, while 4000 s = 1 h 6 min 40 s still shows its hour.
    EXPECT_EQ(FormatCueTime(-1.5), "-00:00:01.500");
    EXPECT_EQ(FormatCueTime(0.52, true), "0:00.520");
    EXPECT_EQ(FormatCueTime(4000.0, true), "1:06:40.000");
}

} // namespace
