/*
 * Drives the mixdown window through its own widgets and compares what it shows with the TMixdown
 * behind it. Open builds a playlist, a TMixdown over it with its settings loaded, and the window
 * over that, so configuration has to be written and items prepared before that call. Answers for
 * message boxes and file dialogs are queued in fPrompts ahead of the step that raises them, and
 * the requests recorded there are checked afterwards. A mixdown goes on while the test body runs,
 * and its completion is seen once RunGuiUntilIdle has let the event loop work.
 */
#include "editors/mixdown_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>

#include "audio/sound/decoder.h"
#include "audio/sound/wave_writer.h"
#include "audio/tools/mixdown.h"
#include "config_gui/file_encoder_settings_form.h"
#include "core/base/strings_adapter.h"
#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "gui/gui_options.h"
#include "playlist/items/file_playlist_item.h"
#include "cue_editor_fixture.h"
#include "support/constant_wave_item.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr TAudioFormat kFormat{kMixdownSampleRate, 2};

// The window over a playlist of float WAVE files, with the encoder settings'
// dialog in the factory; message boxes and file dialogs are scripted.
class MixdownFormTest : public CueEditorFixture {
protected:
    // The regions are added before a window exists, and their order matters: settings name them by
    // index, so Main is 0, North is 1 and South is 2.
    MixdownFormTest() {
        fInstance->fRegions = TStringsAdapter::CreateEmpty();
        for (const char* name : {"Main", "North", "South"})
            fInstance->fRegions->Add(name);
        fInstance->GetFactory()->RegisterClass(kConfigFormCategory,
                                               TBassFileEncoderSettingsConfigForm::Class.GetFactoryClass(), 0);
    }
    // The window goes first because it was built on a reference to *fMixdown. The event loop then
    // runs once more while the fixture's instance still exists, so that events left by either
    // object are handled before the base class is torn down.
    ~MixdownFormTest() override {
        fForm.reset();
        fMixdown.reset();
        RunGuiUntilIdle();
    }

    // A float WAVE file of iSeconds, every sample iValue; items naming the
    // same iFile share it.
    TRef<IPlaylistItem> File(const std::string& iTitle, TTimeValue iSeconds, float iValue,
                             const std::string& iFile = {}) {
        // An empty iFile makes the title the file name, so "A" gives A.wav in the test's folder.
        // With a shared name such as "minute", differently titled items all point at minute.wav.
        return test::ConstantWaveItem(Instance(), fFolder.Path() + (iFile.empty() ? iTitle : iFile) + ".wav",
                                      iTitle, iSeconds, iValue, kFormat);
    }
    // The window as ShowMixdown makes it: settings loaded first.
    TBassMixdownForm& Open(const std::vector<TRef<IPlaylistItem>>& iItems) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const auto& item : iItems)
            list->Add(TRef<IInterface>(item));
        fMixdown = std::make_unique<TMixdown>(Instance(), list);
        // Settings are read here, so values a test writes to the configuration later do not reach
        // this mixdown through this call.
        fMixdown->LoadSettings();
        fForm = std::make_unique<TBassMixdownForm>(nullptr, *fMixdown);
        fForm->show();
        RunGuiUntilIdle();
        return *fForm;
    }
    static std::vector<Qt::CheckState> Checks(const QListWidget& iList) {
        std::vector<Qt::CheckState> checks;
        for (int i = 0; i < iList.count(); ++i)
            checks.push_back(iList.item(i)->checkState());
        return checks;
    }

    TScriptedPrompts fPrompts;
    // Declared before fForm so that the window, which refers to the mixdown, is also the first to
    // go under C++'s reverse order of member destruction.
    std::unique_ptr<TMixdown> fMixdown;
    std::unique_ptr<TBassMixdownForm> fForm;
};

TEST_F(MixdownFormTest, ShowsTheSettingsAndStoresEachClick) {
    // The stored value lists region indices: "0,2" ticks Main and South and leaves North clear,
    // which is the Checked, Unchecked, Checked expected below.
    fInstance->fConfig->WriteString(kMixdownCategory, kMixdownSection, kMixdownRegionsKey, "0,2");
    fInstance->fConfig->WriteOnOff(kMixdownCategory, kMixdownSection, kMixdownCueSheetKey, true);
    TBassMixdownForm& form = Open({File("A", 0.1, 0)});
    EXPECT_EQ(form.windowTitle(), "Mixdown");
    EXPECT_EQ(Checks(*form.RegionList()), (std::vector{Qt::Checked, Qt::Unchecked, Qt::Checked}));
    EXPECT_TRUE(form.CueSheetBox()->isChecked());
    EXPECT_EQ(form.FormatLabel()->text().toStdString(), fMixdown->EncoderSettings()->GetSummary());
    EXPECT_EQ(form.PositionLabel()->text(), "0:00:00");
    EXPECT_EQ(form.Progress()->maximum(), kMixdownProgressMax);
    EXPECT_TRUE(form.ChangeButton()->isEnabled());
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "mixdown_output_file");
    form.Pages()->setCurrentIndex(2);
    SaveScreenshot(form, "mixdown_cue_sheet");

    // Starting from regions 0 and 2, ticking 1 and clearing 0 leaves {1, 2}. The settings are read
    // back from fMixdown with no confirming step between, so each change has to be stored as it
    // happens.
    form.RegionList()->item(1)->setCheckState(Qt::Checked);
    form.RegionList()->item(0)->setCheckState(Qt::Unchecked);
    form.CueSheetBox()->setChecked(false);
    QListWidgetItem& unknown = *form.ItemTypeList()->item(0);
    // The state is flipped rather than set to a fixed value, so the list is sure to change
    // whatever its default is. That is what makes the later comparison with the default item types
    // meaningful.
    unknown.setCheckState(unknown.checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    const TMixdownSettings settings = fMixdown->GetSettings();
    EXPECT_EQ(settings.Regions, (TRegions{1, 2}));
    EXPECT_FALSE(settings.CueSheet);
    EXPECT_EQ(settings.CueSheetItemTypes, CheckListToItemTypes(*form.ItemTypeList()));
    EXPECT_NE(settings.CueSheetItemTypes, DefaultCueSheetItemTypes());
}

TEST_F(MixdownFormTest, OutputFileNameFollowsTheDialogsAndTheFormat) {
    TBassMixdownForm& form = Open({File("A", 0.1, 0)});
    // The answer is queued before the click because the file dialog is requested while the click
    // is being handled.
    fPrompts.SaveAnswers.push_back(fFolder.Path() + "show.mp3");
    QTest::mouseClick(form.SelectButton(), Qt::LeftButton);
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_EQ(fPrompts.FileRequests[0].Title, kSelectOutputFileTitle);
    EXPECT_EQ(fPrompts.FileRequests[0].Filter, "MP3 files (*.mp3)|*.mp3");
    EXPECT_TRUE(fPrompts.FileRequests[0].Save);
    EXPECT_EQ(form.FileNameEdit()->text().toStdString(), fFolder.Path() + "show.mp3");
    EXPECT_EQ(fMixdown->GetFileName(), fFolder.Path() + "show.mp3");

    // Ogg Vorbis chosen and confirmed: the field takes the format's extension.
    bool answered = false;
    // The modal dialog runs its own event loop inside the click on the Change button, so that
    // click does not return until the dialog closes. The zero timer is set beforehand and fires
    // within that loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TBassFileEncoderSettingsConfigForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->OggVorbisButton()->setChecked(true);
        // A failed ASSERT inside the callback leaves just the callback, not the test. This flag
        // lets the test body confirm that the dialog was found and operated.
        answered = true;
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(form.ChangeButton(), Qt::LeftButton);
    EXPECT_TRUE(answered);
    // The folder and base name stay and the extension alone is replaced: show.mp3 becomes
    // show.ogg, in the field and in the mixdown alike.
    EXPECT_EQ(form.FileNameEdit()->text().toStdString(), fFolder.Path() + "show.ogg");
    EXPECT_EQ(fMixdown->GetFileName(), fFolder.Path() + "show.ogg");
    EXPECT_EQ(fMixdown->EncoderSettings()->GetAudioFormat(), effOggVorbis);
    EXPECT_EQ(form.FormatLabel()->text().toStdString(), fMixdown->EncoderSettings()->GetSummary());

    // Cancelled, nothing changes.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TBaseConfigForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    QTest::mouseClick(form.ChangeButton(), Qt::LeftButton);
    EXPECT_EQ(form.FileNameEdit()->text().toStdString(), fFolder.Path() + "show.ogg");
}

TEST_F(MixdownFormTest, CompletesIntoAFileThatDecodes) {
    TBassMixdownForm& form = Open({File("A", 0.6, 0.25f), File("B", 0.5, 0.5f)});
    form.CueSheetBox()->setChecked(true);
    // Without a file nothing starts.
    fPrompts.MessageAnswers.push_back(0);
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, kSelectOutputFileFirst);
    EXPECT_FALSE(form.Running());

    const std::string output = fFolder.Path() + "show.mp3";
    form.FileNameEdit()->setText(QString::fromStdString(output));
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    // The running state can be checked here because the completion is not handled until the event
    // loop runs below. The answer to the completion message is therefore still in time when queued
    // after these checks.
    EXPECT_TRUE(form.Running());
    EXPECT_EQ(form.StartButton()->text(), "Stop");
    EXPECT_FALSE(form.CloseButton()->isEnabled());
    fPrompts.MessageAnswers.push_back(0);
    RunGuiUntilIdle();

    ASSERT_EQ(fPrompts.Messages.size(), 2u);
    EXPECT_EQ(fPrompts.Messages[1].Text, kMixdownCompleted);
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(form.StartButton()->text(), "Start");
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    EXPECT_EQ(form.TitleLabel()->text(), "B");
    // The two items last 0.6 + 0.5 = 1.1 seconds, and the label shows whole seconds, hence
    // 0:00:01. The title is that of the last item mixed.
    EXPECT_EQ(form.PositionLabel()->text(), "0:00:01");
    // One step short of the maximum is accepted, which leaves room for rounding in the final
    // position.
    EXPECT_GE(form.Progress()->value(), kMixdownProgressMax - 1);
    SaveScreenshot(form, "mixdown_completed");

    // The MP3 holds the whole playlist (the encoder's padding aside).
    ASSERT_TRUE(std::filesystem::exists(output));
    auto decoder = TDecoder::OpenFile(output);
    EXPECT_EQ(decoder->Format().Channels, 2);
    // Length divided by the sample rate gives seconds. The tolerance accepts 1.0 to 1.2 around the
    // expected 1.1.
    EXPECT_NEAR(static_cast<double>(decoder->Length()) / decoder->Format().SampleRate, 1.1, 0.1);
    // The cue sheet's name is the whole output name with .cue appended, so show.mp3 gives
    // show.mp3.cue.
    EXPECT_TRUE(std::filesystem::exists(output + ".cue"));
}

TEST_F(MixdownFormTest, APlaylistOfNoLengthLeavesTheBarAtZero) {
    // The item plays its file, but the playlist claims no time at all.
    TRef<IPlaylistItem> item = File("A", 0.3, 0.25f);
    // Only the item's stated duration is cleared; its 0.3 second file is untouched, so there is
    // still sound to mix while the total used for progress is zero.
    item->SetDuration(0);
    TBassMixdownForm& form = Open({item});
    ASSERT_EQ(fMixdown->GetDuration(), 0);
    fMixdown->EncoderSettings()->SetAudioFormat(effWAV16);
    form.FileNameEdit()->setText(QString::fromStdString(fFolder.Path() + "zero.wav"));
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    // The tick is called directly so that progress is worked out at least once during the run,
    // without depending on when the window's timer fires. With a total of zero there is no ratio
    // to compute, and the bar has to stay at 0.
    form.TimerTick();
    EXPECT_EQ(form.Progress()->value(), 0);
    fPrompts.MessageAnswers.push_back(0);
    RunGuiUntilIdle();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, kMixdownCompleted);
    EXPECT_EQ(form.Progress()->value(), 0);
}

TEST_F(MixdownFormTest, AMixdownThatCannotStartSaysWhy) {
    TBassMixdownForm& form = Open({});
    // A file name is given so that the empty playlist is what stops the start, not the missing
    // file name that an earlier check would report.
    form.FileNameEdit()->setText(QString::fromStdString(fFolder.Path() + "empty.mp3"));
    fPrompts.MessageAnswers.push_back(0);
    // The error appears within the click itself, so its answer is already queued and the message
    // is checked without running the event loop.
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Type, TPromptType::Error);
    EXPECT_EQ(fPrompts.Messages[0].Text, "Playlist must not be empty.");
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(form.StartButton()->text(), "Start");
    EXPECT_TRUE(form.CloseButton()->isEnabled());
}

TEST_F(MixdownFormTest, StopCancelsAndClosingWaitsForTheMixdown) {
    // Thirty items of 60 seconds make 30 minutes of sound, enough work for the mixdown to be still
    // running when the checks after Start are made. They share one file, so a single minute of
    // audio serves them all.
    std::vector<TRef<IPlaylistItem>> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(File("Part" + std::to_string(i), 60, 0.1f, "minute"));
    TBassMixdownForm& form = Open(items);
    fMixdown->EncoderSettings()->SetAudioFormat(effWAV16);
    const std::string output = fFolder.Path() + "cut.wav";
    form.FileNameEdit()->setText(QString::fromStdString(output));

    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(form.Running());
    // Close, Escape and the close box are refused while it runs.
    form.reject();
    form.close();
    EXPECT_TRUE(form.isVisible());
    // The same button now acts as Stop. The click waits for the cancellation and shows its message
    // before returning, so the answer must be ready and IsRunning is already false on the next
    // lines.
    fPrompts.MessageAnswers.push_back(0);
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, kMixdownCanceled);
    EXPECT_FALSE(fMixdown->IsRunning());
    EXPECT_EQ(form.Progress()->value(), 0);
    EXPECT_EQ(form.StartButton()->text(), "Start");
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    // A cancelled mixdown leaves its partial output in place, and that file must still open as a
    // valid stereo WAVE file.
    EXPECT_EQ(TDecoder::OpenFile(output)->Format().Channels, 2);
    RunGuiUntilIdle();
    // The count stays at one after the loop has run: a cancelled mixdown must not report
    // completion as well.
    EXPECT_EQ(fPrompts.Messages.size(), 1u);

    // The window going while a mixdown runs stops it and waits for its thread.
    QTest::mouseClick(form.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(fMixdown->IsRunning());
    // No answer is queued for this step, because destroying the window has to end the mixdown
    // without any message. The thread must have finished by the time reset returns, since the
    // window it reports to is gone.
    fForm.reset();
    EXPECT_FALSE(fMixdown->IsRunning());
    RunGuiUntilIdle();
    EXPECT_EQ(fPrompts.Messages.size(), 1u);
}

} // namespace
