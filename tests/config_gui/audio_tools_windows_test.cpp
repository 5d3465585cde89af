#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/file_encoder_settings.h"
#include "audio/tools/vst_plugin.h"
#include "config_fixture.h"
#include "config_gui/auto_cue_config_page.h"
#include "config_gui/dsp_plugin_forms.h"
#include "config_gui/file_encoder_settings_form.h"
#include "core/object/factory.h"
#include "gui/window_helpers.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Steve Harris' amplifier (swh-lv2): no editor of its own.
constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";

class AudioToolsWindowsTest : public ConfigFormFixture {
protected:
    AudioToolsWindowsTest() { fInstance = MakeInstance(); }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    template <class TForm> TFormPtr<TForm> Dialog(const TRef<IInterface>& iObject) {
        const TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), iObject);
        EXPECT_TRUE(adapter);
        if (!adapter) return nullptr;
        TBaseConfigForm* form = adapter->CreateEmbedded(nullptr, Instance(), iObject, nullptr);
        form->SetEmbedded(false);
        return TFormPtr<TForm>(dynamic_cast<TForm*>(form));
    }
    // The module page of the menu node iPath names (its folders from the top),
    // selected.
    TBaseConfigPageForm* SelectPage(const QStringList& iPath) {
        QTreeWidgetItem* node = nullptr;
        for (const QString& name : iPath) {
            QTreeWidgetItem* next = nullptr;
            const int count = node ? node->childCount() : fForm->Menu()->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child = node ? node->child(i) : fForm->Menu()->topLevelItem(i);
                if (child->text(0) == name) next = child;
            }
            if (!next) return nullptr;
            node = next;
        }
        fForm->Menu()->setCurrentItem(node);
        return fForm->PageStack()->currentWidget()->findChild<TBaseConfigPageForm*>();
    }
};

// ---- Output file format dialog -------------------------------------------------

TEST_F(AudioToolsWindowsTest, FileFormatDialogShowsAndSavesEachFormat) {
    struct TCase {
        const char* name;
        TEncoderFileFormat format;
        int bitrate;
        TEncoderStereoMode mode;
        const char* options;
        // What the dialog shows: the checked button, the panel's mode text,
        // bit rate text and options.
        const char* button;
        const char* shownMode;
        const char* shownBitrate;
        // What OK gives back.
        TEncoderFileFormat savedFormat;
        int savedBitrate;
        TEncoderStereoMode savedMode;
        const char* savedOptions;
    };
    const std::vector<TCase> cases = {
        {"mp3 mono", effMP3, 192, esmMono, "-q 2", "rbMP3", "mono", "192", effMP3, 192, esmMono, "-q 2"},
        {"mp3 dual mono", effMP3, 320, esmDualMono, "", "rbMP3", "dual mono", "320", effMP3, 320, esmDualMono, ""},
        // A bit rate the list lacks shows its first entry, which OK saves.
        {"mp3 odd rate", effMP3, 100, esmStereo, "", "rbMP3", "joint stereo", "32", effMP3, 32, esmStereo, ""},
        {"ogg lr", effOggVorbis, 96, esmLRStereo, "-q 4", "rbOggVorbis", "stereo", "96", effOggVorbis, 96,
         esmStereo, "-q 4"},
        {"ogg mono", effOggVorbis, 64, esmMono, "", "rbOggVorbis", "mono", "64", effOggVorbis, 64, esmMono, ""},
        // WAV drops the options and takes stereo at 128 kbit/s.
        {"wav32", effWAV32, 64, esmMono, "-x", "rbWAV", "", "", effWAV32, 128, esmStereo, ""},
        {"wav16", effWAV16, 320, esmDualMono, "", "rbWAV", "", "", effWAV16, 128, esmStereo, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRef<TBassFileEncoderSettings> settings = CreateObject<TBassFileEncoderSettings>(Instance());
        settings->SetAudioFormat(c.format);
        settings->SetBitrate(c.bitrate);
        settings->SetMode(c.mode);
        settings->SetEncoderOptions(c.options);
        auto dialog = Dialog<TBassFileEncoderSettingsConfigForm>(TRef<IInterface>(settings));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Configure Output File Format");
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(c.button)->isChecked());
        const bool mp3 = c.format == effMP3, ogg = c.format == effOggVorbis;
        EXPECT_EQ(dialog->MP3Mode()->isEnabled(), mp3);
        EXPECT_EQ(dialog->OggVorbisBitrate()->isEnabled(), ogg);
        if (mp3 || ogg) {
            EXPECT_EQ((mp3 ? dialog->MP3Mode() : dialog->OggVorbisMode())->currentText(), c.shownMode);
            EXPECT_EQ((mp3 ? dialog->MP3Bitrate() : dialog->OggVorbisBitrate())->currentText(), c.shownBitrate);
            EXPECT_EQ((mp3 ? dialog->MP3Options() : dialog->OggVorbisOptions())->text(), c.options);
        } else {
            EXPECT_EQ(dialog->WAVSampleFormat()->currentText(), c.format == effWAV32 ? "32 bit" : "16 bit");
        }
        dialog->ApplySettings();
        EXPECT_EQ(settings->GetAudioFormat(), c.savedFormat);
        EXPECT_EQ(settings->GetBitrate(), c.savedBitrate);
        EXPECT_EQ(settings->GetMode(), c.savedMode);
        EXPECT_EQ(settings->GetEncoderOptions(), c.savedOptions);
    }
}

// A change in another format's panel checks that format; the lists start
// from their defaults.
TEST_F(AudioToolsWindowsTest, FileFormatDialogPanelsCheckTheirFormat) {
    const TRef<TBassFileEncoderSettings> settings = CreateObject<TBassFileEncoderSettings>(Instance());
    settings->SetAudioFormat(effWAV16);
    auto dialog = Dialog<TBassFileEncoderSettingsConfigForm>(TRef<IInterface>(settings));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->MP3Mode()->currentText(), "joint stereo");
    EXPECT_EQ(dialog->MP3Bitrate()->currentText(), "128");
    EXPECT_EQ(dialog->OggVorbisMode()->currentText(), "mono");
    EXPECT_FALSE(dialog->OggVorbisOptions()->isEnabled());
    dialog->OggVorbisOptions()->setEnabled(true);
    dialog->OggVorbisOptions()->setFocus();
    QTest::keyClicks(dialog->OggVorbisOptions(), "-q 6");
    EXPECT_TRUE(dialog->OggVorbisButton()->isChecked());
    EXPECT_TRUE(dialog->OggVorbisBitrate()->isEnabled());
    EXPECT_FALSE(dialog->MP3Bitrate()->isEnabled());
    dialog->ApplySettings();
    EXPECT_EQ(settings->GetAudioFormat(), effOggVorbis);
    EXPECT_EQ(settings->GetMode(), esmMono);
    EXPECT_EQ(settings->GetEncoderOptions(), "-q 6");
    EXPECT_EQ(settings->GetSummary(), "Ogg Vorbis, 128 kbps, mono");
}

// ---- Auto Cue page ----------------------------------------------------------------

TEST_F(AudioToolsWindowsTest, AutoCuePageShowsTheDefaultsAndSavesItsKeys) {
    OpenForm();
    auto* page = dynamic_cast<TAutoCueConfigPageForm*>(SelectPage({"Miscellaneous", "Modules", "Auto Cue"}));
    ASSERT_NE(page, nullptr);
    const int expected[] = {-200, -30, -200};
    for (size_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(page->EnabledBox(row)->isChecked());
        EXPECT_EQ(page->ThresholdEdit(row)->value(), expected[row]);
    }
    EXPECT_FALSE(page->LimitFadeBox()->isChecked());
    EXPECT_EQ(page->MaxFadeLengthEdit()->value(), 0);

    page->EnabledBox(1)->setChecked(false);
    page->ThresholdEdit(0)->setValue(-90);
    page->MaxFadeLengthEdit()->setValue(3);
    page->LimitFadeBox()->setChecked(true);
    fForm->show();
    fForm->Save();
    const TIniFile autocue = SavedFile("autocue.ini");
    EXPECT_EQ(autocue.at("Enabled"), (TIniSection{{"CueIn", "on"}, {"FadeOut", "off"}, {"CueOut", "on"}}));
    EXPECT_EQ(autocue.at("Threshold"), (TIniSection{{"CueIn", "-90"}, {"FadeOut", "-30"}, {"CueOut", "-200"}}));
    EXPECT_EQ(autocue.at("Options").at("MaxFadeLength"), "3");
}

// Hand-edited values: a fractional level is cut to whole dB, one below the
// field's range shows and saves as its lowest; a fade limit unchecked saves 0.
TEST_F(AudioToolsWindowsTest, AutoCuePageKeepsTheRangesOfItsFields) {
    ReleaseInstance();
    WriteConfig("autocue.ini", "[Threshold]\nCueIn=-300.7\nFadeOut=-12.9\n[Options]\nMaxFadeLength=40000\n");
    OpenForm();
    auto* page = dynamic_cast<TAutoCueConfigPageForm*>(SelectPage({"Miscellaneous", "Modules", "Auto Cue"}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ThresholdEdit(0)->value(), -255);
    EXPECT_EQ(page->ThresholdEdit(1)->value(), -12);
    EXPECT_TRUE(page->LimitFadeBox()->isChecked());
    EXPECT_EQ(page->MaxFadeLengthEdit()->value(), 32767);
    page->LimitFadeBox()->setChecked(false);
    fForm->show();
    fForm->Save();
    const TIniFile autocue = SavedFile("autocue.ini");
    EXPECT_EQ(autocue.at("Threshold"), (TIniSection{{"CueIn", "-255"}, {"FadeOut", "-12"}, {"CueOut", "-200"}}));
    EXPECT_EQ(autocue.at("Options").at("MaxFadeLength"), "0");
}

// ---- LV2 effect dialog ------------------------------------------------------------

class LV2DialogTest : public AudioToolsWindowsTest {
protected:
    ~LV2DialogTest() override { TBassVSTPluginConfigForm::ChoosePlugin() = fSavedChooser; }
    TRef<TBassVSTPlugin> Plugin(const std::string& iURI) {
        // The class the program's module registered, as the plug-in list's "Add" finds it.
        TRef<TBassVSTPlugin> plugin;
        for (const TRef<IFactoryClass>& each : fInstance->GetFactory()->GetClasses(IBassDSPPlugin::IID))
            if (each->GetClassID() == "VST")
                plugin = TRef<TBassVSTPlugin>(dynamic_cast<TBassVSTPlugin*>(each->CreateInstance(Instance()).Get()));
        if (plugin) plugin->SetFilename(iURI);
        return plugin;
    }
    TBassVSTPluginConfigForm::TChoosePlugin fSavedChooser = TBassVSTPluginConfigForm::ChoosePlugin();
};

// The program's module registers the effect class and its dialog; a new
// effect takes the plug-in picked from the installed ones, and nothing when
// the pick is cancelled.
TEST_F(LV2DialogTest, ANewEffectTakesThePickedPlugin) {
    const TRef<TBassVSTPlugin> plugin = Plugin("");
    ASSERT_TRUE(plugin);
    const TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), TRef<IInterface>(plugin));
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetClassID(), "TBassVSTPluginConfigForm");

    std::vector<TLv2PluginInfo> offered;
    std::optional<std::string> answer;
    TBassVSTPluginConfigForm::ChoosePlugin() = [&](const std::vector<TLv2PluginInfo>& iPlugins) {
        offered = iPlugins;
        return answer;
    };
    EXPECT_FALSE(adapter->Configure(Instance(), TRef<IInterface>(plugin), true, nullptr));
    EXPECT_EQ(plugin->GetFilename(), "");
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [](const TLv2PluginInfo& i) {
        return i.URI == kAmp && i.Name == "Simple amplifier";
    }));
    answer = kAmp;
    EXPECT_TRUE(adapter->Configure(Instance(), TRef<IInterface>(plugin), true, nullptr));
    EXPECT_EQ(plugin->GetFilename(), kAmp);
}

// The picker lists the plug-ins by name and answers the URI of the one
// selected; OK waits for a selection.
TEST_F(LV2DialogTest, ThePickerAnswersTheSelectedURI) {
    TLv2PluginPickerDialog picker(nullptr, {{"urn:a", "Alpha"}, {"urn:b", "Beta"}});
    ASSERT_EQ(picker.List()->count(), 2);
    EXPECT_EQ(picker.List()->item(1)->text(), "Beta");
    EXPECT_EQ(picker.SelectedURI(), "");
    picker.List()->setCurrentRow(1);
    EXPECT_EQ(picker.SelectedURI(), "urn:b");
}

// A plug-in without an editor of its own says so; one that cannot be loaded
// says that. A plug-in that runs nowhere runs in its dialog while it is open
// and keeps its values when the dialog goes; the priority is saved.
TEST_F(LV2DialogTest, TheDialogSaysWhyThereIsNoEditor) {
    struct TCase {
        const char* uri;
        const char* message;
    };
    for (const TCase& c : {TCase{kAmp, "The plugin cannot be edited."}, TCase{"urn:not-installed", "Error loading LV2 plugin."}}) {
        SCOPED_TRACE(c.uri);
        const TRef<TBassVSTPlugin> plugin = Plugin(c.uri);
        auto dialog = Dialog<TBassVSTPluginConfigForm>(TRef<IInterface>(plugin));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "LV2 Plugin Configuration");
        EXPECT_EQ(dialog->Pages()->tabText(0), "LV2");
        EXPECT_EQ(dialog->Pages()->currentIndex(), 0);
        dialog->show();
        RunGuiUntilIdle();
        EXPECT_FALSE(dialog->EditorOpen());
        EXPECT_EQ(dialog->EditorMessage()->text(), c.message);
        EXPECT_EQ(plugin->GetVSTHandle() != nullptr, std::string(c.uri) == kAmp);
        if (plugin->GetVSTHandle()) {
            // What an editor sets reaches the effect: the gain port (0) at +35 dB.
            plugin->SetPortValue(0, 35);
            EXPECT_FLOAT_EQ(plugin->GetParams()[0], 0.75f);
        }
        dialog->PriorityEdit()->setValue(7);
        dialog->ApplySettings();
        EXPECT_EQ(plugin->GetPriority(), 7);
        dialog.reset();
        RunGuiUntilIdle();
        EXPECT_EQ(plugin->GetVSTHandle(), nullptr);
        if (std::string(c.uri) == kAmp) {
            EXPECT_FLOAT_EQ(plugin->GetParams()[0], 0.75f);
        }
    }
}

// Under a real X server (scripts/gui-screenshots.sh) a plug-in with an X11
// editor shows it inside the dialog, which takes the editor's size; a new
// priority closes the editor before the effect is re-created and opens it
// again on the new effect.
TEST_F(LV2DialogTest, AnX11EditorIsEmbeddedUnderX) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    constexpr const char* kCompressor = "http://gareus.org/oss/lv2/darc#stereo"; // x42-plugins
    const TRef<TBassVSTPlugin> plugin = Plugin(kCompressor);
    auto dialog = Dialog<TBassVSTPluginConfigForm>(TRef<IInterface>(plugin));
    ASSERT_TRUE(dialog);
    dialog->show();
    RunGuiUntilIdle();
    ASSERT_TRUE(dialog->EditorOpen()) << dialog->EditorMessage()->text().toStdString();
    EXPECT_FALSE(dialog->EditorMessage()->isVisible());
    EXPECT_GT(dialog->EditorPanel()->findChild<QWidget*>("pnlEditor")->minimumWidth(), 0);
    const std::shared_ptr<IDSPEffect> first = plugin->GetVSTHandle();
    dialog->PriorityEdit()->setValue(4);
    dialog->ApplySettings();
    EXPECT_FALSE(dialog->EditorOpen());
    RunGuiUntilIdle();
    EXPECT_TRUE(dialog->EditorOpen());
    EXPECT_NE(plugin->GetVSTHandle(), first);
    if (const std::string folder = ScreenshotFolder(); !folder.empty()) {
        // The editor draws in its own idle calls, against the X server: give
        // it real time for a few frames before the picture.
        QTest::qWait(500);
        EXPECT_TRUE(dialog->screen()->grabWindow(dialog->winId()).save(
            QString::fromStdString(folder + "/lv2_editor_dialog.png")));
    }
}

// The windows laid out: nothing clipped or overlapping (pictures under Xvfb).
TEST_F(LV2DialogTest, TheWindowsLookRight) {
    const TRef<TBassFileEncoderSettings> settings = CreateObject<TBassFileEncoderSettings>(Instance());
    auto format = Dialog<TBassFileEncoderSettingsConfigForm>(TRef<IInterface>(settings));
    ASSERT_TRUE(format);
    format->show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*format), std::vector<std::string>{});
    SaveScreenshot(*format, "file_format_dialog");

    auto effect = Dialog<TBassVSTPluginConfigForm>(TRef<IInterface>(Plugin(kAmp)));
    ASSERT_TRUE(effect);
    effect->show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*effect), std::vector<std::string>{});
    SaveScreenshot(*effect, "lv2_dialog_no_editor");
    effect->Pages()->setCurrentIndex(1);
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*effect), std::vector<std::string>{});
    SaveScreenshot(*effect, "lv2_dialog_general");

    OpenForm();
    fForm->show();
    ASSERT_NE(SelectPage({"Miscellaneous", "Modules", "Auto Cue"}), nullptr);
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*fForm), std::vector<std::string>{});
    SaveScreenshot(*fForm, "config_auto_cue_page");
}

} // namespace
} // namespace korvandi::test
