/*
 * Tests the audio pages on a full instance whose sound cards are faked, and for one test with a
 * running JACK server. Start() builds the instance, so a test that needs a prepared bass.ini
 * writes it first. Make() then opens a page, the test works its widgets, ApplyConfig() passes
 * pending values to the module and SaveConfig() writes them out; SavedBass() closes the page and
 * reads the file back. Module device 0 is the null output, so row 0 of the card box belongs to
 * section "Device 1".
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/sound/sound_error.h"
#include "config_fixture.h"
#include "config_gui/audio_config_pages.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "support/jack_server.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using TPage = std::unique_ptr<TBaseConfigPageForm>;

// The order matters to a reader of the tests: SampleFloat at index 5 is also the row of the
// options list that a fresh data folder shows checked.
const std::vector<std::string> kCardOptionKeys = {"ForceMultichannel", "IgnoreSpeakers",
                                                  "SampleSoftware",    "SoftwareMixing",
                                                  "MultichannelSoftwareMixing", "SampleFloat",
                                                  "StreamPrescan",     "Pitching",
                                                  "KeepOpen"};

// A card's section as the page writes it: the rate, the buffer and the nine options.
TIniSection CardSection(const std::string& iRate, const std::string& iBuffer,
                        const std::vector<std::string>& iOn) {
    TIniSection section{{"Samplerate", iRate}, {"BufferSize", iBuffer}};
    // Options that are not named in iOn are expected as "off" and not as missing.
    // CardSection("44100", "500", {"SampleFloat"}) therefore has eleven keys, eight of them "off".
    for (const std::string& key : kCardOptionKeys)
        section[key] = std::find(iOn.begin(), iOn.end(), key) != iOn.end() ? "on" : "off";
    return section;
}

std::vector<std::string> Items(const QComboBox& iBox) {
    std::vector<std::string> items;
    for (int i = 0; i < iBox.count(); ++i)
        items.push_back(iBox.itemText(i).toStdString());
    return items;
}
std::vector<std::string> Items(const QListWidget& iList) {
    std::vector<std::string> items;
    for (int i = 0; i < iList.count(); ++i)
        items.push_back(iList.item(i)->text().toStdString());
    return items;
}
// The option rows a user can change.
std::vector<int> EnabledRows(const QListWidget& iList) {
    // A locked option is still in the list and only lacks the enabled flag. The rows come back in
    // ascending order and are compared with the option enumerators, which double as row numbers.
    std::vector<int> rows;
    for (int i = 0; i < iList.count(); ++i)
        if (iList.item(i)->flags() & Qt::ItemIsEnabled) rows.push_back(i);
    return rows;
}
// Sends real key presses over the selected text. Unlike setText(), this passes through a validator
// and emits textEdited, as a user's typing does.
void Type(QLineEdit& iEdit, const QString& iText) {
    iEdit.selectAll();
    QTest::keyClicks(&iEdit, iText);
}

class AudioPagesTest : public ConfigFormFixture {
protected:
    // The instance over the data folder, its audio module finding iCards
    // (besides the null output) and its JACK module the servers iServers.
    void Start(std::vector<TSoundCard> iCards, std::vector<std::string> iServers = {}) {
        fCards = std::move(iCards);
        // The order is create, replace the providers, initialize. The fake lists have to be in
        // place before Initialize(), or the modules would look at the real system's devices.
        fInstance = TKorvandiInstance::Create(fData.Path());
        const TRef<IModuleList> modules = fInstance->GetModules();
        for (int i = 0; i < modules->GetCount(); ++i) {
            const TRef<IModule> module = modules->GetItem(i);
            // The modules are recognized by their type; for the others both casts give null and
            // they stay as they are.
            if (auto* audio = dynamic_cast<TBassAudioModule*>(module.Get())) {
                fAudio = audio;
                // Starts from the default provider and replaces only these three functions.
                TSoundCardProvider cards = DefaultSoundCards();
                // Reads the member at each call and not a copy, so a test can change what the
                // system offers after Start().
                cards.List = [this] { return fCards; };
                cards.ListInputs = [] { return std::vector<TSoundCard>{}; };
                cards.Describe = [this](const TSoundCard& iCard) {
                    // Checked at the time of the call, so a test can let a card vanish after the
                    // page has opened by setting fUnplugged.
                    if (iCard.Name == fUnplugged)
                        throw ESoundError("Audio device \"" + iCard.Name + "\" not found", secDevice);
                    // The latencies are in seconds; the information text rounds them to whole
                    // milliseconds, 0.0087 to 9 and 0.0348 to 35.
                    return TOutputDeviceFacts{"ALSA", iCard.Channels, 48000, 0.0087, 0.0348, iCard.Default};
                };
                audio->SetSoundCards(cards);
            }
            if (auto* jack = dynamic_cast<TBassASIOModule*>(module.Get())) {
                fJack = jack;
                TJackServerProvider servers = DefaultJackServers();
                // Captured by value, because the parameter is gone when the module asks for the
                // list later.
                servers.List = [iServers] { return iServers; };
                jack->SetServers(servers);
            }
        }
        fInstance->Initialize();
    }
    template <class T> T* Make(bool iRuntime = false) {
        // The new page is created first and the old one destroyed after that. A pointer from an
        // earlier Make() is invalid from then on.
        fPage.reset(T::Class.CreatePage(nullptr, TRef<IInstanceData>(fInstance), iRuntime));
        return static_cast<T*>(fPage.get());
    }
    // Destroys the page before reading, so no pointer from Make() may be used after this call.
    TIniFile SavedBass() {
        fPage.reset();
        return SavedFile("bass.ini");
    }

    std::vector<TSoundCard> fCards;
    std::string fUnplugged;
    // Not owned: both pointers stay valid only as long as the instance keeps its modules.
    TBassAudioModule* fAudio = nullptr;
    TBassASIOModule* fJack = nullptr;
    TPage fPage;
};

// The second field is the number of output channels. After the null output with number 0, Studio
// becomes device 1 and Booth device 2.
const std::vector<TSoundCard> kTwoCards = {{"PortAudio:ALSA:Studio", 2}, {"PortAudio:ALSA:Booth", 8}};

} // namespace

// A fresh data folder: every page shows what the modules use without a key,
// and saving writes the cards' sections with those values and leaves the
// library's keys, which the layer takes its own defaults for, unwritten.
TEST_F(AudioPagesTest, AFreshDataFolderShowsAndSavesTheDefaults) {
    Start(kTwoCards);
    auto* library = Make<TBassAudioConfigPageForm>();
    EXPECT_EQ(library->UpdatePeriodBox()->value(), 100);
    EXPECT_EQ(library->NetworkBufferBox()->value(), 10000);
    EXPECT_EQ(library->PreBufferBox()->value(), 0);
    // Shown in seconds, while the file and the library layer hold milliseconds.
    EXPECT_EQ(library->ConnectionTimeoutBox()->value(), 5);
    EXPECT_EQ(library->ReadTimeoutBox()->value(), 5);
    const std::vector<std::string> info = Items(*library->InfoList());
    ASSERT_EQ(info.size(), 8u);
    // rfind() with position 0 can match only at the start, so this tests the prefix and leaves the
    // installed version open.
    EXPECT_EQ(info[0].rfind("libavformat Version ", 0), 0u) << info[0];
    EXPECT_EQ(info[3].rfind("PortAudio Version ", 0), 0u) << info[3];
    EXPECT_EQ(info[5].rfind("JACK Version ", 0), 0u) << info[5];
    EXPECT_EQ(info[7], "");
    library->ApplyConfig();
    library->SaveConfig();

    // This also destroys the library page, so library must not be used below.
    auto* cards = Make<TBassWDMConfigPageForm>();
    EXPECT_EQ(Items(*cards->DeviceBox()), (std::vector<std::string>{"PortAudio:ALSA:Studio", "PortAudio:ALSA:Booth"}));
    EXPECT_EQ(cards->DeviceBox()->currentIndex(), 0);
    EXPECT_EQ(cards->SampleRateEdit()->text(), "44100");
    EXPECT_EQ(cards->BufferSizeBox()->value(), 500);
    EXPECT_EQ(cards->OptionsList()->count(), 9);
    EXPECT_EQ(cards->OptionsList()->item(5)->checkState(), Qt::Checked); // floating point
    EXPECT_TRUE(cards->NoDeviceLabel()->isHidden());
    cards->ApplyConfig();
    cards->SaveConfig();

    const TIniFile bass = SavedBass();
    EXPECT_FALSE(bass.contains("General"));
    EXPECT_FALSE(bass.contains("Device 0")) << "the null output has no section of its own";
    // Both cards are written although only the first was ever selected on the page.
    EXPECT_EQ(bass.at("Device 1"), CardSection("44100", "500", {"SampleFloat"}));
    EXPECT_EQ(bass.at("Device 2"), CardSection("44100", "500", {"SampleFloat"}));
}

// A hand-edited file: the library's values as the layer holds them (time-outs
// in seconds, a read time-out beyond the up-down clamped), changes typed in,
// and the keys written back; keys the page does not own stay as they were.
TEST_F(AudioPagesTest, TheLibraryPageShowsTheLayersValuesAndSavesThemInItsUnits) {
    WriteConfig("bass.ini",
                "[General]\nNetworkConnectionTimeout=15000\nNetworkReadTimeout=99999999\nNetworkBuffer=abc\n"
                "InitialSleep=3\nVolumeEnvelope=off\n");
    Start({});
    auto* page = Make<TBassAudioConfigPageForm>();
    // The file holds milliseconds: 15000 / 1000 = 15.
    EXPECT_EQ(page->ConnectionTimeoutBox()->value(), 15);
    // 99999999 ms are over 99999 seconds, more than the box can hold, so it stops at its maximum
    // of 32767.
    EXPECT_EQ(page->ReadTimeoutBox()->value(), 32767);
    EXPECT_EQ(page->NetworkBufferBox()->value(), 10000) << "not a number: the layer's default";

    Type(*page->UpdatePeriodBox()->findChild<QLineEdit*>(), "40");
    // Makes the spin box take over the typed text now, as leaving the field would do.
    page->UpdatePeriodBox()->interpretText();
    Type(*page->ConnectionTimeoutBox()->findChild<QLineEdit*>(), "x");
    page->ConnectionTimeoutBox()->interpretText();
    EXPECT_EQ(page->ConnectionTimeoutBox()->value(), 15) << "a text that is not a number keeps the position";
    page->ApplyConfig();
    EXPECT_EQ(BassLibraryConfig().UpdatePeriod, 40);
    // The boxes hold seconds and the layer milliseconds: 15 goes back as 15000, and the clamped
    // 32767 as 32767000. The time-out beyond the limit is thus changed by applying the page, even
    // though nobody touched its box.
    EXPECT_EQ(BassLibraryConfig().NetworkConnectionTimeout, 15000);
    EXPECT_EQ(BassLibraryConfig().NetworkReadTimeout, 32767000);
    page->SaveConfig();

    // NetworkBuffer stays "abc", since its box was not changed from the default it showed.
    // UpdatePeriod is new because 40 was typed, and the pre-buffer, left at its default, gets no
    // key.
    EXPECT_EQ(SavedBass().at("General"), (TIniSection{{"NetworkConnectionTimeout", "15000"},
                                                       {"NetworkReadTimeout", "32767000"},
                                                       {"NetworkBuffer", "abc"},
                                                       {"UpdatePeriod", "40"},
                                                       {"InitialSleep", "3"},
                                                       {"VolumeEnvelope", "off"}}));
}

// The second of two cards edits section "Device 2"; a sample rate that parses
// reaches the module at once, letters change nothing, an option check
// reaches it at once; settings without effect here are shown but locked.
TEST_F(AudioPagesTest, TheSecondCardEditsItsOwnSectionAndChangesApplyAtOnce) {
    WriteConfig("bass.ini", "[Device 2]\nSamplerate=32000\nPitching=on\nExtra=kept\n");
    Start(kTwoCards);
    auto* page = Make<TBassWDMConfigPageForm>();
    // Row 1 is device 2; the fields below now have to show that card's values.
    page->DeviceBox()->setCurrentIndex(1);
    EXPECT_EQ(page->SampleRateEdit()->text(), "32000");
    EXPECT_EQ(page->OptionsList()->item(bdoPitching)->checkState(), Qt::Checked);
    // The section has no SampleFloat key, so the check mark comes from the default.
    EXPECT_EQ(page->OptionsList()->item(bdoSampleFloat)->checkState(), Qt::Checked);

    Type(*page->SampleRateEdit(), "abc");
    EXPECT_EQ(fAudio->GetDeviceSamplerate(2), 32000);
    // The keys arrive one by one, so the field passes through 4, 48, 480 and 4800. The module is
    // asked only after the last key.
    Type(*page->SampleRateEdit(), "48000");
    EXPECT_EQ(fAudio->GetDeviceSamplerate(2), 48000);
    // The first card must not follow the change made for the second one.
    EXPECT_EQ(fAudio->GetDeviceSamplerate(1), 44100);
    page->OptionsList()->item(bdoKeepOpen)->setCheckState(Qt::Checked);
    EXPECT_TRUE(fAudio->GetDeviceOptions(2).Contains(bdoKeepOpen));

    EXPECT_TRUE(page->SampleRateEdit()->isEnabled());
    EXPECT_FALSE(page->BufferSizeBox()->isEnabled());
    // SampleFloat is checked above but missing here: an option can be on and still be locked.
    EXPECT_EQ(EnabledRows(*page->OptionsList()),
              (std::vector<int>{bdoSoftwareMixing, bdoMultichannelSoftwareMixing, bdoPitching, bdoKeepOpen}));
    // There is no ApplyConfig() before this. The rate and the option are already in the module, so
    // saving alone is enough.
    page->SaveConfig();

    const TIniFile bass = SavedBass();
    // The file had no section for the first card; saving adds one with the defaults.
    EXPECT_EQ(bass.at("Device 1"), CardSection("44100", "500", {"SampleFloat"}));
    // The three options have three sources: SampleFloat is the default, Pitching was in the file,
    // and KeepOpen was checked in this test.
    TIniSection second = CardSection("48000", "500", {"SampleFloat", "Pitching", "KeepOpen"});
    second["Extra"] = "kept";
    EXPECT_EQ(bass.at("Device 2"), second);
}

// The page lists the cards the module found, not what the system offers now:
// a card plugged in since has no record in the module and is not offered. A
// card unplugged since answers "Info..." with the system's error.
TEST_F(AudioPagesTest, TheCardPageListsExactlyTheModulesCards) {
    Start(kTwoCards);
    ASSERT_EQ(fAudio->GetMaxDevice(), 2);
    // From here on the provider would report three cards, while the module recorded two during
    // Start().
    fCards.push_back({"PortAudio:ALSA:USB Headset", 2});
    auto* page = Make<TBassWDMConfigPageForm>();
    EXPECT_EQ(page->DeviceBox()->count(), 2);
    // Saving with the extra card present is what could create a "Device 3"; the end of the test
    // checks that it did not.
    page->ApplyConfig();
    page->SaveConfig();

    TScriptedPrompts prompts;
    // One answer for each of the two clicks on the information button.
    prompts.MessageAnswers = {0, 0};
    page->DeviceBox()->setCurrentIndex(1);
    page->InfoButton()->click();
    // Set only after the first click, so the description of Booth succeeds and the one of Studio
    // throws. The page has to turn the exception into an error message.
    fUnplugged = "PortAudio:ALSA:Studio";
    page->DeviceBox()->setCurrentIndex(0);
    page->InfoButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[0].Caption, "PortAudio:ALSA:Booth");
    EXPECT_EQ(prompts.Messages[0].Text,
              "Device name: PortAudio:ALSA:Booth\nHost API: ALSA\nOutput channels: 8\nDefault sample rate: "
              "48000\nLow latency: 9 ms\nHigh latency: 35 ms\nSystem default output: no");
    EXPECT_EQ(prompts.Messages[1].Type, TPromptType::Error);
    EXPECT_EQ(prompts.Messages[1].Text, "Audio device \"PortAudio:ALSA:Studio\" not found");

    const TIniFile bass = SavedBass();
    EXPECT_FALSE(bass.contains("Device 3"));
}

// No sound card and no JACK server: both device pages say so, offer nothing
// to change, and saving loses nothing that was written for them before.
TEST_F(AudioPagesTest, WithoutDevicesThePagesSaySoAndKeepWhatWasStored) {
    // Neither section has a device in this instance: Start({}) gives no cards, and its server list
    // is empty by default.
    WriteConfig("bass.ini", "[Device 1]\nSamplerate=96000\n[ASIO Device 0]\nBufferSize=128\n");
    Start({});
    {
        auto* cards = Make<TBassWDMConfigPageForm>();
        // Created directly and not with Make(), which would destroy the card page that is still in
        // use. The local pointer closes this page at the end of the block, before the file is
        // read.
        const TPage jack(TBassASIOConfigPageForm::Class.CreatePage(nullptr, TRef<IInstanceData>(fInstance), false));
        for (auto* page : {static_cast<TBassDeviceConfigPageForm*>(cards),
                           static_cast<TBassDeviceConfigPageForm*>(jack.get())}) {
            EXPECT_FALSE(page->NoDeviceLabel()->isHidden());
            EXPECT_EQ(page->DeviceBox()->count(), 0);
            EXPECT_FALSE(page->InfoButton()->isEnabled());
            EXPECT_FALSE(page->SampleRateEdit()->isEnabled());
            EXPECT_FALSE(page->BufferSizeBox()->isEnabled());
            EXPECT_FALSE(page->OptionsList()->isEnabled());
            // With an empty device box there is no current device, so both calls have to get by
            // without one.
            page->ApplyConfig();
            page->SaveConfig();
        }
    }
    const TIniFile bass = SavedBass();
    // The sections must match exactly: saving may neither remove them nor fill them up with
    // default keys.
    EXPECT_EQ(bass.at("Device 1"), (TIniSection{{"Samplerate", "96000"}}));
    EXPECT_EQ(bass.at("ASIO Device 0"), (TIniSection{{"BufferSize", "128"}}));
}

// A real JACK server: the page lists it, tells its facts, keeps a changed
// period until the page is applied, applies an option at once, and writes
// the server's section; the sample rate, which the server sets, is locked.
TEST_F(AudioPagesTest, TheJackPageEditsTheServersSection) {
    // Four outputs, a period of 256 frames and 48000 Hz; the information text further down has to
    // repeat these numbers.
    TJackServer server(4, 256, 48000);
    ASSERT_TRUE(server.Ready());
    WriteConfig("bass.ini", "[ASIO Device 0]\nStreamPrescan=on\n");
    Start({}, {""});
    auto* page = Make<TBassASIOConfigPageForm>();
    EXPECT_EQ(Items(*page->DeviceBox()), (std::vector<std::string>{"JACK"}));
    EXPECT_FALSE(page->SampleRateEdit()->isEnabled());
    EXPECT_FALSE(page->ControlPanelButton()->isEnabled());
    // Pitching is the only option that can be changed for a server; StreamPrescan, which the file
    // turns on, is shown but locked.
    EXPECT_EQ(EnabledRows(*page->OptionsList()), (std::vector<int>{badoPitching}));
    EXPECT_EQ(page->VersionLabel()->text().left(13), "JACK Version ");
    page->resize(640, 420);
    page->show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{});
    SaveScreenshot(*page, "config_audio_jack");

    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    page->InfoButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "Server: " + server.Name() + "\nSample rate: 48000\nOutputs: 4\nBuffer length: 256 samples");
    EXPECT_FALSE(fJack->IsDeviceOpen(0)) << "the information's connection is let go";

    page->BufferSizeBox()->setValue(512);
    // The 512 is still only in the box. The module goes on reporting 0 until ApplyConfig(),
    // whereas the option below arrives without it.
    EXPECT_EQ(fJack->GetDeviceBufferSize(0), 0);
    page->OptionsList()->item(badoPitching)->setCheckState(Qt::Checked);
    EXPECT_TRUE(fJack->GetDeviceOptions(0).Contains(badoPitching));
    page->ApplyConfig();
    EXPECT_EQ(fJack->GetDeviceBufferSize(0), 512);
    page->SaveConfig();

    // Samplerate is written as 44100 although the server runs at 48000, since the locked field
    // does not take over the server's rate. StreamPrescan comes through from the file unchanged.
    EXPECT_EQ(SavedBass().at("ASIO Device 0"), (TIniSection{{"Samplerate", "44100"},
                                                             {"BufferSize", "512"},
                                                             {"StreamPrescan", "on"},
                                                             {"Pitching", "on"}}));
}

// The pages hang in the folder "Modules" of the configuration program, the two of
// the audio module in the control panel too; Save of the window writes them.
// Under Xvfb each page's picture goes to the screenshot folder.
TEST_F(AudioPagesTest, ThePagesAreReachableInTheProgramAndLookRight) {
    Start(kTwoCards);
    // The order is that of the entries in the program's tree, so the same index serves for this
    // list and for the children of "Modules" below.
    const std::vector<std::string> expected = {"TBassAudioConfigPageForm", "TBassWDMConfigPageForm",
                                               "TBassASIOConfigPageForm"};
    std::vector<std::string> runtime;
    for (const TRef<IFactoryClass>& page : fInstance->GetFactory()->GetClasses(kRuntimeConfigPageCategory))
        runtime.push_back(page->GetClassID());
    EXPECT_NE(std::find(runtime.begin(), runtime.end(), expected[0]), runtime.end());
    EXPECT_NE(std::find(runtime.begin(), runtime.end(), expected[1]), runtime.end());
    // The JACK page must not be offered in the control panel.
    EXPECT_EQ(std::find(runtime.begin(), runtime.end(), expected[2]), runtime.end());

    OpenForm();
    fForm->resize(900, 600);
    fForm->show();
    const QList<QTreeWidgetItem*> modules = fForm->Menu()->findItems("Modules", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(modules.size(), 1);
    // Stops the test here for an entry at the top level, because the next line uses the parent.
    ASSERT_NE(modules[0]->parent(), nullptr);
    EXPECT_EQ(modules[0]->parent()->text(0), "Miscellaneous");
    std::vector<std::string> children;
    for (int i = 0; i < modules[0]->childCount(); ++i)
        children.push_back(modules[0]->child(i)->text(0).toStdString());
    // The audio pages first; other modules' pages follow them.
    ASSERT_GE(children.size(), 3u);
    // Takes the first three names only; the size check above keeps the range inside the vector.
    EXPECT_EQ(std::vector<std::string>(children.begin(), children.begin() + 3),
              (std::vector<std::string>{"Audio Library", "Sound Cards", "JACK Audio"}));
    for (int i = 0; i < 3; ++i) {
        fForm->Menu()->setCurrentItem(modules[0]->child(i));
        // The window changes its page through the event loop, so the current sheet is read only
        // when that is idle.
        RunGuiUntilIdle();
        QWidget* sheet = fForm->PageStack()->currentWidget();
        // A sheet is named after its page class with "ts" in front, for example
        // "tsTBassWDMConfigPageForm".
        EXPECT_EQ(sheet->objectName().toStdString(), "ts" + expected[static_cast<size_t>(i)]);
        EXPECT_EQ(LayoutProblems(*fForm), std::vector<std::string>{}) << expected[static_cast<size_t>(i)];
        SaveScreenshot(*fForm, "config_audio_" + std::to_string(i));
    }
    // These pages belong to the window and not to fPage, so they are looked up among its children.
    auto* library = fForm->findChild<TBassAudioConfigPageForm*>();
    ASSERT_NE(library, nullptr);
    fForm->Menu()->setCurrentItem(modules[0]->child(0));
    // The loop saw the library page with its first tab only; this brings up the second one for the
    // same check.
    library->findChild<QTabWidget*>("pcMain")->setCurrentIndex(1);
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*fForm), std::vector<std::string>{});
    SaveScreenshot(*fForm, "config_audio_info");
    auto* cards = fForm->findChild<TBassWDMConfigPageForm*>();
    ASSERT_NE(cards, nullptr);
    // The card box stands on row 0, so the rate belongs to "Device 1".
    Type(*cards->SampleRateEdit(), "48000");
    // Saves through the window and not through the page, so this also shows that the window passes
    // the call on to its pages.
    fForm->Save();
    EXPECT_EQ(SavedBass().at("Device 1").at("Samplerate"), "48000");
}
