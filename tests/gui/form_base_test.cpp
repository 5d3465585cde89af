/*
 * Tests the base classes of the program's forms: plain forms, dialogs that edit one object, and
 * configuration pages, together with the adapters through which a factory makes them. A class
 * object hands out an adapter, the adapter makes the form, and clicks or keys then run through the
 * base class into the overridden methods. The test forms count those calls, which lets a test tell
 * validating from saving. The later tests place forms inside other windows and check where Escape
 * and Enter end up. Forms and the edited object have to go before the fake instance, an order the
 * fixture keeps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "core/object/update_object.h"
#include "gui/form_base.h"
#include "gui/message_dialog.h"
#include "gui/window_helpers.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

// The object the dialogs edit: two values, each set in a bracket of its own,
// so the number of announced changes shows whether the dialog wrapped them in
// one bracket.
class IEdited : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0B3D6C0E-2B8F-4C53-9E42-7D7A7E8F4A11}");
};

class TEdited final : public TUpdateObject, public IEdited {
public:
    static const TClassInfo ClassInfo;
    explicit TEdited(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // Stores the value and reports a change. Outside a surrounding bracket, each call would be
    // announced separately.
    void Set(int iValue) {
        fValue = iValue;
        AddChangeFlags(1);
    }
    int fValue = 0;
};
const TClassInfo TEdited::ClassInfo = TClassInfo::Of<TEdited>("TEdited");

// Something no dialog edits.
class TPlainObject final : public TInterfacedObject {};

// A dialog for IEdited objects that counts what the base calls.
class TEditedForm : public TBaseConfigForm {
public:
    // Describes the form to the factory and creates it. Name and score are arguments, so the same
    // form can be registered several times as competing classes.
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass(std::string iName, int iScore) : TBaseConfigForm::TClass(std::move(iName)), fScore(iScore) {}
        // The score decides which dialog FindConfigForm picks for an object; 0 means that this
        // dialog can't edit it.
        int SupportsObject(const TRef<IInterface>& iObject) const override {
            return Supports<IEdited>(iObject) ? fScore : 0;
        }
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override {
            return new TEditedForm(*this, iOwner, iInstance, iObject, iParams);
        }

    private:
        int fScore;
    };

    TEditedForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                TRef<IInterface> iObject, void* iParams)
        : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {}

    void LoadFromObject() override { ++Loaded; }
    // Counts the call before it can fail, so attempts that were aborted or refused show in Saved
    // too. An object that isn't a TEdited is counted but gets no values, which the test with a
    // plain object relies on.
    void SaveToObject() override {
        ++Saved;
        if (AbortSave) throw ESilentAbort();
        if (FailSave) throw Exception("The object is locked.");
        if (auto* edited = dynamic_cast<TEdited*>(ConfiguredObject().Get())) {
            // Two changes in a row: a final value of 2 shows that both ran, and the object's
            // update state shows whether they were announced as one.
            edited->Set(1);
            edited->Set(2);
        }
    }
    // Leaves the decision to the test. With false, the dialog's buttons must not get as far as
    // SaveToObject.
    void Validate(bool& ioOK) override { ioOK = Accept; }

    // Tallies and switches read and set directly by the tests. AbortSave is looked at before
    // FailSave, so with both set the save ends silently.
    int Loaded = 0;
    int Saved = 0;
    bool Accept = true;
    bool AbortSave = false;
    bool FailSave = false;
};

// Forms refer back to their class object, so these live as long as the program. The first two tie
// at score 1 and the third beats them with 2.
const TEditedForm::TClass kEditedForm("TEditedForm", 1);
const TEditedForm::TClass kOtherEditedForm("TOtherEditedForm", 1);
const TEditedForm::TClass kSpecialEditedForm("TSpecialEditedForm", 2);

// A page with a menu path that records the messages its queue hands it.
class TTestPage : public TBaseConfigPageForm {
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TTestPage") {}
        std::string GetClassCategory() const override { return "Tests"; }
        int GetClassPriority() const override { return 7; }
        // The parts are joined with a backslash, giving "Miscellaneous\Serial Ports".
        std::string GetMenuPath() const override { return JoinMenuPath({"Miscellaneous", "Serial Ports"}); }
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override {
            return new TTestPage(*this, iOwner, iInstance, iRuntime);
        }
    };
    static const TClass Class;

    using TBaseConfigPageForm::TBaseConfigPageForm;
    // Keeps the types in order of arrival, so a test can check the order as well as the delivery.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override {
        Messages.push_back(iMessage->GetMessageType());
    }
    std::vector<std::string> Messages;
};
const TTestPage::TClass TTestPage::Class;

// A form placed inside another window, with a line edit to type in and room
// for more. iOwnEscape: it handles Escape itself (as a search pane stops its
// search) and counts the times.
class TPlacedForm : public TBaseInstanceForm {
public:
    // Puts itself into the owner's layout if there is one, so the owner needs its layout before a
    // form is placed in it. Without a layout the form is still a child, but nobody arranges it.
    TPlacedForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, bool iOwnEscape = false)
        : TBaseInstanceForm(Class, iOwner, iInstance), fOwnEscape(iOwnEscape), Edit(new QLineEdit(this)) {
        // A dialog is a window of its own even when it has a parent. This flag makes it an
        // ordinary child that sits inside the owner.
        setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Edit);
        if (iOwner && iOwner->layout()) iOwner->layout()->addWidget(this);
    }
    // Escape in a dialog ends in reject(), so this is where the form either keeps the key for
    // itself or leaves it to the base class.
    void reject() override {
        if (fOwnEscape)
            ++Escapes;
        else
            TBaseInstanceForm::reject();
    }
    bool fOwnEscape;
    QLineEdit* Edit;
    int Escapes = 0;
};

// A dialog with OK (the default button) and Cancel around the forms placed in it.
struct TPlacingDialog {
    // Dialog is declared before OK because the button's initializer already needs it as its
    // parent, and that parent also deletes the button.
    TPlacingDialog() : OK(new QPushButton("OK", &Dialog)) {
        // Made here so that forms placed later find a layout to join.
        new QVBoxLayout(&Dialog);
        OK->setDefault(true);
        QObject::connect(OK, &QPushButton::clicked, &Dialog, &QDialog::accept);
        // Counting the signals shows how the dialog was closed and that it happened once; its
        // visibility alone wouldn't tell accepting from rejecting.
        QObject::connect(&Dialog, &QDialog::accepted, [this] { ++Accepted; });
        QObject::connect(&Dialog, &QDialog::rejected, [this] { ++Rejected; });
    }
    QDialog Dialog;
    QPushButton* OK;
    int Accepted = 0;
    int Rejected = 0;
};

class FormBaseTest : public testing::Test {
protected:
    ~FormBaseTest() override {
        // The forms freed with deleteLater go before the instance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Lets go of the object while the instance still exists, then runs what is left for the
        // main thread. The members themselves are destroyed only after this body.
        fObject.Reset();
        test::RunMainThreadUntilIdle();
    }
    // Registers the class among the configuration dialogs and returns the very adapter that was
    // registered, so that a test can compare it with the one FindConfigForm returns.
    TRef<IConfigFormAdapter> Register(const TBaseConfigForm::TClass& iClass) {
        TRef<IFactoryClass> adapter = iClass.GetFactoryClass();
        fInstance->GetFactory()->RegisterClass(kConfigFormCategory, adapter, 0);
        return Supports<IConfigFormAdapter>(adapter);
    }

    // Comes before fObject, which is created with it.
    TRef<test::TFakeInstance> fInstance = test::TFakeInstance::Create();
    TRef<TEdited> fObject = CreateObject<TEdited>(fInstance);
};

TEST_F(FormBaseTest, AdapterAnswersForTheMostDerivedClassAndRefusesGenericCreation) {
    TRef<IFactoryClass> adapter = TTestPage::Class.GetFactoryClass();
    EXPECT_EQ(adapter->GetClassID(), "TTestPage");
    EXPECT_EQ(adapter->GetClassDescription(), "TTestPage");
    EXPECT_EQ(adapter->GetClassTypeDescription(), "Unknown (TTestPage)");
    EXPECT_EQ(adapter->GetClassCategory(), "Tests");
    EXPECT_EQ(adapter->GetClassPriority(), 7);
    EXPECT_TRUE(SupportsGUID(adapter.Get(), IInstanceFormClass::IID));
    EXPECT_TRUE(SupportsGUID(adapter.Get(), IConfigPageAdapter::IID));
    // A page is created for the program and not for an object, so its adapter must not pass for
    // that of an object's dialog.
    EXPECT_FALSE(SupportsGUID(adapter.Get(), IConfigFormAdapter::IID));
    // The unary plus turns both lambdas into plain function pointers. They would otherwise have
    // two different types, which a braced list in a loop doesn't accept.
    for (auto create : {+[](IFactoryClass&a, const TRef<IInstanceData>&i) { a.CreateInstance(i); },
                        +[](IFactoryClass&a, const TRef<IInstanceData>&i) {
                            a.CreateInstanceWithParameters(i, TVariantArray{});
                        }}) {
        try {
            create(*adapter, fInstance);
            // Reached only if the call didn't throw. Both generic ways of creating an object have
            // to refuse and point to CreateForm.
            ADD_FAILURE() << "created a form past CreateForm";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Use CreateForm.");
        }
    }

    // The plain form's adapter makes plain forms.
    TRef<IInstanceFormClass> plain = Supports<IInstanceFormClass>(TBaseInstanceForm::Class.GetFactoryClass());
    TFormPtr<TBaseInstanceForm> form(plain->CreateForm(nullptr, fInstance));
    // Compares addresses: the form must refer to the one class object it was made from, not to a
    // copy of it.
    EXPECT_EQ(&form->FormClass(), &TBaseInstanceForm::Class);
    EXPECT_EQ(form->Instance(), TRef<IInstanceData>(fInstance));
}

TEST_F(FormBaseTest, PageMadeThroughTheFactoryKnowsItsPlaceAndGetsItsMessages) {
    fInstance->GetFactory()->RegisterClass(kConfigPageCategory, TTestPage::Class.GetFactoryClass(), 0);
    TFactoryClassList classes = fInstance->GetFactory()->GetClasses(kConfigPageCategory);
    // The list is indexed next, so any other size ends the test here.
    ASSERT_EQ(classes.size(), 1u);
    TRef<IConfigPageAdapter> adapter = Supports<IConfigPageAdapter>(classes[0]);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetMenuPath(), "Miscellaneous\\Serial Ports");

    for (bool runtime : {false, true}) {
        TFormPtr<TBaseConfigPageForm> page(adapter->CreatePage(nullptr, fInstance, runtime));
        auto* testPage = dynamic_cast<TTestPage*>(page.get());
        ASSERT_NE(testPage, nullptr);
        EXPECT_EQ(page->Runtime(), runtime);
        EXPECT_EQ(page->MainPanel()->objectName(), "pnlMain");
        EXPECT_TRUE(SupportsGUID(static_cast<IInterface*>(page.get()), IConfigPage::IID));

        // Posting only queues the messages. They reach HandleMessage once the main thread runs, in
        // the order in which they were posted.
        fInstance->Dispatcher().PostMessage(page->Queue().GetHandle(), TBaseMessage::Create("EXECUTE", 0));
        fInstance->Dispatcher().PostMessage(page->Queue().GetHandle(), TBaseMessage::Create("CHANGED", 0));
        test::RunMainThreadUntilIdle();
        EXPECT_EQ(testPage->Messages, (std::vector<std::string>{"EXECUTE", "CHANGED"}));
    }
    // The generic constructor makes a page for the configuration program.
    TFormPtr<TBaseInstanceForm> page(adapter->CreateForm(nullptr, fInstance));
    EXPECT_FALSE(dynamic_cast<TTestPage&>(*page).Runtime());
}

TEST_F(FormBaseTest, FindConfigFormTakesTheFirstHighestScore) {
    EXPECT_FALSE(FindConfigForm(fInstance, fObject)) << "no dialog class registered";
    Register(TBaseConfigForm::Class);
    // The base dialog is registered but scores 0 for any object here, so the result stays empty.
    EXPECT_FALSE(FindConfigForm(fInstance, fObject)) << "the base scores 0";
    TRef<IConfigFormAdapter> first = Register(kEditedForm);
    Register(kOtherEditedForm);
    EXPECT_EQ(FindConfigForm(fInstance, fObject), first) << "a tie goes to the first registered";
    TRef<IConfigFormAdapter> special = Register(kSpecialEditedForm);
    // Registered last and still chosen: the order of registration decides only between equal
    // scores.
    EXPECT_EQ(FindConfigForm(fInstance, fObject), special);
    // Three dialogs are willing to edit IEdited objects, but none scores above 0 for this one.
    EXPECT_FALSE(FindConfigForm(fInstance, MakeRef<TPlainObject>()));
}

TEST_F(FormBaseTest, OkAndApplyTakeValuesOverOnlyWhenValidated) {
    TRef<IConfigFormAdapter> adapter = Register(kEditedForm);
    // The object's address serves as the parameter only because it is easy to recognize; the
    // dialog has to hand back the same pointer.
    TFormPtr<TBaseConfigForm> dialog(kEditedForm.CreateConfigForm(nullptr, fInstance, fObject, &fObject));
    auto& form = dynamic_cast<TEditedForm&>(*dialog);
    EXPECT_EQ(form.Loaded, 1) << "loads the object's values when made";
    EXPECT_EQ(form.Params(), &fObject);
    EXPECT_FALSE(form.GetEmbedded());
    EXPECT_TRUE(form.OkButton()->isDefault());
    form.open();

    // Both buttons have to ask Validate first. After a refusal nothing is saved and the dialog
    // stays open, even for OK.
    form.Accept = false;
    QTest::mouseClick(form.ApplyButton(), Qt::LeftButton);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.Saved, 0);
    EXPECT_TRUE(form.isVisible());

    // Apply through the interface skips Validate and brackets the values into one change.
    const int before = fObject->GetUpdateState();
    static_cast<IConfigForm&>(form).Apply();
    EXPECT_EQ(form.Saved, 1);
    EXPECT_EQ(fObject->fValue, 2);
    // SaveToObject sets the value twice, but the state moves on by one, as both fall into the one
    // bracket that Apply puts around them.
    EXPECT_EQ(fObject->GetUpdateState(), before + 1);

    form.Accept = true;
    QTest::mouseClick(form.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(form.Saved, 2);
    EXPECT_TRUE(form.isVisible()) << "Apply keeps the dialog open";

    // A silent abort while saving keeps the dialog open.
    form.AbortSave = true;
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.Saved, 3);
    EXPECT_TRUE(form.isVisible());

    // Any other failure is shown as an error, and the dialog stays open.
    form.AbortSave = false;
    form.FailSave = true;
    std::string shown;
    // Has to be set up before the click, because the error box is modal and the click returns only
    // after it has closed. The timer fires inside the box's own event loop, reads the text and
    // presses Return; without that the test would wait for good.
    QTimer::singleShot(0, [&shown] {
        auto* message = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(message, nullptr);
        // Copied out while the box still exists, so that the check after the click can use it.
        shown = message->windowTitle().toStdString() + ": " + message->MessageLabel()->text().toStdString();
        ASSERT_NE(message->Image(), nullptr);
        QTest::keyClick(message, Qt::Key_Return);
    });
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(shown, "Error: The object is locked.");
    EXPECT_EQ(form.Saved, 4);
    EXPECT_TRUE(form.isVisible());

    form.FailSave = false;
    // After three failed or refused attempts the same dialog still works: with the obstacle gone,
    // OK saves for the fifth time and closes it.
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.Saved, 5);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormBaseTest, ApplyWritesAnObjectWithoutUpdateBracket) {
    TRef<IInterface> plain = MakeRef<TPlainObject>();
    // Created straight from the class, without FindConfigForm, since this dialog would score 0 for
    // such an object. Apply must still call SaveToObject when there is no bracket to open.
    TFormPtr<TBaseConfigForm> dialog(kEditedForm.CreateConfigForm(nullptr, fInstance, plain, nullptr));
    dialog->Apply();
    EXPECT_EQ(dynamic_cast<TEditedForm&>(*dialog).Saved, 1);
}

TEST_F(FormBaseTest, CancelAndEscapeCloseWithoutSaving) {
    for (bool escape : {false, true}) {
        TFormPtr<TBaseConfigForm> dialog(kEditedForm.CreateConfigForm(nullptr, fInstance, fObject, nullptr));
        dialog->open();
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(dynamic_cast<TEditedForm&>(*dialog).Saved, 0);
    }
}

TEST_F(FormBaseTest, EmbeddedDialogHasNoButtonsAndNoBorder) {
    TRef<IConfigFormAdapter> adapter = Register(kEditedForm);
    QWidget host;
    // The host is the form's parent and deletes it, so it isn't held in a TFormPtr as the free
    // dialogs are.
    TBaseConfigForm* form = adapter->CreateEmbedded(&host, fInstance, fObject, nullptr);
    EXPECT_TRUE(form->GetEmbedded());
    EXPECT_EQ(dynamic_cast<TEditedForm&>(*form).Loaded, 1);
    EXPECT_EQ(form->parentWidget(), &host);
    EXPECT_FALSE(form->isWindow());
    host.show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ButtonPanel()->isVisible());

    form->SetEmbedded(false);
    EXPECT_TRUE(form->isWindow());
    // Asks whether the panel itself is hidden, and not whether it is on screen, which would also
    // depend on the form being shown as a window.
    EXPECT_FALSE(form->ButtonPanel()->isHidden());
}

// Escape and Enter typed in a form placed in a dialog, even a form placed in
// a placed form, close the dialog as anywhere else in it; the forms stay in
// their places instead of hiding and leaving the dialog with an empty page.
TEST_F(FormBaseTest, EscapeAndEnterInAPlacedFormCloseTheDialogAroundIt) {
    // Escape should give one rejection and no acceptance, both Enter keys the reverse.
    struct TCase {
        Qt::Key Key;
        int Accepted;
        int Rejected;
    } cases[] = {{Qt::Key_Escape, 0, 1}, {Qt::Key_Return, 1, 0}, {Qt::Key_Enter, 1, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        TPlacingDialog host;
        auto* page = new TPlacedForm(&host.Dialog, fInstance);
        // Placed in a form that is itself placed, so the key has to pass two levels before it gets
        // to the dialog.
        auto* inner = new TPlacedForm(page, fInstance);
        ASSERT_TRUE(test::ShowExposed(host.Dialog));
        // Key_Enter is the key on the number pad, and real key presses of it carry the keypad
        // modifier.
        QTest::keyClick(inner->Edit, c.Key, c.Key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(host.Accepted, c.Accepted);
        EXPECT_EQ(host.Rejected, c.Rejected);
        EXPECT_FALSE(host.Dialog.isVisible());
        // Everything inside a closed dialog is invisible, so isVisible would tell nothing.
        // isHidden is true only for a widget that was hidden itself, which is what must not happen
        // to the placed forms.
        EXPECT_FALSE(page->isHidden());
        EXPECT_FALSE(inner->isHidden());

        // The dialog opened again shows its pages.
        ASSERT_TRUE(test::ShowExposed(host.Dialog));
        // A form that had hidden itself would stay away when its dialog is shown again.
        EXPECT_TRUE(inner->Edit->isVisible());
    }
}

// What placed forms do with the keys themselves stays theirs: a pane that
// handles Escape, and a whole dialog set into a panel of a window that is no
// dialog, with its own default button. Other forms in such a window stay
// where they are on Escape.
TEST_F(FormBaseTest, PlacedFormsKeepTheirOwnEscapeAndDefaultButton) {
    TPlacingDialog host;
    auto* pane = new TPlacedForm(&host.Dialog, fInstance, true);
    ASSERT_TRUE(test::ShowExposed(host.Dialog));
    QTest::keyClick(pane->Edit, Qt::Key_Escape);
    EXPECT_EQ(pane->Escapes, 1);
    // The pane has used up the key, so it must not go on to close the dialog around it as well.
    EXPECT_EQ(host.Rejected, 0);
    EXPECT_TRUE(host.Dialog.isVisible());

    // A plain window instead of a dialog, so there is nothing around the forms for Escape or Enter
    // to close.
    QWidget window;
    new QVBoxLayout(&window);
    auto* panel = new TPlacedForm(&window, fInstance);
    auto* save = new QPushButton("Save", panel);
    panel->layout()->addWidget(save);
    // The button belongs to the placed form, so Return typed in that form's line edit has to press
    // it.
    save->setDefault(true);
    int saved = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
    auto* placed = new TPlacedForm(&window, fInstance);
    ASSERT_TRUE(test::ShowExposed(window));
    QTest::keyClick(panel->Edit, Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    // No dialog is there to take the Escape, and the form must not fall back to hiding itself,
    // which would leave a gap in the window.
    QTest::keyClick(placed->Edit, Qt::Key_Escape);
    EXPECT_TRUE(placed->isVisible());
    EXPECT_TRUE(panel->isVisible());
}

} // namespace
} // namespace korvandi
