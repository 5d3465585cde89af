/*
 * Gives plugged-in forms their shared behaviour, from creation through a class descriptor to
 * saving and closing. A descriptor makes the adapter that the factory holds, and the adapter
 * forwards each creation back to the descriptor, which constructs the form. An object dialog is
 * constructed first and loaded second; after that its buttons validate the values and write them
 * to the object. Closing always passes through done, which tells a form that is a window from one
 * placed inside another.
 */
#include "gui/form_base.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/update_object.h"
#include "gui/gui_exceptions.h"

namespace korvandi {

void TDeleteLater::operator()(QObject* iObject) const {
    // Only posts the deletion: the object stays valid until control is back in the event loop, so
    // a handler still on the stack can finish.
    if (iObject) iObject->deleteLater();
}

std::string JoinMenuPath(std::initializer_list<const char*> iNames) {
    std::string result;
    for (const char* name : iNames) {
        // Tests the text built so far, not the position, so the path never starts with a
        // separator. Names "A" and "B" that translate to themselves give "A", then "A\B"; an empty
        // list gives an empty string.
        if (!result.empty()) result += '\\';
        result += Translate(name);
    }
    return result;
}

int RunModal(QDialog& iDialog) {
    // Runs an event loop of its own until the dialog closes, so other events are still handled
    // meanwhile. The dialog is hidden, not freed.
    return iDialog.exec();
}

TRef<IInstanceFormClass> PreferredFormClass(IFactory& iFactory, const TGUID& iCategory) {
    TRef<IInstanceFormClass> result;
    for (const TRef<IFactoryClass>& entry : iFactory.GetClasses(iCategory)) {
        TRef<IInstanceFormClass> formClass = Supports<IInstanceFormClass>(entry);
        // The first form class is taken whatever its priority, even a negative one; later ones
        // must be strictly higher. Priorities 0, 5, 5 select the second entry.
        if (formClass && (!result || formClass->GetClassPriority() > result->GetClassPriority()))
            result = std::move(formClass);
    }
    return result;
}

// ---- TBaseInstanceForm --------------------------------------------------

const TBaseInstanceForm::TClass TBaseInstanceForm::Class("TBaseInstanceForm");

TRef<IFactoryClass> TBaseInstanceForm::TClass::GetFactoryClass() const {
    // The adapter stores a reference to this descriptor, so the descriptor must outlive it, as a
    // static Class does.
    return MakeRef<TBaseInstanceFormAdapter>(*this);
}

TBaseInstanceForm* TBaseInstanceForm::TClass::Create(QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance) const {
    // A derived descriptor that does not override Create gets a plain TBaseInstanceForm here,
    // though one carrying the derived class name, because *this is passed on.
    return new TBaseInstanceForm(*this, iOwner, iInstance);
}

TBaseInstanceForm::TBaseInstanceForm(const TClass& iClass, QWidget* iOwner,
                                     const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner, Qt::Window), fClass(iClass), fInstance(iInstance),
      fQueue(std::make_unique<TVCLMessageQueue>(iInstance, iClass.GetClassName())) {
    setObjectName(QString::fromStdString(iClass.GetClassName()));
    setSizeGripEnabled(true);
    // The handler reaches the most derived form: messages are handled on the
    // main thread's loop, never inside this constructor.
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
}

TBaseInstanceForm::~TBaseInstanceForm() {
    // Unregisters first, so no message reaches a half-destroyed form.
    fQueue.reset();
}

void TBaseInstanceForm::HandleMessage(const TRef<IBaseMessage>&) {}

// QDialog's accept and reject both end here, so this one override covers OK, Cancel and Escape.
void TBaseInstanceForm::done(int iResult) {
    if (isWindow()) {
        QDialog::done(iResult);
        return;
    }
    // Hiding would leave an empty place in the window; the result is the
    // window's to take. A window that is no dialog (the main window with its
    // panes) has nothing to close.
    auto* dialog = qobject_cast<QDialog*>(window());
    if (!dialog) return;
    // Calls accept or reject rather than done so that the window's own overrides of them run. A
    // result of 1 becomes accept, 0 becomes reject, and 7 goes through as done(7).
    if (iResult == QDialog::Accepted)
        dialog->accept();
    else if (iResult == QDialog::Rejected)
        dialog->reject();
    else
        dialog->done(iResult);
}

void TBaseInstanceForm::keyPressEvent(QKeyEvent* iEvent) {
    // Enter on the keypad arrives with KeypadModifier, so it counts as plain Enter; Ctrl+Enter
    // does not.
    const bool enter = (iEvent->key() == Qt::Key_Return || iEvent->key() == Qt::Key_Enter) &&
                       (iEvent->modifiers() == Qt::NoModifier || iEvent->modifiers() == Qt::KeypadModifier);
    if (enter && !isWindow()) {
        // A placed form that shows a default button of its own (a whole
        // dialog set into a panel) keeps it; any other would swallow the key.
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        const bool ownDefault = std::any_of(buttons.begin(), buttons.end(),
                                            [](const QPushButton* iButton) {
                                                // Visibility matters: an embedded TBaseConfigForm
                                                // still has its default OK button, but in a hidden
                                                // panel, and must not claim the key.
                                                return iButton->isDefault() && iButton->isVisible();
                                            });
        if (!ownDefault) {
            // An ignored key event travels on to the parent widget, and so up to the window.
            iEvent->ignore();
            return;
        }
    }
    QDialog::keyPressEvent(iEvent);
}

std::string TBaseInstanceFormAdapter::GetClassTypeDescription() {
    // For TBaseConfigForm the text is "Unknown (TBaseConfigForm)".
    return fmt::format(fmt::runtime(kUnknownFormType), fClass.GetClassName());
}

// Forms are not reference counted, so a TRef handed out here could not free one.
TRef<IInterface> TBaseInstanceFormAdapter::CreateInstance(const TRef<IInstanceData>&) {
    throw Exception(kUseCreateForm);
}

TRef<IInterface> TBaseInstanceFormAdapter::CreateInstanceWithParameters(const TRef<IInstanceData>&,
                                                                        const TVariantArray&) {
    throw Exception(kUseCreateForm);
}

// ---- TBaseConfigPageForm ------------------------------------------------

const TBaseConfigPageForm::TClass TBaseConfigPageForm::Class("TBaseConfigPageForm");

TRef<IFactoryClass> TBaseConfigPageForm::TClass::GetFactoryClass() const {
    // The page adapter adds CreatePage and GetMenuPath to what the factory entry answers.
    return MakeRef<TConfigPageFormAdapter>(*this);
}

TBaseConfigPageForm* TBaseConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             bool iRuntime) const {
    return new TBaseConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TBaseConfigPageForm::TBaseConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseInstanceForm(iClass, iOwner, iInstance), fRuntime(iRuntime), fMainPanel(new QWidget(this)) {
    // A page lives inside its host's window.
    setWindowFlags(Qt::Widget);
    // Undoes the grip that the base constructor switched on.
    setSizeGripEnabled(false);
    fMainPanel->setObjectName("pnlMain");
    auto* layout = new QVBoxLayout(this);
    // No margins, so the panel fills the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fMainPanel);
}

// ---- TBaseConfigForm ----------------------------------------------------

const TBaseConfigForm::TClass TBaseConfigForm::Class("TBaseConfigForm");

TRef<IFactoryClass> TBaseConfigForm::TClass::GetFactoryClass() const {
    return MakeRef<TConfigFormAdapter>(*this);
}

int TBaseConfigForm::TClass::SupportsObject(const TRef<IInterface>&) const {
    return 0;
}

bool TBaseConfigForm::TClass::ExecuteFor(const TRef<IInstanceData>& iInstance,
                                         const TRef<IInterface>& iObject, void* iParams) const {
    // Goes through the virtual Execute, so a descriptor that overrides only Execute serves new
    // objects too.
    return Execute(iInstance, iObject, iParams);
}

bool TBaseConfigForm::TClass::Execute(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                                      void* iParams) const {
    // The pointer frees the dialog on every way out, including an exception. A false result does
    // not mean an unchanged object: values already written by Apply stay after Cancel.
    TFormPtr<TBaseConfigForm> form(CreateConfigForm(nullptr, iInstance, iObject, iParams));
    return RunModal(*form) == QDialog::Accepted;
}

TBaseConfigForm* TBaseConfigForm::TClass::CreateConfigForm(QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           const TRef<IInterface>& iObject,
                                                           void* iParams) const {
    // Holds the form until loading has succeeded; if LoadFromObject throws, the form is still
    // freed. release then hands it to the caller.
    TFormPtr<TBaseConfigForm> form(NewForm(iOwner, iInstance, iObject, iParams));
    // Cannot move into the constructor: a virtual call there would reach the empty base version
    // instead of the derived one.
    form->LoadFromObject();
    return form.release();
}

TBaseConfigForm* TBaseConfigForm::TClass::NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                  const TRef<IInterface>& iObject, void* iParams) const {
    return new TBaseConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseConfigForm::TBaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 TRef<IInterface> iObject, void* iParams)
    : TBaseInstanceForm(iClass, iOwner, iInstance), fObject(std::move(iObject)), fParams(iParams),
      fMainPanel(new QWidget(this)), fButtonPanel(new QWidget(this)),
      fOkButton(new QPushButton(QString::fromStdString(_("OK")), fButtonPanel)),
      fApplyButton(new QPushButton(QString::fromStdString(_("Apply")), fButtonPanel)),
      fCancelButton(new QPushButton(QString::fromStdString(_("Cancel")), fButtonPanel)) {
    setWindowFlags(Qt::Dialog);
    setSizeGripEnabled(false);
    fMainPanel->setObjectName("pnlMain");
    fButtonPanel->setObjectName("pnlButtons");
    fOkButton->setObjectName("btnOk");
    fApplyButton->setObjectName("btnApply");
    fCancelButton->setObjectName("btnCancel");
    // OK is the default button; Escape rejects the dialog, as Cancel does.
    fOkButton->setDefault(true);
    // Qt makes buttons in a dialog auto-default, so a focused Apply or Cancel would take Enter
    // over from OK.
    fApplyButton->setAutoDefault(false);
    fCancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout(fButtonPanel);
    // The stretch takes up the spare width and pushes the buttons to the right.
    buttons->addStretch();
    buttons->addWidget(fOkButton);
    buttons->addWidget(fApplyButton);
    buttons->addWidget(fCancelButton);
    auto* layout = new QVBoxLayout(this);
    // With stretch 1 the main panel gets the extra height; the button row keeps its own.
    layout->addWidget(fMainPanel, 1);
    layout->addWidget(fButtonPanel);

    // Passing this as context ends the connection when the form is destroyed.
    connect(fOkButton, &QPushButton::clicked, this, [this] { ShowFailures([this] { OkClick(); }); });
    connect(fApplyButton, &QPushButton::clicked, this, [this] { ShowFailures([this] { ApplyClick(); }); });
    connect(fCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TBaseConfigForm::SetEmbedded(bool iValue) {
    fEmbedded = iValue;
    fButtonPanel->setVisible(!iValue);
    // Changing the window flags hides a widget that is showing, so a caller that switches a
    // visible form has to show it again. The flag also decides isWindow, and with it how done and
    // keyPressEvent behave.
    setWindowFlags(iValue ? Qt::Widget : Qt::Dialog);
    if (auto* layout = this->layout()) layout->setContentsMargins(iValue ? QMargins() : QMargins(9, 9, 9, 9));
}

void TBaseConfigForm::ApplySettings() {
    TRef<IUpdateObject> update = Supports<IUpdateObject>(fObject);
    if (!update) {
        SaveToObject();
        return;
    }
    // Each BeginUpdate needs exactly one EndUpdate, also when saving fails. The closing call for
    // the normal path stands outside the try, since a throw from it inside would lead to a second
    // EndUpdate.
    update->BeginUpdate();
    try {
        SaveToObject();
    } catch (...) {
        update->EndUpdate();
        throw;
    }
    update->EndUpdate();
}

void TBaseConfigForm::ShowFailures(const std::function<void()>& iHandler) {
    // Nothing may leave a handler into the event loop: a failure is shown
    // (and logged) and the dialog stays open with the values as they are.
    GuardGuiCall(iHandler);
}

void TBaseConfigForm::ApplyClick() {
    // Starts as true because Validate only clears it; the empty base version thus accepts the
    // values.
    bool ok = true;
    Validate(ok);
    if (ok) ApplySettings();
}

void TBaseConfigForm::OkClick() {
    try {
        bool ok = true;
        Validate(ok);
        if (!ok) return;
        SaveToObject();
        // Comes after saving, so a failed save leaves the dialog open. Exceptions other than
        // ESilentAbort pass on to ShowFailures.
        accept();
    } catch (const ESilentAbort&) {
        // Stays open without a word.
    }
}

// ---- TConfigFormAdapter -------------------------------------------------

bool TConfigFormAdapter::Configure(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                                   bool iNew, void* iParams) {
    // With the base descriptor both branches end in Execute; they differ only where ExecuteFor is
    // overridden.
    return iNew ? fFormClass.ExecuteFor(iInstance, iObject, iParams)
                : fFormClass.Execute(iInstance, iObject, iParams);
}

TBaseConfigForm* TConfigFormAdapter::CreateEmbedded(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                    const TRef<IInterface>& iObject, void* iParams) {
    TBaseConfigForm* form = fFormClass.CreateConfigForm(iOwner, iInstance, iObject, iParams);
    // The values are already loaded by now, so GetEmbedded still answers false during
    // LoadFromObject.
    form->SetEmbedded(true);
    return form;
}

} // namespace korvandi
