/*
 * Exercises windows that are placed on a screen: commands sent to them by identifier, settings
 * stored and read back, the drawn border, and the list, factory adapter and settings dialog that
 * handle them. One recording window type is offered under two class objects, with and without the
 * auto-hide and remote capabilities, so pairs of checks show what a capability changes. The
 * ToolWindow fixture owns the services instance, the remote controller in it and the windows made
 * by NewWindow. The last test stands apart and covers the names of text alignments.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "playout/gui/tool_window.h"
#include "support/gui_idle.h"
#include "support/services_instance.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi::test {
namespace {

// A screen object that can do everything and keeps the commands it gets.
class TRemoteWindow final : public TBaseToolWindowForm {
public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass(const char* iName, TToolWindowCapabilities iCapabilities)
            : TBaseToolWindowForm::TClass(iName), fCapabilities(iCapabilities) {}
        std::string GetClassDescription() const override { return GetClassName() + " window"; }
        TToolWindowCapabilities GetCapabilities() const override { return fCapabilities; }
        // Passes itself to the window, which is how FormClass() can later name the class. The
        // caller owns the returned pointer.
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override {
            return new TRemoteWindow(*this, iOwner, iInstance);
        }

    private:
        TToolWindowCapabilities fCapabilities;
    };
    using TBaseToolWindowForm::TBaseToolWindowForm;
    // Receives the command without the identifier that addressed it: "CLOCK TEXT Hello" is
    // recorded as "TEXT Hello".
    void ExecuteCommand(const std::string& iCommand) override { Commands.push_back(iCommand); }
    std::vector<std::string> Commands;
};

const TRemoteWindow::TClass kRemoteClass("TRemoteWindow", {twcAutoHide, twcRemoteControl});
const TRemoteWindow::TClass kPlainClass("TPlainWindow", {});

// Lets windows find a remote controller through the services they are created with. The controller
// takes the instance when it is created, so the fixture fills the field afterwards.
class TToolWindowInstance final : public TServicesInstance {
public:
    TRef<IRemoteController> GetRemoteController() override { return fRemotes; }
    TRef<IRemoteController> fRemotes;
};

class ToolWindow : public testing::Test {
protected:
    ToolWindow() {
        fInstance->fRemotes = CreateObject<TRemoteController>(Instance());
        // Registered classes can be created by name, which the list needs for entries such as
        // Type=TRemoteWindow. NewWindow does not go through the factory.
        for (const TRemoteWindow::TClass* cls : {&kRemoteClass, &kPlainClass})
            fInstance->GetFactory()->RegisterClass(kToolWindowCategory, cls->GetFactoryClass(), 0);
    }
    // The windows go while their controller and services still exist, then the controller, then
    // the event loop runs for work still queued while fInstance is alive.
    ~ToolWindow() override {
        fWindows.clear();
        fInstance->fRemotes.Reset();
        RunGuiUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    // The cast holds because TClass::CreateToolWindow makes a TRemoteWindow. fWindows keeps
    // ownership, so a test must not delete the result; growing the vector moves the owning
    // pointers, not the windows.
    TRemoteWindow* NewWindow(const TRemoteWindow::TClass& iClass) {
        fWindows.emplace_back(static_cast<TRemoteWindow*>(iClass.CreateToolWindow(nullptr, Instance())));
        return fWindows.back().get();
    }
    IConfiguration& Config() { return fInstance->Config(); }

    TRef<TToolWindowInstance> fInstance = MakeRef<TToolWindowInstance>();
    std::vector<TFormPtr<TRemoteWindow>> fWindows;
};

TEST_F(ToolWindow, RemoteCommandsReachTheWindowTheyAddress) {
    TRemoteWindow* window = NewWindow(kRemoteClass);
    window->SetRemoteID("CLOCK");
    TRemoteWindow* plain = NewWindow(kPlainClass);
    plain->SetRemoteID("CLOCK");
    struct TCase {
        const char* Command;
        std::vector<std::string> Reaches;
    };
    // The first word, taken in upper case, must equal the stored identifier, and a command must
    // follow it. "Clock    FONTSIZE 12  " gives CLOCK and, without the outer spaces, "FONTSIZE
    // 12". CLOCKS and CLOCKTEXT are different words, and a bare CLOCK has nothing to hand on.
    const TCase cases[] = {
        {"CLOCK TEXT Hello", {"TEXT Hello"}},
        {"clock TEXT Hello", {"TEXT Hello"}},
        {"Clock    FONTSIZE 12  ", {"FONTSIZE 12"}},
        {"CLOCKS TEXT Hello", {}},
        {"CLOCK", {}},
        {"CLOCKTEXT", {}},
        {"OTHER TEXT Hello", {}},
    };
    for (const TCase& c : cases) {
        window->Commands.clear();
        fInstance->fRemotes->ExecuteCommand(c.Command);
        // Without this a command still on its way would be missed, and the rows that expect
        // nothing would pass for the wrong reason.
        RunGuiUntilIdle();
        EXPECT_EQ(window->Commands, c.Reaches) << c.Command;
    }
    // Without the capability nothing arrives, whatever is stored.
    EXPECT_EQ(plain->Commands, std::vector<std::string>{});
    // The identifier is compared as stored: a lower-case one matches nothing.
    window->SetRemoteID("clock");
    window->Commands.clear();
    fInstance->fRemotes->ExecuteCommand("clock TEXT Hello");
    RunGuiUntilIdle();
    EXPECT_EQ(window->Commands, std::vector<std::string>{});
}

TEST_F(ToolWindow, SavesAndLoadsItsKeys) {
    TRemoteWindow* window = NewWindow(kRemoteClass);
    window->SetBorderWidth(3);
    window->SetBorderColor(QColor(0x12, 0x34, 0x56));
    window->SetAutoHide(true);
    window->SetRemoteID("CLOCK");
    window->SaveToConfig("screenobjects", "ScreenObject0");
    // Comparing the whole section pins the order of the keys and shows that nothing else is
    // written. Align was not set above, so Top is what a new window has.
    EXPECT_EQ(Config().ReadSectionValues("screenobjects", "ScreenObject0"),
              (std::vector<std::string>{"Align=Top", "BorderWidth=3", "BorderColor=#123456", "AutoHide=on",
                                        "RemoteID=CLOCK"}));

    TRemoteWindow* copy = NewWindow(kRemoteClass);
    // Starts from the other alignment, because a new window is at Top already and would hide a
    // load that skipped the key.
    copy->SetAlign(TToolWindowAlign::Bottom);
    copy->LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(copy->GetAlign(), TToolWindowAlign::Top);
    EXPECT_EQ(copy->GetBorderWidth(), 3);
    EXPECT_EQ(copy->GetBorderColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(copy->GetAutoHide());
    EXPECT_EQ(copy->GetRemoteID(), "CLOCK");

    // Neither "Top" nor "Bottom" keeps the alignment; a negative width is no frame.
    Config().WriteString("screenobjects", "ScreenObject1", "Align", "Left");
    Config().WriteInteger("screenobjects", "ScreenObject1", "BorderWidth", -4);
    copy->SetAlign(TToolWindowAlign::Bottom);
    copy->LoadFromConfig("screenobjects", "ScreenObject1");
    EXPECT_EQ(copy->GetAlign(), TToolWindowAlign::Bottom);
    // The first load left a width of 3, so the 0 shows that a negative value replaces the old
    // width instead of keeping it.
    EXPECT_EQ(copy->GetBorderWidth(), 0);
    EXPECT_EQ(copy->layout()->contentsMargins(), QMargins());

    // A class without the capabilities neither writes nor reads their keys.
    TRemoteWindow* plain = NewWindow(kPlainClass);
    plain->SetAutoHide(true);
    plain->SetRemoteID("X");
    plain->SetAlign(TToolWindowAlign::Bottom);
    plain->SaveToConfig("screenobjects", "ScreenObject2");
    EXPECT_EQ(Config().ReadSectionValues("screenobjects", "ScreenObject2"),
              (std::vector<std::string>{"Align=Bottom", "BorderWidth=0", "BorderColor=#000000"}));
    // Clears the X first: ScreenObject0 holds RemoteID=CLOCK, so an identifier that stays empty
    // proves the key was not read.
    plain->SetRemoteID("");
    plain->LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(plain->GetRemoteID(), "");
}

TEST_F(ToolWindow, TheBorderIsAFrameInTheWindowColour) {
    TRemoteWindow* window = NewWindow(kRemoteClass);
    EXPECT_EQ(window->size(), QSize(305, 151));
    window->SetBorderWidth(5);
    window->SetBorderColor(QColor(200, 0, 0));
    ASSERT_TRUE(ShowExposed(*window));
    RunGuiUntilIdle();
    const QImage picture = window->grab().toImage();
    SaveScreenshot(*window, "tool_window_border");
    const QColor panel = QApplication::palette().color(QPalette::Window);
    ASSERT_NE(panel, QColor(200, 0, 0));
    // A border of 5 on 305 x 151 covers columns 0-4 and 300-304 and rows 0-4 and 146-150. Three
    // points lie on the inner edge of the frame, where a width off by one shows.
    for (const QPoint& frame :
         {QPoint(0, 0), QPoint(4, 75), QPoint(300, 75), QPoint(150, 146), QPoint(304, 150)})
        EXPECT_EQ(picture.pixelColor(frame), QColor(200, 0, 0)) << frame.x() << "," << frame.y();
    // The inside spans columns 5-299 and rows 5-145; its first and last pixels are the ones a
    // frame too wide would cover.
    for (const QPoint& inside : {QPoint(5, 5), QPoint(299, 145), QPoint(150, 75)})
        EXPECT_EQ(picture.pixelColor(inside), panel) << inside.x() << "," << inside.y();
}

TEST_F(ToolWindow, TheListMakesWrappersThatOwnTheirWindowsAndPlacesThemFromTheLast) {
    Config().WriteString("screenobjects", "ScreenObject0", "Type", "TRemoteWindow");
    Config().WriteString("screenobjects", "ScreenObject0", "RemoteID", "A");
    Config().WriteString("screenobjects", "ScreenObject1", "Type", "TPlainWindow");
    Config().WriteString("screenobjects", "ScreenObject1", "Enabled", "off");
    Config().WriteString("screenobjects", "ScreenObject1", "Align", "Bottom");
    TRef<TToolWindowList> list = CreateObject<TToolWindowList>(Instance());
    list->Load();
    ASSERT_EQ(list->GetCount(), 2);
    TBaseToolWindowForm* first = list->GetToolWindow(0);
    TBaseToolWindowForm* second = list->GetToolWindow(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetRemoteID(), "A");
    EXPECT_EQ(second->GetAlign(), TToolWindowAlign::Bottom);
    const TRef<IConfigObject> wrapper = Supports<IConfigObject>(list->GetListItem(1));
    EXPECT_FALSE(wrapper->GetEnabled());
    EXPECT_EQ(wrapper->GetCaption(), "TPlainWindow window");
    EXPECT_FALSE(first->GetPlaced());

    std::vector<int> placed;
    std::vector<std::pair<TBaseToolWindowForm*, TGUID>> requests;
    // The first callback puts a window somewhere, the second serves page requests made later. Both
    // capture locals that are declared after list and would be destroyed before it; the reset of
    // list at the end of the test comes while they still exist.
    list->Place(
        [&](TBaseToolWindowForm& iWindow) { placed.push_back(iWindow.GetTag()); },
        [&](TBaseToolWindowForm* iWindow, const TGUID& iPage) { requests.emplace_back(iWindow, iPage); });
    // The tag is the window's index in the list, so {1, 0} means the last one is placed first.
    EXPECT_EQ(placed, (std::vector<int>{1, 0}));
    EXPECT_TRUE(first->GetPlaced() && second->GetPlaced());
    EXPECT_TRUE(first->isVisible());
    second->RequestConfigPage(kConfigPageCategory);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, second);
    EXPECT_EQ(requests[0].second, kConfigPageCategory);

    // Empties the category so that the values read back can come from Save alone.
    Config().EraseCategory("screenobjects");
    list->Save();
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject0", "Type", ""), "TRemoteWindow");
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject1", "Type", ""), "TPlainWindow");
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject1", "Enabled", ""), "off");
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject1", "Align", ""), "Bottom");

    // first still belongs to its wrapper and must go with the list; a QPointer turns null when its
    // object is deleted.
    QPointer<QWidget> gone(first);
    // A host that frees a placed window with itself leaves the wrapper nothing to free.
    auto* host = new QWidget;
    // A Qt parent deletes its children, so second is gone before its wrapper is released. A
    // wrapper holding a bare pointer would delete it again.
    second->setParent(host);
    delete host;
    list.Reset();
    EXPECT_TRUE(gone.isNull());
}

// The factory holds the adapter, and the adapter gives out a wrapper with the window inside.
// Adapter, window and wrapper report the same class ID.
TEST_F(ToolWindow, TheAdapterMakesWrappersOnly) {
    const TRef<IFactoryClass> adapter = kRemoteClass.GetFactoryClass();
    EXPECT_EQ(adapter->GetClassID(), "TRemoteWindow");
    const TRef<IToolWindowWrapper> wrapper =
        Supports<IToolWindowWrapper>(adapter->CreateInstance(Instance()));
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->GetToolWindow()->FormClass().GetClassID(), "TRemoteWindow");
    EXPECT_EQ(Supports<IUpdateObject>(TRef<IInterface>(wrapper))->GetObjectClassID(), "TRemoteWindow");
    try {
        adapter->CreateInstanceWithParameters(Instance(), {});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Not implemented.");
    }
}

TEST_F(ToolWindow, TheDialogEditsTheWindowsSettings) {
    TRemoteWindow* window = NewWindow(kRemoteClass);
    // Bottom, 2 and blue differ from a new window's Top, 0 and black, so the dialog can show them
    // only by reading this window.
    window->SetAlign(TToolWindowAlign::Bottom);
    window->SetBorderWidth(2);
    window->SetBorderColor(Qt::blue);
    window->SetAutoHide(true);
    window->SetRemoteID("CLOCK");
    TFormPtr<TBaseConfigForm> form(window->CreateConfigForm(nullptr));
    auto* dialog = static_cast<TBaseToolWindowConfigForm*>(form.get());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "TRemoteWindow window");
    EXPECT_EQ(dialog->AlignBox()->currentText().toStdString(), "Bottom");
    EXPECT_TRUE(dialog->AutoHideBox()->isEnabled() && dialog->AutoHideBox()->isChecked());
    EXPECT_EQ(dialog->BorderWidthBox()->value(), 2);
    EXPECT_EQ(dialog->SwatchColor(), QColor(Qt::blue));
    EXPECT_EQ(dialog->RemoteIDEdit()->text().toStdString(), "CLOCK");
    // A child's isVisible() is false until its top-level window is shown. The plain dialog below
    // is shown for the same reason, or its hidden group would prove nothing.
    ASSERT_TRUE(ShowExposed(*dialog));
    RunGuiUntilIdle();
    EXPECT_TRUE(dialog->RemoteGroup()->isVisible());
    SaveScreenshot(*dialog, "tool_window_dialog");
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});

    dialog->AlignBox()->setCurrentIndex(0);
    dialog->AutoHideBox()->setChecked(false);
    dialog->BorderWidthBox()->setValue(7);
    dialog->RemoteIDEdit()->setText("CART");
    // Takes the place of a colour dialog: first a choice of green, then a cancel, which must leave
    // the green as it is.
    dialog->ChooseColor = [](const QColor&) { return std::optional<QColor>(QColor(Qt::green)); };
    dialog->btnSelectBorderColorClick();
    dialog->ChooseColor = [](const QColor&) { return std::optional<QColor>(); };
    dialog->btnSelectBorderColorClick();
    dialog->Apply();
    EXPECT_EQ(window->GetAlign(), TToolWindowAlign::Top);
    EXPECT_FALSE(window->GetAutoHide());
    EXPECT_EQ(window->GetBorderWidth(), 7);
    EXPECT_EQ(window->GetBorderColor(), QColor(Qt::green));
    EXPECT_EQ(window->GetRemoteID(), "CART");

    // Without the capabilities the box is off and the remote group hidden.
    TRemoteWindow* plain = NewWindow(kPlainClass);
    // The window stores the flag although its class lacks the capability. The box stays unchecked
    // and disabled, and Apply must not write that state back over the stored one.
    plain->SetAutoHide(true);
    TFormPtr<TBaseConfigForm> plainForm(plain->CreateConfigForm(nullptr));
    auto* plainDialog = static_cast<TBaseToolWindowConfigForm*>(plainForm.get());
    EXPECT_FALSE(plainDialog->AutoHideBox()->isEnabled());
    EXPECT_FALSE(plainDialog->AutoHideBox()->isChecked());
    ASSERT_TRUE(ShowExposed(*plainDialog));
    RunGuiUntilIdle();
    EXPECT_FALSE(plainDialog->RemoteGroup()->isVisible());
    plainDialog->Apply();
    EXPECT_TRUE(plain->GetAutoHide());

    // The dialog class takes the wrappers of screen objects.
    const TRef<IInterface> wrapper = kPlainClass.GetFactoryClass()->CreateInstance(Instance());
    EXPECT_EQ(TBaseToolWindowConfigForm::Class.SupportsObject(wrapper), 1);
    EXPECT_EQ(TBaseToolWindowConfigForm::Class.SupportsObject(TRef<IInterface>(fInstance->fRemotes)), 0);
}

// The second argument is the fallback for text that matches no name. In the rows that parse it
// differs from the expected result, so the fallback cannot pass for a match. "center" fails on its
// case.
TEST(TextAlignment, NamesAndParsesExactly) {
    EXPECT_EQ(AlignmentToStr(TTextAlignment::Left), "Left");
    EXPECT_EQ(AlignmentToStr(TTextAlignment::Right), "Right");
    EXPECT_EQ(AlignmentToStr(TTextAlignment::Center), "Center");
    EXPECT_EQ(StrToAlignment("Right", TTextAlignment::Left), TTextAlignment::Right);
    EXPECT_EQ(StrToAlignment("Center", TTextAlignment::Left), TTextAlignment::Center);
    EXPECT_EQ(StrToAlignment("Left", TTextAlignment::Center), TTextAlignment::Left);
    EXPECT_EQ(StrToAlignment("center", TTextAlignment::Right), TTextAlignment::Right);
    EXPECT_EQ(StrToAlignment("", TTextAlignment::Center), TTextAlignment::Center);
}

} // namespace
} // namespace korvandi::test
