// The dialogs of the button screen objects: found for their windows through
// the configuration dialog lookup, editing copies of the look and the action
// lists that go back to the window only on OK or Apply.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "config_fixture.h"
#include "config_gui/action_list_editor.h"
#include "config_gui/button_tool_window_config.h"
#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "gui/window_helpers.h"
#include "playout/gui/button_tool_windows.h"
#include "support/test_action.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

// Both tests follow one path: Window() creates the instance and fills fWrapper, Dialog() opens the
// form found for that wrapper, the test edits the form, and Apply() writes the result back to the
// window. Window() therefore has to run before Dialog() and AddAction(), which use what it leaves
// in the fields.
class ButtonDialogsTest : public test::ConfigFormFixture {
protected:
    ~ButtonDialogsTest() override {
        // The wrapper goes first, so that this fixture no longer holds a window of the instance
        // when it is finalized. The event loop then runs dry before the instance is released,
        // which lets work queued by Finalize() finish while the instance still exists.
        fWrapper.Reset();
        if (fInstance) {
            fInstance->Finalize();
            test::RunGuiUntilIdle();
            TInstanceData::Release(std::move(fInstance));
        }
    }
    // A window of the class made as the list makes it, and its dialog.
    template <class T> T& Window(const std::string& iClassID) {
        // Created on first use, so a test that never asks for a window leaves fInstance empty,
        // which the destructor checks for. A second call reuses the instance but replaces
        // fWrapper.
        if (!fInstance) {
            fInstance = MakeInstance();
            test::RegisterTestActions(*fInstance->GetFactory());
        }
        for (const TRef<IFactoryClass>& cls : fInstance->GetFactory()->GetClasses(kToolWindowCategory))
            if (cls->GetClassID() == iClassID) fWrapper = cls->CreateInstance(TRef<IInstanceData>(fInstance));
        const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(fWrapper);
        EXPECT_TRUE(wrapper) << iClassID;
        return *dynamic_cast<T*>(wrapper->GetToolWindow());
    }
    // TDialog is only checked, not returned: the form comes back as its base type, and the
    // static_cast in each test relies on the check made here.
    template <class TDialog> TFormPtr<TBaseConfigForm> Dialog() {
        const TRef<IInstanceData> instance(fInstance);
        const TRef<IConfigFormAdapter> found = FindConfigForm(instance, fWrapper);
        EXPECT_TRUE(found);
        TFormPtr<TBaseConfigForm> form(found->CreateEmbedded(nullptr, instance, fWrapper, nullptr));
        EXPECT_NE(dynamic_cast<TDialog*>(form.get()), nullptr);
        return form;
    }
    void AddAction(IActionList& ioList, const std::string& iText) {
        auto action = CreateObject<test::TTestAction>(TRef<IInstanceData>(fInstance));
        action->SetText(iText);
        ioList.Add(TRef<IInterface>(static_cast<IAction*>(action.Get())));
    }

    // Declared here, so this class uses its own instance and not the inherited field of the same
    // name; its destructor has to finalize and release it.
    TRef<TKorvandiInstance> fInstance;
    TRef<IInterface> fWrapper;
};

TEST_F(ButtonDialogsTest, SimpleButtonDialogEditsACopy) {
    auto& button = Window<TButtonToolWindowForm>("Button");
    AddAction(*button.ActionList(), "kept");
    TFormPtr<TBaseConfigForm> form = Dialog<TButtonToolWindowConfigForm>();
    auto& dialog = static_cast<TButtonToolWindowConfigForm&>(*form);
    EXPECT_EQ(dialog.TextEdit()->text().toStdString(), "Button");
    EXPECT_EQ(dialog.WorkingList()->GetCount(), 1);
    // The editor shares the working list itself, not a further copy, so what is added to either is
    // seen by both.
    EXPECT_EQ(dialog.ActionsEditor()->GetActionList().Get(), dialog.WorkingList().Get());
    // The height is a part that follows the font plus a fixed 109: 11 + 109 = 120 at first, and 32
    // + 109 = 141 once the size is 24.
    EXPECT_EQ(dialog.PreviewGroup()->height(), 11 + 109);

    dialog.TextEdit()->setText("Top of hour");
    EXPECT_EQ(dialog.PreviewButton()->text().toStdString(), "Top of hour");
    AddAction(*dialog.WorkingList(), "added");
    // Stands in for the font picker, so no modal window blocks the test; a filled optional counts
    // as an accepted choice.
    dialog.ChooseFont = [](const TFontDesc& iFont) {
        TFontDesc font = iFont;
        font.Size = 24;
        return std::optional<TFontDesc>(font);
    };
    dialog.btnChangeFontClick();
    EXPECT_EQ(dialog.PreviewGroup()->height(), 32 + 109);
    // Nothing reaches the window before Apply.
    EXPECT_EQ(button.ActionList()->GetCount(), 1);
    EXPECT_EQ(button.GetButtonCaption(), "Button");
    dialog.Apply();
    // Apply replaces the window's list instead of appending to it: the working list holds "kept"
    // and "added", giving 2, where appending would give 3.
    EXPECT_EQ(button.ActionList()->GetCount(), 2);
    // The actions are copied too, so later edits in the dialog can't reach the window's own
    // objects.
    EXPECT_NE(button.ActionList()->GetItem(1).Get(), dialog.WorkingList()->GetItem(1).Get());
    EXPECT_EQ(button.GetButtonCaption(), "Top of hour");
    EXPECT_EQ(button.GetButtonFont().Size, 24);
    dialog.show();
    ASSERT_TRUE(test::RunGuiUntilIdle());
    for (const std::string& problem : test::LayoutProblems(dialog)) ADD_FAILURE() << problem;
}

TEST_F(ButtonDialogsTest, ExtendedButtonDialogEditsEachState) {
    auto& button = Window<TALButtonToolWindowForm>("ExtendedButton");
    button.SetStateCaption(bsActive, "LIVE");
    AddAction(*button.DeactivateActions(), "off");
    TFormPtr<TBaseConfigForm> form = Dialog<TALButtonToolWindowConfigForm>();
    auto& dialog = static_cast<TALButtonToolWindowConfigForm&>(*form);
    EXPECT_FALSE(dialog.ActiveAtStartupBox()->isEnabled());
    EXPECT_EQ(dialog.StateTabs()->count(), 5);
    EXPECT_EQ(dialog.StateTabs()->tabText(3).toStdString(), "Active+Hover");
    EXPECT_EQ(dialog.DeactivateEditor()->GetActionList()->GetCount(), 1);
    EXPECT_EQ(dialog.PreviewButton()->text().toStdString(), "Button");

    // Tab 2 is the bsActive state, the only one given a caption of its own above.
    dialog.StateTabs()->setCurrentIndex(2);
    EXPECT_EQ(dialog.CaptionEdit()->text().toStdString(), "LIVE");
    EXPECT_EQ(dialog.PreviewButton()->text().toStdString(), "LIVE");
    // Selecting first makes the typed text replace "LIVE". Key clicks act as a user's typing does,
    // while setText() would not emit textEdited.
    dialog.CaptionEdit()->selectAll();
    QTest::keyClicks(dialog.CaptionEdit(), "ON AIR");
    EXPECT_EQ(dialog.PreviewButton()->text().toStdString(), "ON AIR");
    dialog.ChooseColor = [](const QColor&) { return std::optional<QColor>(Qt::red); };
    dialog.ChangeColor(false);
    EXPECT_EQ(dialog.PreviewButton()->GetColor(), QColor(Qt::red));
    // The default caption shows for a state without its own.
    dialog.StateTabs()->setCurrentIndex(4);
    dialog.DefaultCaptionEdit()->setText("Mic");
    EXPECT_EQ(dialog.PreviewButton()->text().toStdString(), "Mic");

    // Index 1 is the toggle style, as the check after Apply shows; choosing it enables the startup
    // box.
    dialog.StyleBox()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.ActiveAtStartupBox()->isEnabled());
    dialog.ActiveAtStartupBox()->setChecked(true);
    AddAction(*dialog.ActivateEditor()->GetActionList(), "on");
    EXPECT_EQ(button.ActivateActions()->GetCount(), 0);
    EXPECT_EQ(button.Skin().GetColor(bsActive), 0xF0CAA6u);
    dialog.Apply();
    EXPECT_EQ(button.GetStyle(), TALButtonStyle::Toggle);
    EXPECT_TRUE(button.GetDefaultActive());
    EXPECT_EQ(button.GetDefaultCaption(), "Mic");
    EXPECT_EQ(button.GetStateCaption(bsActive), "ON AIR");
    // The skin keeps red in the lowest byte, so Qt::red (255, 0, 0) is stored as 0x0000FF and not
    // 0xFF0000.
    EXPECT_EQ(button.Skin().GetColor(bsActive), 0x0000FFu);
    EXPECT_EQ(button.ActivateActions()->GetCount(), 1);
    EXPECT_EQ(button.DeactivateActions()->GetCount(), 1);
    dialog.show();
    ASSERT_TRUE(test::RunGuiUntilIdle());
    for (const std::string& problem : test::LayoutProblems(dialog)) ADD_FAILURE() << problem;
}

} // namespace
} // namespace korvandi
