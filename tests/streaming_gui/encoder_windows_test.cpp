/*
 * Drives the encoder's tool window, configuration page and connection dialogs as a user would, and
 * checks both what they show and what they write back. The fixture runs a real streaming module
 * with its encoder, and test connections whose state can be set at will stand in for servers.
 * Changes travel from the encoder or a connection to the widgets through the event loop, so the
 * tests run it until idle before they read a widget. Dialogs go the other way: they load when
 * created and change their object only on Apply or SaveConfig. Several tests also save screenshots
 * and check the layout.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cmath>

#include "audio/tools/dsp_plugin.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "streaming/aircheck_connection.h"
#include "streaming/gui/encoder_config_pages.h"
#include "streaming/gui/encoder_connection_dialogs.h"
#include "streaming/gui/encoder_tool_window.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_fixture.h"
#include "streaming/streaming_module.h"
#include "support/gui_idle.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi::test {
namespace {

// A connection whose state and listeners the test sets.
class TStateConnection final : public TBaseEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TStateConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    // Both values change inside one update bracket, which closes when the function returns, so
    // state and listener count are set as one update.
    void Put(TEncoderConnectionState iState, int32_t iListeners) {
        TUpdateBracket bracket(*this);
        SetState(iState);
        SetListeners(iListeners);
    }
};
const TClassInfo TStateConnection::ClassInfo =
    TClassInfo::Of<TStateConnection>("StateConnection").Description("State").Queue(TQueueKind::qkDefault);

// An effect that does nothing but show its name and priority.
class TQuietPlugin final : public TBaseBassDSPPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TQuietPlugin(const TCreateArgs& iArgs) : TBaseBassDSPPlugin(iArgs) {}
};
const TClassInfo TQuietPlugin::ClassInfo = TClassInfo::Of<TQuietPlugin>("TQuietPlugin").Description("Quiet");

// Holds the streaming module, its encoder and a tool window that is created only on demand.
// Everything built on the module has to be gone before the module is finalised, which sets the
// order in TearDown.
class EncoderWindows : public StreamingTest {
protected:
    void SetUp() override {
        // The sound cards are set before the module starts. The encoder page test relies on there
        // being exactly two of them in its list of record devices.
        fInputs = {TSoundCard{"Line in", 2, kRate}, TSoundCard{"Mic", 2, kRate}};
        StartModule();
        fInstance->fModules = MakeRef<TModuleList>();
        fStreaming = CreateObject<TBassStreamingModule>(Instance());
        fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
        fStreaming->Initialize();
        // The module hands out an interface; the tests need the concrete class for its setters and
        // update bracket.
        fEncoder =
            TRef<TBassStreamingEncoder>(dynamic_cast<TBassStreamingEncoder*>(fStreaming->GetEncoder().Get()));
        RunGuiUntilIdle();
    }
    void TearDown() override {
        // The window goes first and the event loop then runs, so that work still queued for it is
        // done while the encoder and module exist.
        fWindow.reset();
        RunGuiUntilIdle();
        fEncoder = nullptr;
        fStreaming->Finalize();
        fInstance->fModules = nullptr;
        fStreaming.Reset();
        RunGuiUntilIdle();
    }
    // Returns the connection as well as adding it, so that a test can go on changing its state
    // while the encoder's list holds it. The caption is the name shown in the window's tool tip
    // and in the Server column.
    TRef<TStateConnection> AddConnection(const std::string& iCaption, bool iEnabled = true) {
        TRef<TStateConnection> connection = CreateObject<TStateConnection>(Instance());
        connection->SetCustomCaption(iCaption);
        connection->SetEnabled(iEnabled);
        fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        return connection;
    }
    // The window is made on the first call and the same one is returned afterwards. A test that
    // never calls this has no tool window, and one that needs some encoder state beforehand can
    // set it up first.
    TBassStreamingToolWindowForm& Window() {
        if (!fWindow)
            fWindow.reset(static_cast<TBassStreamingToolWindowForm*>(
                TBassStreamingToolWindowForm::Class.CreateToolWindow(nullptr, Instance())));
        return *fWindow;
    }
    template <class T> TRef<T> NewConnection() { return CreateObject<T>(Instance()); }

    TRef<TBassStreamingModule> fStreaming;
    TFormPtr<TBassStreamingToolWindowForm> fWindow;
};

TEST_F(EncoderWindows, TheStateFollowsTheEncoderAndItsConnections) {
    TBassStreamingToolWindowForm& window = Window();
    EXPECT_EQ(window.GetDefaultHeight(), 126);
    EXPECT_EQ(window.StateLabel()->text().toStdString(), "Offline");
    EXPECT_EQ(window.ConnectButton()->text().toStdString(), "Connect");

    // The encoder counts as connected even with an empty connection list, so the window has to
    // tell this case apart from being online.
    QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_EQ(fEncoder->GetState(), esConnected);
    EXPECT_EQ(window.StateLabel()->text().toStdString(), "No connections");
    EXPECT_EQ(window.ConnectButton()->text().toStdString(), "Disconnect");

    TRef<TStateConnection> first = AddConnection("First");
    TRef<TStateConnection> second = AddConnection("Second");
    TRef<TStateConnection> off = AddConnection("Off", false);
    // One row gives the states and listener counts to put on the first two connections, and the
    // label and tool tip expected from them. The third connection stays disabled throughout: it
    // appears in the tool tip but not in the label's counts.
    struct TCase {
        TEncoderConnectionState First;
        int FirstListeners;
        TEncoderConnectionState Second;
        int SecondListeners;
        const char* Label;
        const char* Hint;
    };
    // The label counts connected against enabled connections and adds up the listeners. One of two
    // connected gives 1/2 with 3 listeners; both connected give 2/2 and 3 + 4 = 7. The word
    // "Online" needs every enabled connection to be up, so an error beside a disconnected server
    // still reads as connecting, with 0/2. The tool tip separates its lines with a carriage
    // return.
    const TCase cases[] = {
        {ecsConnected, 3, ecsConnecting, 0, "Connecting... (1/2) - Listeners: 3",
         "First - connected - 3 listeners\rSecond - connecting...\rOff - disabled"},
        {ecsConnected, 3, ecsConnected, 4, "Online (2/2) - Listeners: 7",
         "First - connected - 3 listeners\rSecond - connected - 4 listeners\rOff - disabled"},
        {ecsError, 0, ecsDisconnected, 0, "Connecting... (0/2) - Listeners: 0",
         "First - Error\rSecond - disconnected\rOff - disabled"},
    };
    for (const TCase& c : cases) {
        first->Put(c.First, c.FirstListeners);
        second->Put(c.Second, c.SecondListeners);
        RunGuiUntilIdle();
        EXPECT_EQ(window.StateLabel()->text().toStdString(), c.Label);
        EXPECT_EQ(window.StatePanel()->toolTip().toStdString(), c.Hint);
    }

    // At the window's own size and narrower, as it stands in a side
    // panel, the whole state shows, the listener count too.
    ASSERT_TRUE(ShowExposed(window));
    // The height stays at the default for both widths, so at 200 a label that wraps onto more
    // lines has to find the room inside the same window.
    for (const int width : {305, 200}) {
        window.resize(width, window.GetDefaultHeight());
        ASSERT_TRUE(SyncWithWindowSystem());
        RunGuiUntilIdle();
        SaveScreenshot(window, "encoder_tool_window_connected_" + std::to_string(width));
        EXPECT_EQ(LayoutProblems(window), std::vector<std::string>{}) << width;
        QLabel& label = *window.StateLabel();
        EXPECT_LE(label.heightForWidth(label.width()), label.height()) << width;
        // Measures the wrapped text by itself, in a rectangle as wide as the label's contents and
        // far taller than needed, so the height is not cut short. The width is compared too,
        // because a single word too long to wrap would stick out at the side.
        const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, label.contentsRect().width(), 1000),
                                                              Qt::TextWordWrap, label.text());
        EXPECT_LE(needed.width(), label.contentsRect().width()) << width;
        EXPECT_LE(needed.height(), label.contentsRect().height()) << width;
    }

    // The same button disconnects once the encoder is connected.
    QTest::mouseClick(window.ConnectButton(), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
    EXPECT_EQ(window.StateLabel()->text().toStdString(), "Offline");
    EXPECT_EQ(window.ConnectButton()->text().toStdString(), "Connect");
}

TEST_F(EncoderWindows, TheLiveButtonSwitchesTheLiveFeedAndShowsIt) {
    TBassStreamingToolWindowForm& window = Window();
    ASSERT_TRUE(ShowExposed(window));
    RunGuiUntilIdle();
    EXPECT_EQ(window.LiveButton()->text().toStdString(), "LIVE");
    EXPECT_EQ(window.LiveButton()->GetFontColor(), QColor(255, 0, 0));

    QTest::mouseClick(window.LiveButton(), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_TRUE(fEncoder->GetLiveFeedEnabled());
    // The pointer may still be over the button after the click, so the hover variant of the active
    // state is accepted as well.
    const TButtonState state = TALButtonSkin::StateOf(*window.LiveButton(), true);
    EXPECT_TRUE(state == bsActive || state == bsActiveHover);
    // Switching the feed on swaps the colours: the red moves from the text to the background, and
    // the text turns white.
    EXPECT_EQ(window.LiveButton()->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(window.LiveButton()->GetFontColor(), QColor(255, 255, 255));
    SaveScreenshot(window, "encoder_tool_window_live");

    // A command changes the feed too; the window follows.
    Execute("ENCODER LIVE OFF");
    RunGuiUntilIdle();
    // The feed is switched off without a click this time, so the button can only know through the
    // encoder's notification.
    EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
    EXPECT_EQ(window.LiveButton()->GetFontColor(), QColor(255, 0, 0));
}

// Covers the three sources of the meter's value: the mix while connected, a timed fall while
// offline, and the mix again while offline when the option asks for it.
TEST_F(EncoderWindows, TheMeterShowsTheMixAndFallsAtThirteenDecibelsPerSecond) {
    TBassStreamingToolWindowForm& window = Window();
    fEncoder->Connect(false);
    // A constant signal, 0.5 on the left and 0.25 on the right, gives the meter a peak that stays
    // the same whenever it is read. Different values per channel would reveal swapped bars.
    auto tone =
        PlayInRegion(0, 20 * kRate, [](TFrames, int iChannel) { return iChannel == 0 ? 0.5f : 0.25f; });
    // The window's own 10 ms timer, on the virtual clock, runs only while the
    // window is seen.
    fClock.Step(200);
    RunGuiUntilIdle();
    // The tone is already playing and 200 ms have passed, but the window has not been shown, so
    // the bar has not moved.
    EXPECT_EQ(window.LeftBar()->value(), 0);
    ASSERT_TRUE(ShowExposed(window));
    fClock.Step(200);
    RunGuiUntilIdle();
    // The bars run on a linear scale where full level is 6000, so 0.5 gives 3000 and 0.25 gives
    // 1500.
    EXPECT_EQ(window.LeftBar()->value(), 3000);
    EXPECT_EQ(window.RightBar()->value(), 1500);

    // Offline without the option: the peak falls by 0.1333 dB per tick.
    fEncoder->Disconnect();
    const float left = window.ShownLeft();
    // Calls the timer's handler directly, so the number of ticks is exact. 75 ticks at 10 / 75 dB
    // each make 10 dB, and at 10 ms a tick that is about 13.3 dB per second.
    for (int i = 0; i < 75; ++i)
        window.LevelTimer();
    EXPECT_NEAR(window.ShownLeft(), left - 10.0f, 1e-3);
    // The bar shows the level converted back from decibels. A peak that starts near -6 dB and
    // falls by 10 stands near -16 dB, which is about 0.158 of full level or 949 on the bar.
    EXPECT_EQ(window.LeftBar()->value(), std::lround(6000 * DBToLinear(window.ShownLeft())));
    // 7500 more ticks would take off another 1000 dB and pass -999, so the exact value expected
    // below shows that the fall stops there.
    for (int i = 0; i < 7500; ++i)
        window.LevelTimer();
    EXPECT_EQ(window.ShownLeft(), -999.0f);
    EXPECT_EQ(window.ShownRight(), -999.0f);
    EXPECT_EQ(window.LeftBar()->value(), 0);
    EXPECT_EQ(window.RightBar()->value(), 0);

    // With "Show audio level when offline" the meter reads the mix anyway.
    window.SetOptions({stwoAlwaysShowLevel});
    // A single tick is enough to bring the bar back to 3000: the meter falls slowly but rises at
    // once. The encoder is still disconnected here.
    window.LevelTimer();
    EXPECT_EQ(window.LeftBar()->value(), 3000);
}

TEST_F(EncoderWindows, TheWindowKeepsItsOptionAndItsDialogEditsThem) {
    TBassStreamingToolWindowForm& window = Window();
    window.SetOptions({stwoAlwaysShowLevel});
    window.SetBorderWidth(2);
    window.SaveToConfig("screenobjects", "ScreenObject0");
    // The settings shared by tool windows come first, and the window's own option follows them in
    // the same section.
    EXPECT_EQ(fInstance->fConfig->ReadSectionValues("screenobjects", "ScreenObject0"),
              (std::vector<std::string>{"Align=Top", "BorderWidth=2", "BorderColor=#000000",
                                        "AlwaysShowLevel=on"}));
    // Clears the option first, so that finding it set afterwards proves it was read from the
    // configuration.
    window.SetOptions({});
    window.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_TRUE(window.GetOptions().Contains(stwoAlwaysShowLevel));

    // The window creates its own dialog, so the changes made there come back to this window on
    // Apply.
    TFormPtr<TBaseConfigForm> form(window.CreateConfigForm(nullptr));
    auto* dialog = dynamic_cast<TBassStreamingToolWindowConfigForm*>(form.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Streaming encoder status");
    ASSERT_EQ(dialog->OptionsList()->count(), 1);
    EXPECT_EQ(dialog->OptionsList()->item(0)->text().toStdString(), "Show audio level when offline");
    EXPECT_EQ(dialog->OptionsList()->item(0)->checkState(), Qt::Checked);
    // Unticking the row alone is not what the test relies on; the window's options are read only
    // after Apply has copied the list back.
    dialog->OptionsList()->item(0)->setCheckState(Qt::Unchecked);
    dialog->Apply();
    EXPECT_FALSE(window.GetOptions().Contains(stwoAlwaysShowLevel));
    dialog->show();
    RunGuiUntilIdle();
    SaveScreenshot(*dialog, "encoder_tool_window_dialog");
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});

    // The dialog is chosen for the wrappers of this window only.
    const TRef<IInterface> wrapper =
        TBassStreamingToolWindowForm::Class.GetFactoryClass()->CreateInstance(Instance());
    // SupportsObject returns a score. The window's own dialog gives 2 where the general tool
    // window dialog gives 1, so the more specific one wins, and 0 means that the dialog does not
    // fit the object, as with the encoder itself.
    EXPECT_EQ(TBassStreamingToolWindowConfigForm::Class.SupportsObject(wrapper), 2);
    EXPECT_EQ(TBaseToolWindowConfigForm::Class.SupportsObject(wrapper), 1);
    EXPECT_EQ(TBassStreamingToolWindowConfigForm::Class.SupportsObject(
                  TRef<IInterface>(static_cast<IBassStreamingEncoder*>(fEncoder.Get()))),
              0);

    // A double click on the state asks for the encoder's page.
    TGUID requested{};
    // Takes the request in place of a host that would open the page, and keeps the page's ID for
    // the comparison.
    window.OnRequestConfigPage = [&](TBaseToolWindowForm*, const TGUID& iPage) { requested = iPage; };
    QTest::mouseDClick(window.StateLabel(), Qt::LeftButton);
    EXPECT_EQ(requested, kBassStreamingConfigPageID);
}

// Creating either the tool window or the configuration page must throw when the module list is
// empty. The delete in each function matters only if creation succeeds, which the test then counts
// as a failure.
TEST_F(EncoderWindows, WithoutTheModuleTheWindowsSaySo) {
    fInstance->fModules = MakeRef<TModuleList>();
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { delete TBassStreamingToolWindowForm::Class.CreateToolWindow(nullptr, Instance()); },
             [&] { delete TBassStreamingConfigPageForm::Class.CreatePage(nullptr, Instance(), true); }}) {
        try {
            make();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "BassStreaming module not found.");
        }
    }
    // Puts the module back into a list, so that TearDown finds the instance as it does after the
    // other tests.
    fInstance->fModules = MakeRef<TModuleList>();
    fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
}

// The page is created with true as its last argument for the running program and with false for
// the configuration program, and the two differ in the columns they show.
TEST_F(EncoderWindows, TheConnectionsPageShowsStateAndListenersInTheRunningProgram) {
    fEncoder->Connect(false);
    // The encoder is already connected when these are added. The second connection is never given
    // a state before the first check, and yet is expected to read "Connecting...".
    TRef<TStateConnection> first = AddConnection("First");
    TRef<TStateConnection> second = AddConnection("Second");
    first->Put(ecsConnected, 12);
    RunGuiUntilIdle();
    TFormPtr<TBassStreamingConfigPageForm> page(static_cast<TBassStreamingConfigPageForm*>(
        TBassStreamingConfigPageForm::Class.CreatePage(nullptr, Instance(), true)));
    EXPECT_EQ(TBassStreamingConfigPageForm::Class.GetMenuPath(), "Encoder");
    QTabWidget& tabs = *page->Tabs();
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(tabs.tabText(0).toStdString(), "Connections");
    EXPECT_EQ(tabs.tabText(3).toStdString(), "Plugins");
    TEncoderConnectionListTreeView& view = *page->ConnectionsPage()->View();
    RunGuiUntilIdle();
    // Reads a cell through the model as display text, so it sees what the view shows, empty cells
    // included.
    const auto cell = [&](int iRow, int iColumn) {
        return view.Model().index(iRow, iColumn).data().toString().toStdString();
    };
    ASSERT_EQ(view.Model().rowCount(), 2);
    EXPECT_EQ(view.Model().headerData(0, Qt::Horizontal).toString().toStdString(), "Server");
    EXPECT_EQ(cell(0, 0), "First");
    EXPECT_EQ(cell(0, 1), "Connected");
    EXPECT_EQ(cell(0, 2), "12");
    EXPECT_EQ(cell(1, 1), "Connecting...");
    // A listener count appears only for a connected server. The others leave the cell empty and do
    // not show 0.
    EXPECT_EQ(cell(1, 2), "");
    EXPECT_FALSE(view.isColumnHidden(1) || view.isColumnHidden(2));
    EXPECT_EQ(view.header()->sectionSize(2), 80);
    // The page is already open, so these changes have to reach its rows through notifications and
    // not by loading the page again.
    second->Put(ecsError, 0);
    first->Put(ecsDisconnected, 0);
    RunGuiUntilIdle();
    EXPECT_EQ(cell(1, 1), "Error");
    EXPECT_EQ(cell(0, 1), "Disconnected");
    EXPECT_EQ(cell(0, 2), "");
    // The Add menu offers the three kinds.
    std::vector<std::string> kinds;
    for (const TRef<IFactoryClass>& cls : page->ConnectionsPage()->FactoryClasses())
        kinds.push_back(cls->GetClassID());
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds.back(), "Aircheck");
    page->resize(520, 360);
    page->show();
    RunGuiUntilIdle();
    SaveScreenshot(*page, "encoder_page_connections");

    // The effects with their priorities.
    TRef<TQuietPlugin> plugin = CreateObject<TQuietPlugin>(Instance());
    plugin->SetPriority(5);
    // The plugin is added while the page is open, so its row has to appear without a reload.
    fEncoder->GetDSPPlugins()->Add(TRef<IInterface>(static_cast<IBassDSPPlugin*>(plugin.Get())));
    RunGuiUntilIdle();
    TBassDSPPluginsListTreeView& plugins = *page->PluginsPage()->View();
    ASSERT_EQ(plugins.Model().rowCount(), 1);
    EXPECT_EQ(plugins.Model().index(0, 0).data().toString().toStdString(), "Quiet");
    EXPECT_EQ(plugins.Model().index(0, 1).data().toString().toStdString(), "5");

    // The configuration program shows the servers only.
    TFormPtr<TBassStreamingConfigPageForm> offline(static_cast<TBassStreamingConfigPageForm*>(
        TBassStreamingConfigPageForm::Class.CreatePage(nullptr, Instance(), false)));
    TEncoderConnectionListTreeView& plain = *offline->ConnectionsPage()->View();
    // In the configuration program the state and listener columns still exist in the view but are
    // hidden.
    EXPECT_TRUE(plain.isColumnHidden(1) && plain.isColumnHidden(2));
}

// Gives the encoder settings that differ from each other, checks how the page shows them, then
// edits nearly all of them and saves. The result is checked twice, on the encoder and in the
// stored configuration.
TEST_F(EncoderWindows, TheEncoderPageLoadsAndAppliesTheEncodersSettings) {
    {
        // The braces end the bracket before the page is created, so the page loads settings whose
        // update is complete.
        TUpdateBracket bracket(*fEncoder);
        // The device number is not the row in the list: number 5 is expected at row 1, and
        // choosing row 0 further down gives device 0.
        fEncoder->SetRecordDevice(5);
        fEncoder->SetBufferSize(800);
        fEncoder->SetRecordDelay(200);
        fEncoder->SetOptions({eoLinkOnAir});
    }
    const TRef<IStrings> outputs = GetBassManager(Instance())->GetDeviceList();
    // Both the first and the second output are used below, so the test stops here if there are
    // fewer than two.
    ASSERT_GE(outputs->GetCount(), 2);
    {
        TUpdateBracket bracket(*fEncoder);
        // One number carries both parts, device times 65536 plus speakers, so the division gives
        // the device and the remainder the speakers. A value of 131075, for example, would be
        // device 2 with speakers 3.
        fEncoder->SetPlaybackDevice(static_cast<int>(outputs->GetData(1) / 65536));
        fEncoder->SetPlaybackSpeakers(static_cast<int>(outputs->GetData(1) % 65536));
    }
    TFormPtr<TBassStreamingConfigPageForm> page(static_cast<TBassStreamingConfigPageForm*>(
        TBassStreamingConfigPageForm::Class.CreatePage(nullptr, Instance(), true)));
    EXPECT_EQ(page->RecordDevices()->count(), 2);
    EXPECT_EQ(page->RecordDevices()->currentIndex(), 1);
    EXPECT_EQ(page->PlaybackDevices()->itemText(0).toStdString(), "No local output");
    EXPECT_EQ(page->PlaybackDevices()->count(), outputs->GetCount() + 1);
    // Row 0 stands for no local output, so each output sits one row below its index: output 1 is
    // at row 2, and choosing row 1 later selects output 0.
    EXPECT_EQ(page->PlaybackDevices()->currentIndex(), 2);
    EXPECT_EQ(page->SamplerateEdit()->text().toStdString(), std::to_string(kRate));
    EXPECT_EQ(page->BufferSizeBox()->value(), 800);
    EXPECT_EQ(page->RecordDelayBox()->value(), 200);
    ASSERT_EQ(page->OptionsList()->count(), 2);
    // Row 0 is the eoLinkOnAir option and row 1 is eoSampleFloat. The test swaps the two ticks
    // below.
    EXPECT_EQ(page->OptionsList()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(page->OptionsList()->item(1)->checkState(), Qt::Unchecked);

    // Text that is not a number must leave the encoder's sample rate as it was, without stopping
    // the other fields from being saved.
    page->SamplerateEdit()->setText("not a rate");
    page->RecordSamplerateEdit()->setText("22050");
    page->BufferSizeBox()->setValue(1200);
    page->RecordDevices()->setCurrentIndex(0);
    page->PlaybackDevices()->setCurrentIndex(1);
    page->OptionsList()->item(0)->setCheckState(Qt::Unchecked);
    page->OptionsList()->item(1)->setCheckState(Qt::Checked);
    // Saves in two places at once: the encoder takes the new values, and they are written to the
    // configuration under "encoder".
    page->SaveConfig();
    EXPECT_EQ(fEncoder->GetSamplerate(), kRate);
    EXPECT_EQ(fEncoder->GetRecordSamplerate(), 22050);
    EXPECT_EQ(fEncoder->GetBufferSize(), 1200);
    EXPECT_EQ(fEncoder->GetRecordDevice(), 0);
    EXPECT_EQ(fEncoder->GetPlaybackDevice(), static_cast<int>(outputs->GetData(0) / 65536));
    EXPECT_EQ(fEncoder->GetPlaybackSpeakers(), static_cast<int>(outputs->GetData(0) % 65536));
    EXPECT_EQ(fEncoder->GetOptions(), TEncoderOptions{eoSampleFloat});
    IConfiguration& config = *fInstance->fConfig;
    // The fallback values passed here differ from the expected ones, so a setting that was not
    // written fails the check.
    EXPECT_EQ(config.ReadInteger("encoder", "General", "BufferSize", 0), 1200);
    EXPECT_EQ(config.ReadInteger("encoder", "Record", "SampleRate", 0), 22050);
    EXPECT_EQ(config.ReadString("encoder", "Options", "SampleFloat", ""), "on");
    EXPECT_EQ(config.ReadString("encoder", "Options", "LinkOnAir", ""), "off");

    // Tab 0, with the connections, is left out, as another test already takes its screenshot.
    for (int tab = 1; tab < 4; ++tab) {
        page->Tabs()->setCurrentIndex(tab);
        page->resize(520, 360);
        page->show();
        RunGuiUntilIdle();
        SaveScreenshot(*page, "encoder_page_tab" + std::to_string(tab));
        EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{}) << tab;
    }
}

// Fills a connection, opens its dialog, changes a few fields and applies them. The fields that
// were not touched must come back exactly as they were, and those with unusable input must keep a
// valid value.
TEST_F(EncoderWindows, TheIcecastDialogRoundTripsEveryField) {
    TRef<TIcecastEncoderConnection> connection = NewConnection<TIcecastEncoderConnection>();
    connection->SetHostname("stream.example");
    connection->SetPort(8010);
    connection->SetPassword("hackme");
    // 100 is not among the bitrates the dialog offers, so the box falls back to 32. Applying then
    // stores 32, even though nobody touched the field.
    connection->SetBitrate(100);
    connection->SetMode(amJointStereo);
    // Quotes, a semicolon and a dollar sign are in the options on purpose: the dialog must hand
    // the text back unchanged, without quoting or trimming it.
    connection->SetEncoderOptions("--abr 'x; $(y)'");
    connection->SetConnectDelay(7);
    connection->SetReconnectDelay(30);
    connection->SetCountListeners(false);
    connection->SetTitle("Station");
    connection->SetGenre("Jazz");
    connection->SetLogFormat("%b");
    connection->SetTitleUpdateDelay(12);
    connection->SetMount("/live");
    connection->SetAudioFormat(sfOggVorbis);
    connection->SetCustomCaption("Main");
    const TRef<IInterface> object(static_cast<IEncoderConnection*>(connection.Get()));
    TFormPtr<TBaseConfigForm> form(
        TIcecastEncoderConnectionConfigForm::Class.CreateConfigForm(nullptr, Instance(), object, nullptr));
    auto* dialog = static_cast<TIcecastEncoderConnectionConfigForm*>(form.get());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Configure Encoder Connection");
    EXPECT_EQ(dialog->HostEdit()->text().toStdString(), "stream.example");
    EXPECT_EQ(dialog->PortEdit()->text().toStdString(), "8010");
    EXPECT_EQ(dialog->BitrateBox()->currentText().toStdString(), "32");
    // The rows follow the order of the mode values: joint stereo is row 2, and row 0, chosen
    // below, is mono.
    EXPECT_EQ(dialog->ModeBox()->currentIndex(), 2);
    EXPECT_EQ(dialog->MountEdit()->text().toStdString(), "/live");
    EXPECT_EQ(dialog->AudioFormatBox()->currentText().toStdString(), "Ogg Vorbis");
    EXPECT_EQ(dialog->DelayBox()->value(), 12);
    EXPECT_EQ(dialog->CustomCaptionEdit()->text().toStdString(), "Main");
    // The instance has a single region here, so there is nothing to choose and the dialog leaves
    // its regions page out.
    EXPECT_FALSE(dialog->RegionsShown());

    // A port that cannot be read as a number is ignored on Apply, so the connection keeps 8010.
    dialog->PortEdit()->setText("eighty");
    dialog->ModeBox()->setCurrentIndex(0);
    dialog->AudioFormatBox()->setCurrentIndex(0);
    dialog->PublicBox()->setChecked(false);
    dialog->Apply();
    EXPECT_EQ(connection->GetPort(), 8010);
    EXPECT_EQ(connection->GetBitrate(), 32);
    EXPECT_EQ(connection->GetMode(), amMono);
    EXPECT_EQ(connection->GetAudioFormat(), sfMP3);
    EXPECT_FALSE(connection->GetPublic());
    // From here on the test reads mostly fields it never edited, to catch any that the dialog
    // loses or resets between loading and Apply.
    EXPECT_EQ(connection->GetEncoderOptions(), "--abr 'x; $(y)'");
    EXPECT_EQ(connection->GetPassword(), "hackme");
    EXPECT_EQ(connection->GetConnectDelay(), 7);
    EXPECT_EQ(connection->GetReconnectDelay(), 30);
    EXPECT_FALSE(connection->GetCountListeners());
    EXPECT_EQ(connection->GetTitle(), "Station");
    EXPECT_EQ(connection->GetGenre(), "Jazz");
    EXPECT_EQ(connection->GetLogFormat(), "%b");
    EXPECT_EQ(connection->GetIncludeItemTypes(), kDefaultTitleItemTypes);
    // With the regions page hidden, Apply must not empty the set: region 0 stays.
    EXPECT_EQ(connection->GetRegions(), (TRegions{0}));

    for (int tab : {0, 1}) {
        dialog->Pages()->setCurrentIndex(tab);
        dialog->show();
        RunGuiUntilIdle();
        SaveScreenshot(*dialog, "icecast_dialog_tab" + std::to_string(tab));
        EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{}) << tab;
    }

    // Each kind has its dialog; the common bases are chosen for nothing.
    const TRef<IInterface> shoutcast(
        static_cast<IEncoderConnection*>(NewConnection<TShoutcastEncoderConnection>().Get()));
    const TRef<IInterface> aircheck(
        static_cast<IEncoderConnection*>(NewConnection<TAircheckEncoderConnection>().Get()));
    // A server dialog scores 3 for its own kind and 0 for the other. Both kinds share base
    // interfaces, so without the 0 the wrong dialog could be picked.
    EXPECT_EQ(TIcecastEncoderConnectionConfigForm::Class.SupportsObject(object), 3);
    EXPECT_EQ(TIcecastEncoderConnectionConfigForm::Class.SupportsObject(shoutcast), 0);
    EXPECT_EQ(TShoutcastEncoderConnectionConfigForm::Class.SupportsObject(shoutcast), 3);
    EXPECT_EQ(TShoutcastEncoderConnectionConfigForm::Class.SupportsObject(object), 0);
    EXPECT_EQ(TAircheckEncoderConnectionConfigForm::Class.SupportsObject(aircheck), 2);
    EXPECT_EQ(TAircheckEncoderConnectionConfigForm::Class.SupportsObject(object), 0);
}

TEST_F(EncoderWindows, TheRegionsPageRebuildsTheRegionsFromItsBoxes) {
    // One region: the page is hidden and region 0 stays.
    TRef<TShoutcastEncoderConnection> single = NewConnection<TShoutcastEncoderConnection>();
    single->SetRegions({0});
    TFormPtr<TBaseConfigForm> form(TShoutcastEncoderConnectionConfigForm::Class.CreateConfigForm(
        nullptr, Instance(), TRef<IInterface>(static_cast<IEncoderConnection*>(single.Get())), nullptr));
    auto* dialog = static_cast<TShoutcastEncoderConnectionConfigForm*>(form.get());
    EXPECT_FALSE(dialog->RegionsShown());
    dialog->Apply();
    EXPECT_EQ(single->GetRegions(), (TRegions{0}));

    // Three regions: the ticked ones only; a region beyond the list goes.
    fInstance->fRegions.Add("North");
    fInstance->fRegions.Add("South");
    TRef<TShoutcastEncoderConnection> multi = NewConnection<TShoutcastEncoderConnection>();
    // Region 1 has a row in the list and region 5 has none.
    multi->SetRegions({1, 5});
    TFormPtr<TBaseConfigForm> form3(TShoutcastEncoderConnectionConfigForm::Class.CreateConfigForm(
        nullptr, Instance(), TRef<IInterface>(static_cast<IEncoderConnection*>(multi.Get())), nullptr));
    auto* dialog3 = static_cast<TShoutcastEncoderConnectionConfigForm*>(form3.get());
    EXPECT_TRUE(dialog3->RegionsShown());
    ASSERT_EQ(dialog3->RegionList()->count(), 3);
    EXPECT_EQ(dialog3->RegionList()->item(1)->text().toStdString(), "North");
    EXPECT_EQ(dialog3->RegionList()->item(1)->checkState(), Qt::Checked);
    dialog3->RegionList()->item(2)->setCheckState(Qt::Checked);
    dialog3->Apply();
    // Row 1 was ticked from the start and row 2 was ticked by the test. Region 5 has no box to be
    // ticked, so it drops out when the set is rebuilt.
    EXPECT_EQ(multi->GetRegions(), (TRegions{1, 2}));
    // The page is found by counting back from the last tab.
    dialog3->Pages()->setCurrentIndex(dialog3->Pages()->count() - 3);
    dialog3->show();
    RunGuiUntilIdle();
    SaveScreenshot(*dialog3, "shoutcast_dialog_regions");
    EXPECT_EQ(LayoutProblems(*dialog3), std::vector<std::string>{});
}

// Checks that the encoder format is edited on a copy which the dialog holds until Apply, while the
// other fields are loaded from and saved to the connection as usual.
TEST_F(EncoderWindows, TheAircheckDialogEditsACopyOfTheFileFormat) {
    TRef<TAircheckEncoderConnection> connection = NewConnection<TAircheckEncoderConnection>();
    connection->SetDirectory("/srv/aircheck");
    connection->SetFilenameFormat("Show-%Y-%M-%D");
    connection->SetSplitDuration(60);
    TFormPtr<TBaseConfigForm> form(TAircheckEncoderConnectionConfigForm::Class.CreateConfigForm(
        nullptr, Instance(), TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())), nullptr));
    auto* dialog = static_cast<TAircheckEncoderConnectionConfigForm*>(form.get());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Configure Aircheck");
    EXPECT_EQ(dialog->DirectoryEdit()->text().toStdString(), "/srv/aircheck");
    EXPECT_EQ(dialog->FilenameFormatEdit()->text().toStdString(), "Show-%Y-%M-%D");
    EXPECT_EQ(dialog->SplitDurationBox()->value(), 60);
    EXPECT_EQ(dialog->FormatSummary()->text().toStdString(), connection->GetEncoderSettings()->GetSummary());

    std::vector<std::string> asked;
    // Replaces the folder dialog, which would wait for a user. It records the title and start
    // folder it was given and answers with a fixed path; its optional result leaves room for
    // having no choice at all.
    dialog->ChooseFolder = [&](const std::string& iTitle, const std::string& iStart) {
        asked = {iTitle, iStart};
        return std::optional<std::string>("/srv/other");
    };
    dialog->BrowseClick();
    // Browsing has to start at the directory now in the edit field, and the chosen path is
    // expected on the connection after Apply.
    EXPECT_EQ(asked, (std::vector<std::string>{"Select directory", "/srv/aircheck"}));
    dialog->SplitDurationBox()->setValue(15);
    // The copy goes back to the connection on Apply, not before.
    const TEncoderFileFormat before = connection->GetEncoderSettings()->GetAudioFormat();
    // Picks format 0, or format 1 if 0 is already in use, so the change is real whatever the
    // default format is.
    const TEncoderFileFormat other =
        before == TEncoderFileFormat(0) ? TEncoderFileFormat(1) : TEncoderFileFormat(0);
    dialog->SettingsCopy()->SetAudioFormat(other);
    // The connection still has its old format although the copy has changed. If the dialog edited
    // the connection's own settings, this would fail.
    EXPECT_EQ(connection->GetEncoderSettings()->GetAudioFormat(), before);
    dialog->Apply();
    EXPECT_EQ(connection->GetDirectory(), "/srv/other");
    EXPECT_EQ(connection->GetSplitDuration(), 15);
    EXPECT_EQ(connection->GetEncoderSettings()->GetAudioFormat(), other);

    dialog->show();
    RunGuiUntilIdle();
    SaveScreenshot(*dialog, "aircheck_dialog");
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
}

} // namespace
} // namespace korvandi::test
