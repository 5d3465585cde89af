// The button, static text, image and comment viewer screen objects on the
// program's instance: action lists run by clicks, remote commands with
// hostile texts, their keys, pictures that do not load and comments of
// dropped items.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <fstream>

#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "core/object/message_dispatcher.h"
#include "core/object/observable.h"
#include "gui/drag_data.h"
#include "on_air_fixture.h"
#include "playback_view_fixture.h"
#include "playout/gui/button_tool_windows.h"
#include "playout/gui/static_screen_objects.h"
#include "gui/image_store.h"
#include "support/test_action.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::RunGuiUntilIdle;

// Gives the tests an instance, windows on it and a record of the test actions that ran. A test
// calls Make first, since Window, Fill and Remote all use the instance; then it fills action
// lists, clicks or sends commands, and asks Runs what happened since the last look.
class ButtonScreenObjectsTest : public test::OnAirFixture {
protected:
    // Test actions find the recorder through this global pointer, so it has to be cleared again
    // before fRuns goes away with the fixture.
    ButtonScreenObjectsTest() { test::gActionRuns = &fRuns; }
    ~ButtonScreenObjectsTest() override {
        test::gActionRuns = nullptr;
        // The base fixture is destroyed after this body, so emptying the vector here ends the
        // windows while the instance still exists. The idle run then works off any events they
        // left behind.
        fWindows.clear();
        RunGuiUntilIdle();
    }
    void Make() {
        MakeInstance();
        // The factory has to know the test actions before a stored list that names them can be
        // loaded back into a window.
        test::RegisterTestActions(*fInstance->GetFactory());
    }
    // Creates a window through its class object, hands it to fWindows and shows it. The reference
    // stays good when later calls make the vector grow, because the vector holds pointers and not
    // the windows themselves. The checks are EXPECT and not ASSERT, as a fatal assertion can only
    // be used in a function returning void.
    template <class T> T& Window() {
        auto* window = static_cast<T*>(T::Class.CreateToolWindow(nullptr, TRef<IInstanceData>(fInstance)));
        fWindows.emplace_back(window);
        window->resize(200, 60);
        window->SetPlaced(true);
        EXPECT_TRUE(test::ShowExposed(*window));
        EXPECT_TRUE(RunGuiUntilIdle());
        return *window;
    }
    // Adds one test action per text, in the given order. The text is what a run is recorded under,
    // and "fail now" also makes the action fail.
    void Fill(IActionList& ioList, const std::vector<std::string>& iTexts) {
        for (const std::string& text : iTexts) {
            auto action = CreateObject<test::TTestAction>(TRef<IInstanceData>(fInstance));
            action->SetText(text);
            ioList.Add(TRef<IInterface>(static_cast<IAction*>(action.Get())));
        }
    }
    // The runs recorded since the last call.
    std::vector<std::string> Runs() {
        std::vector<std::string> runs = fRuns.Items();
        // fSeen is the index of the first run not yet returned. After two runs were read it is 2,
        // so the next call copies from the third entry on and a test need not clear the recorder
        // between its steps.
        std::vector<std::string> fresh(runs.begin() + static_cast<std::ptrdiff_t>(fSeen), runs.end());
        fSeen = runs.size();
        return fresh;
    }
    // A command as a remote hands it over, through the window's queue.
    void Remote(const std::string& iText) {
        // The command takes effect when the queue is worked off, so the idle run has to come
        // before any check. A failed ASSERT here leaves this helper only, not the calling test.
        fInstance->GetRemoteController()->ExecuteCommand(iText);
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    IConfiguration& Config() { return ConfigOf(*fInstance); }

    test::TRecorder<> fRuns;
    size_t fSeen = 0;
    // Owns the windows made by Window until the destructor empties it.
    std::vector<TFormPtr<TBaseToolWindowForm>> fWindows;
};

TEST_F(ButtonScreenObjectsTest, SimpleButtonRunsItsListStoredOnOneLine) {
    Make();
    auto& button = Window<TButtonToolWindowForm>();
    EXPECT_EQ(button.GetCaption(), "Simple Button (Button)");
    Fill(*button.ActionList(), {"first", "second"});
    button.SetButtonCaption("Jingle");
    button.SaveToConfig("screenobjects", "ScreenObject0");
    const std::string stored = Config().ReadString("screenobjects", "ScreenObject0", "Actions", "");
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_NE(stored.find("first"), std::string::npos);

    // Nothing is filled into this second window by hand, so the two runs after its click come from
    // the stored section, in the order they were stored.
    auto& copy = Window<TButtonToolWindowForm>();
    copy.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(copy.GetCaption(), "Simple Button (Jingle)");
    QTest::mouseClick(copy.Button(), Qt::LeftButton);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"first 0 0", "second 0 0"}));

    // An action that fails is logged by the list, which goes on, and the
    // person who clicked sees it.
    {
        auto& failing = Window<TButtonToolWindowForm>();
        Fill(*failing.ActionList(), {"fail now", "skipped"});
        // Takes the error prompt raised by the click, so it has to exist before the click. The one
        // answer, 0, serves the one message expected.
        test::TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        QTest::mouseClick(failing.Button(), Qt::LeftButton);
        // The failing action is recorded although it fails, and the action after it does not run.
        EXPECT_EQ(Runs(), (std::vector<std::string>{"fail now 0 0"}));
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
        EXPECT_EQ(prompts.Messages[0].Text, "Error executing action Test fail now: failed fail now");
    }

    // A stored list that does not parse leaves the list empty and says nothing;
    // an empty list is stored as an empty value.
    for (const std::string& broken : {std::string("<ActionList><Action"), std::string("not xml at all"),
                                      std::string(1 << 20, '<')}) {
        // On the first pass the copy still holds the two actions loaded above, so a count of 0
        // shows that a failed load empties the list instead of keeping the old one. The last text
        // is 1,048,576 opening brackets, hence the shortened text in the failure message.
        Config().WriteString("screenobjects", "ScreenObject0", "Actions", broken);
        copy.LoadFromConfig("screenobjects", "ScreenObject0");
        EXPECT_EQ(copy.ActionList()->GetCount(), 0) << broken.substr(0, 20);
    }
    QTest::mouseClick(copy.Button(), Qt::LeftButton);
    EXPECT_TRUE(Runs().empty());
    copy.SaveToConfig("screenobjects", "ScreenObject1");
    // The default "x" tells a key written with an empty value from a key that was not written,
    // which would read back as "x".
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject1", "Actions", "x"), "");
}

TEST_F(ButtonScreenObjectsTest, SimpleButtonCommands) {
    Make();
    auto& button = Window<TButtonToolWindowForm>();
    button.SetRemoteID("JINGLE");
    // Taken before any caption is set, for comparison after the huge caption at the end.
    const int width = button.width();
    // The full state expected after a command. A command that must be refused is a row that
    // repeats the values of the row before it.
    struct TCase {
        std::string Command;
        std::string Caption;
        TFontDesc Font;
    };
    const TFontDesc start = button.GetButtonFont();
    const auto font = [&](std::string iName, int iSize, int iStyle, TColor iColor) {
        return TFontDesc{std::move(iName), iSize, iStyle, iColor};
    };
    // The rows run on one button and build on each other, so their order matters. The remote ID
    // matches in either case but only as a whole word: JINGLES leaves the caption alone. Sizes are
    // held between 1 and kMaxFontPoints, so 0 and -4 both give 1. A style of 255 ends as 15, its
    // low four bits, while a style too long for a number leaves the earlier 3 in place.
    const std::vector<TCase> cases = {
        {"JINGLE TEXT Hello world", "Hello world", start},
        {"jingle TEXT \"\"", "", start},
        {"JINGLE TEXT", "", start},
        {"JINGLE TEXT  spaced ", "spaced", start},
        {"JINGLES TEXT Other", "spaced", start},
        {"JINGLE FONTCOLOR #00FF00", "spaced", font("Tahoma", 8, 0, 0x00FF00)},
        {"JINGLE FONTCOLOR 00FF00", "spaced", font("Tahoma", 8, 0, 0x00FF00)},
        {"JINGLE FONTCOLOR #00FG00", "spaced", font("Tahoma", 8, 0, 0x00FF00)},
        {"JINGLE FONTNAME Arial", "spaced", font("Arial", 8, 0, 0x00FF00)},
        {"JINGLE FONTSIZE 99999999999", "spaced", font("Arial", kMaxFontPoints, 0, 0x00FF00)},
        {"JINGLE FONTSIZE 0", "spaced", font("Arial", 1, 0, 0x00FF00)},
        {"JINGLE FONTSIZE -4", "spaced", font("Arial", 1, 0, 0x00FF00)},
        {"JINGLE FONTSIZE 12", "spaced", font("Arial", 12, 0, 0x00FF00)},
        {"JINGLE FONTSTYLE 3", "spaced", font("Arial", 12, fsBold | fsItalic, 0x00FF00)},
        {"JINGLE FONTSTYLE 99999999999999999999999", "spaced", font("Arial", 12, fsBold | fsItalic, 0x00FF00)},
        {"JINGLE FONTSTYLE 255", "spaced", font("Arial", 12, 15, 0x00FF00)},
    };
    for (const TCase& c : cases) {
        Remote(c.Command);
        EXPECT_EQ(button.GetButtonCaption(), c.Caption) << c.Command;
        EXPECT_EQ(button.GetButtonFont(), c.Font) << c.Command;
    }
    // The rows above read the form's own values; these lines check that they also reached the
    // widget that is drawn.
    EXPECT_EQ(button.Button()->palette().color(QPalette::ButtonText), QColor(0, 255, 0));
    EXPECT_EQ(button.Button()->font().pointSize(), 12);
    EXPECT_EQ(button.GetDefaultHeight(), 16 + 14);

    // A megabyte of caption neither fails nor widens the window.
    const std::string huge(1 << 20, 'W');
    // Called on the window directly, a command comes without the remote ID that Remote needs in
    // front.
    button.ExecuteCommand("TEXT " + huge);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(button.GetButtonCaption().size(), huge.size());
    EXPECT_EQ(button.width(), width);
}

TEST_F(ButtonScreenObjectsTest, ExtendedToggleRunsOneListPerStateAndShowsItsCaption) {
    Make();
    auto& button = Window<TALButtonToolWindowForm>();
    Fill(*button.ActivateActions(), {"on"});
    Fill(*button.DeactivateActions(), {"off"});
    button.SetStateCaption(bsActive, "LIVE");
    button.SetStateCaption(bsDisabled, "LOCKED");
    // Both helpers read the widget at the moment of the call, so they show what the user sees and
    // not what the form has stored.
    const auto caption = [&] { return button.Button()->text().toStdString(); };
    const auto colour = [&] { return button.Button()->GetColor(); };

    // Plain style: every click runs the activate list and it never turns active.
    EXPECT_EQ(caption(), "Button");
    button.Click();
    button.Click();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"on 0 0", "on 0 0"}));
    button.ExecuteCommand("ACTIVATE");
    EXPECT_FALSE(button.GetActive());
    EXPECT_EQ(caption(), "Button");

    // From here a click runs the list of the state being entered: "on" when the button turns
    // active, "off" when it turns back.
    button.SetStyle(TALButtonStyle::Toggle);
    QTest::mouseClick(button.Button(), Qt::LeftButton);
    EXPECT_TRUE(button.GetActive());
    EXPECT_EQ(caption(), "LIVE");
    // Whether the widget counts the pointer as over it after a simulated click is not fixed, so
    // the expected colour follows what the widget itself reports.
    EXPECT_EQ(colour(), ToQColor(button.Skin().GetColor(button.Button()->IsMouseOver() ? bsActiveHover : bsActive)));
    QTest::mouseClick(button.Button(), Qt::LeftButton);
    EXPECT_FALSE(button.GetActive());
    EXPECT_EQ(caption(), "Button");
    EXPECT_EQ(Runs(), (std::vector<std::string>{"on 0 0", "off 0 0"}));

    // Remote activation changes the state without running a list.
    button.ExecuteCommand("ACTIVATE");
    EXPECT_TRUE(button.GetActive());
    button.ExecuteCommand("DEACTIVATE");
    EXPECT_FALSE(button.GetActive());
    EXPECT_TRUE(Runs().empty());

    // Disabled: the Disabled caption (else the default), and clicks do nothing.
    button.ExecuteCommand("DISABLE");
    EXPECT_EQ(caption(), "LOCKED");
    EXPECT_EQ(colour(), ToQColor(button.Skin().GetColor(bsDisabled)));
    QTest::mouseClick(button.Button(), Qt::LeftButton);
    button.Click();
    EXPECT_TRUE(Runs().empty());
    EXPECT_FALSE(button.GetActive());
    // An empty text in quotes removes the state's caption, and the default caption shows through
    // again.
    button.ExecuteCommand("DISABLEDTEXT \"\"");
    EXPECT_EQ(caption(), "Button");
    // The hover checks need an enabled button, since the disabled state has its own caption and
    // colour.
    button.ExecuteCommand("ENABLE");

    // Under the mouse the hover caption shows only when one is set.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is sent by hand, so the hover state does not depend on where the real pointer is.
    QApplication::sendEvent(button.Button(), &enter);
    EXPECT_EQ(caption(), "Button");
    // The command arrives while the button is hovered and has to change the drawn caption at once,
    // without another mouse event.
    button.ExecuteCommand("INACTIVEHOVERTEXT Press me");
    EXPECT_EQ(caption(), "Press me");
    EXPECT_EQ(colour(), ToQColor(button.Skin().GetColor(bsInactiveHover)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button.Button(), &leave);
    EXPECT_EQ(caption(), "Button");
}

TEST_F(ButtonScreenObjectsTest, ExtendedButtonCommandsAndKeys) {
    Make();
    auto& button = Window<TALButtonToolWindowForm>();
    struct TCase {
        std::string Command;
        std::string Default, Inactive, Active;
    };
    // One button takes all rows in turn. A quoted empty text clears a caption, but ACTIVETEXT with
    // nothing after it changes nothing, and neither does the lower case command. ACTIVEHOVERTEXT
    // leaves the three columns as they were; its own caption is checked after the loop.
    for (const TCase& c : std::vector<TCase>{{"TEXT On air", "On air", "", ""},
                                             {"INACTIVETEXT Ready", "On air", "Ready", ""},
                                             {"ACTIVETEXT Live now", "On air", "Ready", "Live now"},
                                             {"ACTIVEHOVERTEXT Stop?", "On air", "Ready", "Live now"},
                                             {"TEXT \"\"", "", "Ready", "Live now"},
                                             {"ACTIVETEXT", "", "Ready", "Live now"},
                                             {"activetext lower", "", "Ready", "Live now"}}) {
        button.ExecuteCommand(c.Command);
        EXPECT_EQ(button.GetDefaultCaption(), c.Default) << c.Command;
        EXPECT_EQ(button.GetStateCaption(bsInactive), c.Inactive) << c.Command;
        EXPECT_EQ(button.GetStateCaption(bsActive), c.Active) << c.Command;
    }
    EXPECT_EQ(button.GetStateCaption(bsActiveHover), "Stop?");
    EXPECT_EQ(button.GetCaption(), "Extended Button ()");

    // The skin's per-state font commands and the plain ones for every state.
    button.ExecuteCommand("ACTIVEFONTCOLOR #FF0000");
    // The command gives red, green, blue, while TColor keeps red in the lowest byte, so #FF0000 is
    // stored as 0x0000FF. The inactive state keeps its colour 0.
    EXPECT_EQ(button.Skin().GetFont(bsActive).Color, 0x0000FFu);
    EXPECT_EQ(button.Skin().GetFont(bsInactive).Color, 0u);
    button.ExecuteCommand("FONTSIZE 99999999999");
    for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled})
        EXPECT_EQ(button.Skin().GetFont(state).Size, kMaxFontPoints);
    button.ExecuteCommand("INACTIVEFONTSIZE 20");
    EXPECT_EQ(button.Skin().GetFont(bsInactive).Size, 20);
    // The button is inactive at this point, so the widget shows the inactive state's font.
    EXPECT_EQ(button.Button()->font().pointSize(), 20);

    // Keys: a toggle stored active at startup comes back active; the same
    // keys with the plain style come back inactive.
    button.SetStyle(TALButtonStyle::Toggle);
    button.SetDefaultActive(true);
    button.SetDefaultCaption("Mic");
    Fill(*button.DeactivateActions(), {"mute"});
    button.SaveToConfig("screenobjects", "ScreenObject0");
    const auto keys = Config().ReadSectionValues("screenobjects", "ScreenObject0");
    // Each entry is compared whole, so "ActivateActions=" passes only if the empty list was
    // written as a key with an empty value.
    for (const char* key : {"Style=Toggle", "DefaultActive=on", "DefaultCaption=Mic", "InactiveCaption=Ready",
                            "ActiveHoverCaption=Stop?", "ActivateActions=", "InactiveFontFontSize=20"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    auto& copy = Window<TALButtonToolWindowForm>();
    copy.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_TRUE(copy.GetActive());
    // Being active, the copy shows the stored active caption and not the default caption "Mic",
    // which appears only in the window's title.
    EXPECT_EQ(copy.Button()->text().toStdString(), "Live now");
    EXPECT_EQ(copy.DeactivateActions()->GetCount(), 1);
    EXPECT_EQ(copy.GetCaption(), "Extended Button (Mic)");
    // An unknown style name leaves the style the window already has, here Toggle from the load
    // before.
    Config().WriteString("screenobjects", "ScreenObject0", "Style", "Flashing");
    copy.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(copy.GetStyle(), TALButtonStyle::Toggle);
    Config().WriteString("screenobjects", "ScreenObject0", "Style", "Button");
    copy.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_FALSE(copy.GetActive());
}

TEST_F(ButtonScreenObjectsTest, StaticTextRunsItsClickCommandAndTakesRemoteChanges) {
    Make();
    auto& text = Window<TStaticTextToolWindowForm>();
    text.SetRemoteID("NOTE");
    auto* remotes = dynamic_cast<IObservable*>(fInstance->GetRemoteController().Get());
    ASSERT_NE(remotes, nullptr);
    test::TRecorder<> executed;
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // Listens to the remote controller to see which commands a click on the text hands over. Only
    // EXECUTE messages are kept, by their first data item, the command text.
    const TMessageHandle listener = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) {
            if (iMessage->GetMessageType() == "EXECUTE") executed.Add(iMessage->GetData(0).AsString());
        },
        true);
    remotes->AddObserver(listener);

    // No command: a click does nothing.
    QTest::mouseClick(text.TextPanel(), Qt::LeftButton);
    // Without the idle run the zero would prove nothing, as a command might still be waiting in
    // the queue.
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(executed.Count(), 0u);
    // The semicolon separates commands: the click sends two, in the order written.
    text.SetClickCommand("AUTOMATION 1 ON;PLAYLIST 1 NEXT");
    QTest::mouseClick(text.TextPanel(), Qt::LeftButton);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(executed.Items(), (std::vector<std::string>{"AUTOMATION 1 ON", "PLAYLIST 1 NEXT"}));
    // The observer is removed before its queue is deleted, so the controller is not left with a
    // handle to a queue that is gone.
    remotes->RemoveObserver(listener);
    dispatcher.DeleteQueue(listener);

    const TTextLook start = text.GetLook();
    struct TCase {
        std::string Command;
        std::string Text;
        TColor Background;
        int Size;
    };
    // The rows build on each other. #0000FF becomes 0xFF0000, as blue is the highest byte of a
    // TColor. The name "blue" and the five digits of #12345 are no colours here and leave the
    // background as it was, and a size beyond the range becomes kMaxFontPoints.
    for (const TCase& c : std::vector<TCase>{{"NOTE TEXT Hello world", "Hello world", start.Background, 24},
                                             {"NOTE BACKGROUNDCOLOR #0000FF", "Hello world", 0xFF0000, 24},
                                             {"NOTE BACKGROUNDCOLOR blue", "Hello world", 0xFF0000, 24},
                                             {"NOTE BACKGROUNDCOLOR #12345", "Hello world", 0xFF0000, 24},
                                             {"NOTE FONTSIZE 99999999999", "Hello world", 0xFF0000, kMaxFontPoints},
                                             {"NOTE TEXT \"\"", "", 0xFF0000, kMaxFontPoints}}) {
        Remote(c.Command);
        EXPECT_EQ(text.GetPanelText(), c.Text) << c.Command;
        EXPECT_EQ(text.GetLook().Background, c.Background) << c.Command;
        EXPECT_EQ(text.GetLook().Font.Size, c.Size) << c.Command;
    }
    EXPECT_EQ(text.TextPanel()->palette().color(QPalette::Window), QColor(0, 0, 255));

    // Remote changes are not stored; an empty click command is not written.
    Remote("NOTE TEXT Studio 2");
    EXPECT_EQ(text.GetCaption(), "Static Text (Studio 2)");
    text.SetClickCommand("");
    // Saving writes the text as it is now, so the one set by the remote command is found in the
    // section.
    text.SaveToConfig("screenobjects", "ScreenObject0");
    const auto keys = Config().ReadSectionValues("screenobjects", "ScreenObject0");
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Text=Studio 2"), keys.end());
    // Counts by prefix, so the key would be found with any value; an empty command leaves no key
    // at all, unlike an empty action list.
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.starts_with("ClickCommand"); }), 0);
}

TEST_F(ButtonScreenObjectsTest, ImageKeepsItsPictureWhenAFileDoesNotLoad) {
    Make();
    auto& image = Window<TImageToolWindowForm>();
    const std::string missing = fData.Path() + "missing.png";
    // A file that is not there still becomes the window's filename, and its name without the
    // folder shows in the title; only the picture stays null and the height 0.
    image.SetFilename(missing);
    EXPECT_TRUE(image.Picture().isNull());
    EXPECT_EQ(image.GetDefaultHeight(), 0);
    EXPECT_EQ(image.GetCaption(), "Image (missing.png)");

    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string good = fData.Path() + "logo.png";
    ASSERT_TRUE(red.save(QString::fromStdString(good)));
    const std::string garbage = fData.Path() + "garbage.png";
    // The file starts with a valid PNG signature, so it looks like a picture by its first bytes
    // and fails only when the rest is decoded.
    std::ofstream(garbage, std::ios::binary) << "\x89PNG\r\n\x1a\nthis is no picture";
    Config().WriteString("screenobjects", "ScreenObject0", "Filename", good);
    image.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(image.GetDefaultHeight(), 30);
    // A named pipe nobody writes would block the window: refused at once.
    const std::string pipe = fData.Path() + "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Broken content, a missing file, a folder and a pipe all behave alike: the filename changes
    // to the new one while the last good picture, 40 by 30, stays.
    for (const std::string& bad : {garbage, missing, fData.Path(), pipe}) {
        image.SetFilename(bad);
        EXPECT_EQ(image.GetFilename(), bad);
        EXPECT_EQ(image.Picture().size(), QSize(40, 30)) << bad;
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    // Centred, not stretched: the middle is red, the corner the panel's.
    const QImage shown = image.ImagePanel()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::red));
    // The loader itself throws; keeping the old picture is the window's part, which catches this.
    EXPECT_THROW(LoadPicture(garbage), EImageError);
    try {
        LoadPicture(pipe);
        ADD_FAILURE() << "a pipe was read";
    } catch (const EImageError& e) {
        EXPECT_EQ(std::string(e.what()), pipe + ": Cannot open file \"" + pipe + "\". Not a regular file");
    }
}

TEST_F(ButtonScreenObjectsTest, CommentViewerShowsTheFirstDroppedItemsComment) {
    Make();
    auto& viewer = Window<TCommentViewerToolWindowForm>();
    EXPECT_EQ(viewer.GetDefaultHeight(), 200);
    EXPECT_EQ(viewer.GetCaption(), "Comment Viewer");
    // Drops a new playlist with one item per comment on the memo and returns whether the drag was
    // accepted on entering. The events go to the viewport, where a text edit receives its drags,
    // with the enter before the drop as in a real drag. Source and data live until the idle run is
    // over, so work put off by the drop can still use them.
    const auto drop = [&](const std::vector<std::string>& iComments) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        for (const std::string& comment : iComments) {
            TRef<IPlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem("/music/a.mp3", {});
            item->SetComment(comment);
            playlist->Add(item);
        }
        test::TTestDragSource source(playlist, -1);
        TDragSourceMimeData data(&source, &source);
        QWidget* target = viewer.Memo()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(RunGuiUntilIdle());
        return enter.isAccepted();
    };
    EXPECT_TRUE(drop({"Intro over the bed", "Second"}));
    EXPECT_EQ(viewer.GetCommentText(), "Intro over the bed");
    // An empty comment is still a comment and replaces the text shown before.
    EXPECT_TRUE(drop({""}));
    EXPECT_EQ(viewer.GetCommentText(), "");
    viewer.Memo()->setPlainText("typed");
    // A playlist without items is accepted as a drag but has no first item, so the typed text
    // stays.
    EXPECT_TRUE(drop({}));
    EXPECT_EQ(viewer.GetCommentText(), "typed");

    // The memo's look under the text windows' key names.
    Config().WriteString("screenobjects", "ScreenObject0", "Alignment", "Right");
    Config().WriteString("screenobjects", "ScreenObject0", "FontSize", "99999999999");
    viewer.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(viewer.Memo()->document()->defaultTextOption().alignment(), Qt::AlignRight);
    // The oversized stored value ends at 14 points, not at kMaxFontPoints as it does with the
    // remote font commands.
    EXPECT_EQ(viewer.Memo()->font().pointSize(), 14);
}

} // namespace
} // namespace korvandi
