/*
 * Lets a script build, show and drive Qt forms and controls through script objects that wrap
 * widgets. Create makes the widget, attaches a TControlState, wires its clicks and then builds the
 * TScriptControl, in that order because the later steps read the state. What must outlast a script
 * object is kept in the state, so Of can wrap the same widget again. Clicks run the script's
 * handler through Click, and a failure during a modal run is carried by the form to ShowModal.
 * Live guards access to the widget and raises once Retire has marked it freed. Item lists are
 * loaded from the widget, worked on as a plain string list and stored back when the call changes
 * them.
 */
#include "script/gui/script_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

#include <exception>
#include <type_traits>

#include "core/base/system_log.h"
#include "script/host/script_classes.h"
#include "script/host/script_host.h"
#include "script_bindings/Controls.h"
#include "script_bindings/Forms.h"
#include "script_bindings/StdCtrls.h"

namespace korvandi {

namespace ctl = bindings::Controls;
namespace std_ctrls = bindings::StdCtrls;
namespace frm = bindings::Forms;
namespace cls = bindings::Classes;

namespace {

constexpr int kModalCancel = 2; // mrCancel
// The dynamic property under which a widget carries the address of its TControlState. A widget
// without it counts as not belonging to a script, which MakeWidget relies on when it looks for a
// parent window.
constexpr const char* kStateProperty = "korvandiScriptControl";

const char* KindName(TScriptControlKind iKind)
{
    switch (iKind) {
    case TScriptControlKind::Form: return "TForm";
    case TScriptControlKind::Button: return "TButton";
    case TScriptControlKind::Label: return "TLabel";
    case TScriptControlKind::Edit: return "TEdit";
    case TScriptControlKind::Memo: return "TMemo";
    case TScriptControlKind::CheckBox: return "TCheckBox";
    case TScriptControlKind::ComboBox: return "TComboBox";
    case TScriptControlKind::ListBox: return "TListBox";
    }
    return "control";
}

// Puts iName in place of the first "%s": "No %s here" with "TEdit" gives "No TEdit here". The
// format must hold a "%s", since without one find returns npos and replace throws
// std::out_of_range.
std::string WithName(const char* iFormat, const std::string& iName)
{
    std::string text = iFormat;
    return text.replace(text.find("%s"), 2, iName);
}

// Being noreturn, it can end the default branch of getters such as GetCaption without a return
// value after it.
[[noreturn]] void Raise(const std::string& iText)
{
    ThrowScript(StandardClasses().Exception, iText);
}

// Script strings are taken as UTF-8. The length is passed along, so a zero character inside the
// text does not cut it short.
QString ToQt(const std::string& iText)
{
    return QString::fromUtf8(iText.data(), qsizetype(iText.size()));
}

std::string FromQt(const QString& iText)
{
    return iText.toUtf8().toStdString();
}

// Rethrows the stored exception to find its type, so iError must not be null. The script's own
// exceptions are caught ahead of std::exception to get their text from their own fields; a script
// throw without an exception object gives "Exception".
std::string ErrorText(const std::exception_ptr& iError)
{
    try {
        std::rethrow_exception(iError);
    } catch (const TScriptThrow& error) {
        const auto* exception = static_cast<const TExceptionObject*>(error.Exception.Get());
        return exception ? exception->Message : "Exception";
    } catch (const TScriptAbort& abort) {
        return abort.Text;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

void Click(QWidget* iWidget);

// What a widget of a script keeps beside the widget's own state. A child
// of the widget: it goes with it.
class TControlState final : public QObject {
public:
    // The widget becomes the Qt parent and so the owner. The property stores the pointer as void*,
    // the exact type StateOf reads back; both sides must change together.
    TControlState(QWidget* iWidget, TScriptControlKind iKind) : QObject(iWidget), Kind(iKind)
    {
        iWidget->setProperty(kStateProperty, QVariant::fromValue(static_cast<void*>(this)));
    }
    TScriptControlKind Kind;
    // Emptied by Retire, so a widget waiting for its deletion has no handler left to run.
    TScriptProcedure OnClick;
    // Does not own the object: the TScriptControl constructor sets it and the destructor clears
    // it, which keeps Of from handing out a destroyed object.
    TScriptControl* Script = nullptr; // the script object while one exists
    bool Visible = true;              // as the script set it
    // Differs from having a Qt parent: a control created with an owner is already a child of the
    // form's widget, but stays hidden and unplaced until SetParent.
    bool Placed = false;              // shown on its parent form
    bool Freed = false;               // freed by the script, deleted by the event loop
    // Cleared by SetBounds when the width or height changes; while it is true, SetCaption fits the
    // label to its new text.
    bool AutoSize = true;             // labels until the script sizes them
    int ModalResult = 0;              // buttons

protected:
    // Labels, edits, memos and forms are clicked by a release of the left
    // mouse button on them (a form: not on one of its controls).
    bool eventFilter(QObject* iObject, QEvent* iEvent) override
    {
        // The type is tested first, because the cast to QMouseEvent is valid only for mouse
        // events.
        if (iEvent->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(iEvent)->button() != Qt::LeftButton)
            return false;
        // The clicked control is the state's parent, not iObject: for a memo the filter sits on
        // the viewport, which has no state of its own.
        auto* widget = static_cast<QWidget*>(parent());
        // Qt passes a mouse event that a child ignores on to its parent, so a release over a label
        // can reach the form as well. childAt finds the label there, and the form does not count
        // it as its own click.
        if (Kind == TScriptControlKind::Form && (iObject != widget || widget->childAt(static_cast<QMouseEvent*>(iEvent)->position().toPoint())))
            return false;
        Click(widget);
        // False lets the event go on to the widget, so its normal mouse handling still takes
        // place.
        return false;
    }
};

TControlState* StateOf(const QWidget* iWidget)
{
    // Accepts null, and gives null for a widget without the property, so callers may pass a widget
    // pointer before testing it.
    return iWidget ? static_cast<TControlState*>(iWidget->property(kStateProperty).value<void*>()) : nullptr;
}

// A script's form: a dialog that remembers the result of its modal run and
// a failure of a click handler during it, which ShowModal raises.
class TScriptFormDialog final : public QDialog {
public:
    explicit TScriptFormDialog(QWidget* iParent) : QDialog(iParent) {}
    // True from just before exec until just after it. It decides whether closing, a modal result
    // or a handler's failure has a run to end.
    bool Modal = false;
    int Result = 0;
    std::exception_ptr Error;

    // Ends the modal run with iResult.
    void Finish(int iResult)
    {
        // Stored before done, which makes exec return; ShowModal then reads Result. Outside a
        // modal run the value is just kept.
        Result = iResult;
        if (Modal)
            done(iResult);
    }
    // Escape and the window's close button.
    void reject() override
    {
        if (Modal)
            Finish(kModalCancel);
        else
            hide();
    }
};

// A click: the script's handler, then a button's modal result ends its
// form's modal run. A handler's failure ends the modal run and is raised by
// ShowModal; outside one it goes to the system log.
void Click(QWidget* iWidget)
{
    // The handler may free the control or the form and run a nested event loop that deletes them,
    // so both are held by QPointer and tested again after the call.
    QPointer<TControlState> state = StateOf(iWidget);
    if (!state || state->Freed)
        return;
    QPointer<TScriptFormDialog> form = dynamic_cast<TScriptFormDialog*>(iWidget->window());
    // The handler is copied out of the state, because Retire may empty OnClick while it runs. A
    // routine that does not take exactly one parameter, the sender, is skipped, and the button's
    // modal result still applies.
    if (TScriptProcedure handler = state->OnClick; handler && handler.Routine()->Signature.Params.size() == 1) {
        try {
            std::vector<TCell> args(1);
            StoreInterface(*handler.Routine()->Signature.Params[0].Type, TScriptControl::Of(iWidget), args[0]);
            handler.Call(args);
        } catch (...) {
            if (form && form->Modal) {
                // The first failure is kept; a later one in the same modal run does not replace
                // it.
                if (!form->Error)
                    form->Error = std::current_exception();
                form->Finish(kModalCancel);
            } else {
                SystemLog(lcError, WithName(kScriptClickHandlerError, ErrorText(std::current_exception())));
            }
            // After a failure the button's own modal result is not applied, so the form's result
            // stays 2 from the line above rather than, say, a ModalResult of 1.
            return;
        }
    }
    // This also holds for a button without a handler: with ModalResult 1 a click ends the run and
    // ShowModal returns 1. A ModalResult of 0 leaves the form open.
    if (state && state->Kind == TScriptControlKind::Button && state->ModalResult != 0 && form && form->Modal)
        form->Finish(state->ModalResult);
}

// The widget and its controls leave the script: no handler runs any more and
// the event loop deletes them (a handler of theirs may be running now).
void Retire(QWidget* iWidget)
{
    // Marking comes before anything else here. From then on Live raises and Click returns early,
    // although the widgets still exist until the event loop deletes them.
    auto retire = [](QWidget* iOne) {
        if (TControlState* state = StateOf(iOne)) {
            state->Freed = true;
            state->OnClick = {};
        }
    };
    retire(iWidget);
    // findChildren searches the whole tree below the widget, so forms owned by this form are
    // marked too; Qt deletes them along with it.
    for (QWidget* child : iWidget->findChildren<QWidget*>())
        retire(child);
    // Ends exec for a form that is freed while shown modally; otherwise ShowModal would go on
    // waiting on a form the script has given up.
    if (auto* form = dynamic_cast<TScriptFormDialog*>(iWidget); form && form->Modal)
        form->Finish(kModalCancel);
    iWidget->hide();
    iWidget->deleteLater();
}

// Builds the bare Qt widget with its starting size. Only a form uses iForm here; the other kinds
// come back without a parent and Create attaches them.
QWidget* MakeWidget(TScriptControlKind iKind, QWidget* iForm)
{
    switch (iKind) {
    case TScriptControlKind::Form: {
        // Over the owner form, or over the program's active window (not over
        // a form of a script, which may go before this one).
        QWidget* over = iForm;
        // Climbs from the active window past script forms. With script form B over script form A
        // over the main window, B and A have a state, so the loop stops at the main window. With
        // no such window, the form gets no parent.
        if (!over)
            for (over = QApplication::activeWindow(); over && StateOf(over); over = over->parentWidget())
                ;
        auto* form = new TScriptFormDialog(over);
        form->resize(320, 240);
        return form;
    }
    case TScriptControlKind::Button: {
        auto* button = new QPushButton;
        // Inside a QDialog push buttons are auto-default, so Enter in an edit would click one and
        // could end the modal run.
        button->setAutoDefault(false);
        button->resize(80, 30);
        return button;
    }
    case TScriptControlKind::Label: {
        auto* label = new QLabel;
        // Keeps a caption that looks like markup, such as "<b>x</b>", as literal text.
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
        return label;
    }
    case TScriptControlKind::Edit: {
        auto* edit = new QLineEdit;
        edit->resize(130, 28);
        return edit;
    }
    case TScriptControlKind::Memo: {
        auto* memo = new QPlainTextEdit;
        memo->resize(185, 90);
        return memo;
    }
    case TScriptControlKind::CheckBox: {
        auto* check = new QCheckBox;
        check->resize(120, 24);
        return check;
    }
    case TScriptControlKind::ComboBox: {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        // Without this, pressing Enter would add the typed text to the items, which the script
        // alone is to change.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCurrentIndex(-1);
        combo->resize(150, 28);
        return combo;
    }
    case TScriptControlKind::ListBox: {
        auto* list = new QListWidget;
        list->resize(130, 100);
        return list;
    }
    }
    return nullptr;
}

// The signals chosen follow the user's actions: setChecked and setCurrentIndex called by the
// script emit neither clicked nor activated, so setting a value does not run OnClick. With iState
// as the context object, the connections end when the state is destroyed.
void WireClicks(QWidget* iWidget, TControlState* iState)
{
    auto click = [iWidget] { Click(iWidget); };
    switch (iState->Kind) {
    case TScriptControlKind::Button: QObject::connect(static_cast<QPushButton*>(iWidget), &QPushButton::clicked, iState, click); break;
    case TScriptControlKind::CheckBox: QObject::connect(static_cast<QCheckBox*>(iWidget), &QCheckBox::clicked, iState, click); break;
    case TScriptControlKind::ComboBox: QObject::connect(static_cast<QComboBox*>(iWidget), &QComboBox::activated, iState, click); break;
    case TScriptControlKind::ListBox: QObject::connect(static_cast<QListWidget*>(iWidget), &QListWidget::clicked, iState, click); break;
    // The mouse events of a QPlainTextEdit go to its viewport, so a filter on the widget itself
    // would miss them.
    case TScriptControlKind::Memo: static_cast<QPlainTextEdit*>(iWidget)->viewport()->installEventFilter(iState); break;
    default: iWidget->installEventFilter(iState); break;
    }
}

} // namespace

// --- Controls --------------------------------------------------------------------

TScriptControl::TScriptControl(QWidget* iWidget, TScriptControlKind iKind) : fWidget(iWidget), fKind(iKind)
{
    // Expects the widget to have its TControlState already; the state is not tested for null.
    StateOf(iWidget)->Script = this;
}

// Letting go of the script object does not remove a control that sits in a form. Its state,
// handler included, stays with the widget, and Of makes a new object when one is needed.
TScriptControl::~TScriptControl()
{
    if (!fWidget)
        return;
    TControlState* state = StateOf(fWidget);
    if (state && state->Script == this)
        state->Script = nullptr;
    // A form goes with the script's last reference; a control when no form holds it.
    if (state && !state->Freed && (fKind == TScriptControlKind::Form || !fWidget->parentWidget()))
        Retire(fWidget);
}

TNativeRef TScriptControl::Create(TScriptControlKind iKind, const TNativeRef& iOwner)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Qt widgets may be created only in the thread of the QApplication, so this is checked before
    // any widget is made.
    if (!application || QThread::currentThread() != application->thread())
        Raise(WithName(kScriptFormsNeedGuiThread, KindName(iKind)));
    QWidget* form = nullptr;
    if (iOwner) {
        auto* owner = dynamic_cast<TScriptControl*>(iOwner.Get());
        // Any control on a form will do as owner, since window() finds its form. A control without
        // a form is its own window, so the cast below fails and the owner is refused. An owner
        // already freed raises in Live.
        form = owner ? owner->Live().window() : nullptr;
        if (!dynamic_cast<TScriptFormDialog*>(form))
            Raise("The owner of a form or control must be a form or a control on a form");
    }
    QWidget* widget = MakeWidget(iKind, form);
    if (form && iKind != TScriptControlKind::Form) {
        // Owned by the form; shown on it once the script sets its Parent.
        widget->setParent(form);
        widget->hide();
    }
    auto* state = new TControlState(widget, iKind);
    WireClicks(widget, state);
    return TNativeRef(new TScriptControl(widget, iKind));
}

// While a script object exists it is returned again, so the sender of a click is the very object
// the script holds. A freed or foreign widget gives an empty reference.
TNativeRef TScriptControl::Of(QWidget* iWidget)
{
    TControlState* state = StateOf(iWidget);
    if (!state || state->Freed)
        return {};
    if (state->Script)
        return TNativeRef(state->Script);
    return TNativeRef(new TScriptControl(iWidget, state->Kind));
}

// One class serves all kinds, so the kind decides which interfaces an object answers to. Methods
// such as GetChecked cast by that and do not test the kind themselves.
const TScriptMethodTable* TScriptControl::FindInterface(const std::string& iGuid) const
{
    using T = TScriptControl;
    using K = TScriptControlKind;
    // The interface of the control's kind, then its ancestors of Controls.pas
    // (a label is no windowed control).
    const TScriptMethodTable* table = nullptr;
    switch (fKind) {
    case K::Form: table = frm::TFormFind<T>(iGuid); break;
    case K::Button: table = std_ctrls::TButtonFind<T>(iGuid); break;
    case K::Label: table = std_ctrls::TLabelFind<T>(iGuid); break;
    case K::Edit: table = std_ctrls::TEditFind<T>(iGuid); break;
    case K::Memo: table = std_ctrls::TMemoFind<T>(iGuid); break;
    case K::CheckBox: table = std_ctrls::TCheckBoxFind<T>(iGuid); break;
    case K::ComboBox: table = std_ctrls::TComboBoxFind<T>(iGuid); break;
    case K::ListBox: table = std_ctrls::TListBoxFind<T>(iGuid); break;
    }
    if (table)
        return table;
    return fKind == K::Label ? ctl::TControlFind<T>(iGuid) : ctl::TWinControlFind<T>(iGuid);
}

// Other methods go through here before touching the widget. It raises both when the widget is gone
// and when it is retired but not deleted yet.
QWidget& TScriptControl::Live()
{
    TControlState* state = StateOf(fWidget);
    if (!fWidget || !state || state->Freed)
        Raise(WithName(kScriptControlGone, KindName(fKind)));
    return *fWidget;
}

// An unchecked cast: the caller must know from the kind that the widget is a TWidget.
// QAbstractButton covers both buttons and check boxes.
template <class TWidget>
TWidget& TScriptControl::As()
{
    return static_cast<TWidget&>(Live());
}

int TScriptControl::GetLeft()
{
    return Live().geometry().x();
}

// Passes the other three values on unchanged. Moving a label of 50 by 16 therefore leaves its size
// equal in SetBounds and its AutoSize on, while SetWidth(80) turns it off.
void TScriptControl::SetLeft(int iValue)
{
    QRect bounds = Live().geometry();
    SetBounds(iValue, bounds.y(), bounds.width(), bounds.height());
}

int TScriptControl::GetTop()
{
    return Live().geometry().y();
}

void TScriptControl::SetTop(int iValue)
{
    QRect bounds = Live().geometry();
    SetBounds(bounds.x(), iValue, bounds.width(), bounds.height());
}

int TScriptControl::GetWidth()
{
    return Live().geometry().width();
}

void TScriptControl::SetWidth(int iValue)
{
    QRect bounds = Live().geometry();
    SetBounds(bounds.x(), bounds.y(), iValue, bounds.height());
}

int TScriptControl::GetHeight()
{
    return Live().geometry().height();
}

void TScriptControl::SetHeight(int iValue)
{
    QRect bounds = Live().geometry();
    SetBounds(bounds.x(), bounds.y(), bounds.width(), iValue);
}

void TScriptControl::SetBounds(int iLeft, int iTop, int iWidth, int iHeight)
{
    QWidget& widget = Live();
    QRect bounds = widget.geometry();
    if (iWidth != bounds.width() || iHeight != bounds.height())
        StateOf(&widget)->AutoSize = false;
    // Negative sizes become 0: SetBounds(5, 5, -10, 20) gives a widget 0 wide and 20 high.
    widget.setGeometry(iLeft, iTop, std::max(iWidth, 0), std::max(iHeight, 0));
}

bool TScriptControl::GetVisible()
{
    QWidget& widget = Live();
    // A Qt child reports itself invisible while its form is hidden, so for controls the value the
    // script set is returned instead.
    return fKind == TScriptControlKind::Form ? widget.isVisible() : StateOf(&widget)->Visible;
}

void TScriptControl::SetVisible(bool iValue)
{
    QWidget& widget = Live();
    TControlState* state = StateOf(&widget);
    if (fKind == TScriptControlKind::Form) {
        // Hiding the dialog here would bypass Finish and its result, so the script is told to
        // close the form.
        if (!iValue && static_cast<TScriptFormDialog&>(widget).Modal)
            Raise("Cannot hide a form that is shown modally: close it");
        widget.setVisible(iValue);
        return;
    }
    state->Visible = iValue;
    // An unplaced control just remembers the value, and SetParent applies it. Showing it now would
    // put it on a form it has no Parent on, or open it as a window of its own if it has no owner.
    if (state->Placed)
        widget.setVisible(iValue);
}

bool TScriptControl::GetEnabled()
{
    return Live().isEnabled();
}

void TScriptControl::SetEnabled(bool iValue)
{
    Live().setEnabled(iValue);
}

TNativeRef TScriptControl::GetParent()
{
    QWidget& widget = Live();
    // An owned but unplaced control has a Qt parent, yet its Parent for the script is empty.
    return StateOf(&widget)->Placed ? Of(widget.parentWidget()) : TNativeRef();
}

void TScriptControl::SetParent(const TNativeRef& iValue)
{
    QWidget& widget = Live();
    TControlState* state = StateOf(&widget);
    if (fKind == TScriptControlKind::Form) {
        if (iValue)
            Raise("A form cannot be placed on another form");
        return;
    }
    if (!iValue) {
        // The Qt parent is left as it is, so a control taken off its form is still owned by it and
        // is deleted with it.
        widget.hide();
        state->Placed = false;
        return;
    }
    auto* parent = dynamic_cast<TScriptControl*>(iValue.Get());
    if (!parent || parent->fKind != TScriptControlKind::Form)
        Raise(kScriptParentNotForm);
    QWidget& form = parent->Live();
    if (widget.parentWidget() != &form) {
        // QWidget::setParent moves the widget to (0, 0) and hides it, so the bounds are saved and
        // put back, and setVisible follows after the move.
        QRect bounds = widget.geometry();
        widget.setParent(&form);
        widget.setGeometry(bounds);
    }
    state->Placed = true;
    widget.setVisible(state->Visible);
}

void TScriptControl::SetOnClick(const TScriptProcedure& iValue)
{
    StateOf(&Live())->OnClick = iValue;
}

// The script object may live on after this; its later calls raise through Live.
void TScriptControl::Free()
{
    Retire(&Live());
}

void TScriptControl::SetFocus()
{
    Live().setFocus(Qt::OtherFocusReason);
}

bool TScriptControl::Focused()
{
    return Live().hasFocus();
}

std::string TScriptControl::GetCaption()
{
    switch (fKind) {
    case TScriptControlKind::Form: return FromQt(Live().windowTitle());
    case TScriptControlKind::Label: return FromQt(As<QLabel>().text());
    case TScriptControlKind::Button:
    case TScriptControlKind::CheckBox: return FromQt(As<QAbstractButton>().text());
    default: Raise(std::string(KindName(fKind)) + " has no caption");
    }
}

void TScriptControl::SetCaption(const std::string& iValue)
{
    switch (fKind) {
    case TScriptControlKind::Form: Live().setWindowTitle(ToQt(iValue)); break;
    case TScriptControlKind::Label: {
        auto& label = As<QLabel>();
        label.setText(ToQt(iValue));
        if (StateOf(&label)->AutoSize)
            label.adjustSize();
        break;
    }
    case TScriptControlKind::Button:
    case TScriptControlKind::CheckBox: As<QAbstractButton>().setText(ToQt(iValue)); break;
    default: Raise(std::string(KindName(fKind)) + " has no caption");
    }
}

std::string TScriptControl::GetText()
{
    switch (fKind) {
    case TScriptControlKind::Edit: return FromQt(As<QLineEdit>().text());
    case TScriptControlKind::Memo: return FromQt(As<QPlainTextEdit>().toPlainText());
    case TScriptControlKind::ComboBox: return FromQt(As<QComboBox>().currentText());
    default: Raise(std::string(KindName(fKind)) + " has no text");
    }
}

void TScriptControl::SetText(const std::string& iValue)
{
    switch (fKind) {
    case TScriptControlKind::Edit: As<QLineEdit>().setText(ToQt(iValue)); break;
    case TScriptControlKind::Memo: As<QPlainTextEdit>().setPlainText(ToQt(iValue)); break;
    case TScriptControlKind::ComboBox: {
        // The item of that text becomes the chosen one; another text chooses none.
        auto& combo = As<QComboBox>();
        // The index goes first, because choosing -1 clears the edit field. With items "red" and
        // "green", "green" gives index 1, while "blue" gives -1 and stays as typed text. The match
        // is case-sensitive.
        combo.setCurrentIndex(combo.findText(ToQt(iValue), Qt::MatchExactly));
        combo.setEditText(ToQt(iValue));
        break;
    }
    default: Raise(std::string(KindName(fKind)) + " has no text");
    }
}

bool TScriptControl::GetChecked()
{
    return As<QCheckBox>().isChecked();
}

void TScriptControl::SetChecked(bool iValue)
{
    As<QCheckBox>().setChecked(iValue);
}

// Each call makes a new view that holds no items itself, so several views of one control agree
// with one another.
TNativeRef TScriptControl::GetItems()
{
    return TNativeRef(new TScriptControlStrings(&Live(), fKind));
}

int TScriptControl::GetItemIndex()
{
    if (fKind == TScriptControlKind::ComboBox)
        return As<QComboBox>().currentIndex();
    return As<QListWidget>().currentRow();
}

void TScriptControl::SetItemIndex(int iValue)
{
    if (fKind == TScriptControlKind::ComboBox) {
        auto& combo = As<QComboBox>();
        // -1 stands for no choice. With three items, -1 to 2 are accepted and 3 raises.
        if (iValue < -1 || iValue >= combo.count())
            ThrowListIndexError(iValue);
        combo.setCurrentIndex(iValue);
        // Setting -1 when the index is already -1 changes nothing in Qt, so a typed text has to be
        // cleared separately.
        if (iValue < 0)
            combo.setEditText({});
        return;
    }
    auto& list = As<QListWidget>();
    if (iValue < -1 || iValue >= list.count())
        ThrowListIndexError(iValue);
    list.setCurrentRow(iValue);
    // In a list widget the current row and the selection are separate, so both are cleared.
    if (iValue < 0)
        list.clearSelection();
}

int TScriptControl::GetModalResult()
{
    if (fKind == TScriptControlKind::Form)
        return As<TScriptFormDialog>().Result;
    return StateOf(&Live())->ModalResult;
}

// For a control the value waits for a click. For a form shown modally a nonzero value ends the run
// at once; 0, or a form not in a modal run, just stores the value.
void TScriptControl::SetModalResult(int iValue)
{
    if (fKind != TScriptControlKind::Form) {
        StateOf(&Live())->ModalResult = iValue;
        return;
    }
    auto& form = As<TScriptFormDialog>();
    if (iValue != 0 && form.Modal)
        form.Finish(iValue);
    else
        form.Result = iValue;
}

int TScriptControl::ShowModal()
{
    auto& form = As<TScriptFormDialog>();
    if (form.Modal)
        Raise("The form is already shown modally");
    TNativeRef keep(this); // a handler may drop the script's last reference
    QPointer<TScriptFormDialog> alive(&form);
    // Reset before the run, so neither a result nor an error from an earlier one can be returned.
    form.Result = 0;
    form.Error = nullptr;
    form.Modal = true;
    form.setModal(true);
    // The time a person takes over the form does not count toward the run's.
    TKorvandiScript* host = TKorvandiScript::Current();
    const TRunClockPause pause(host ? host->Engine().Runtime() : nullptr);
    const int result = form.exec();
    // A freed form may still exist here, its deletion waiting for the event loop; then the code
    // below runs as usual and returns the result that Retire set.
    if (!alive)
        return result; // freed by a handler: the run ended with it
    // Cleared before the error is raised, so the form can be shown again after a failed run.
    form.Modal = false;
    if (std::exception_ptr error = std::exchange(form.Error, nullptr))
        std::rethrow_exception(error);
    return form.Result;
}

void TScriptControl::Close()
{
    auto& form = As<TScriptFormDialog>();
    if (form.Modal)
        form.Finish(kModalCancel);
    else
        form.hide();
}

// --- Items and lines ----------------------------------------------------------------

const TScriptMethodTable* TScriptControlStrings::FindInterface(const std::string& iGuid) const
{
    return cls::TStringsFind<TScriptControlStrings>(iGuid);
}

QWidget& TScriptControlStrings::Live()
{
    TControlState* state = StateOf(fWidget);
    if (!fWidget || !state || state->Freed)
        Raise(WithName(kScriptControlGone, KindName(fKind)));
    return *fWidget;
}

// Copies the current items out of the widget as UTF-8. The kinds other than combo box and list box
// are taken to be a memo, the one remaining control with lines.
std::vector<std::string> TScriptControlStrings::Load()
{
    QWidget& widget = Live();
    std::vector<std::string> items;
    switch (fKind) {
    case TScriptControlKind::ComboBox: {
        auto& combo = static_cast<QComboBox&>(widget);
        for (int i = 0; i < combo.count(); ++i)
            items.push_back(FromQt(combo.itemText(i)));
        break;
    }
    case TScriptControlKind::ListBox: {
        auto& list = static_cast<QListWidget&>(widget);
        for (int i = 0; i < list.count(); ++i)
            items.push_back(FromQt(list.item(i)->text()));
        break;
    }
    default: {
        QString text = static_cast<QPlainTextEdit&>(widget).toPlainText();
        // Splitting an empty text would give one empty line, whereas an empty memo has none.
        if (text.isEmpty())
            break;
        // A final line break ends the last line and starts no new one: "a\nb\n" gives "a" and "b",
        // and "\n" alone gives one empty line.
        if (text.endsWith('\n'))
            text.chop(1);
        for (const QString& line : text.split('\n'))
            items.push_back(FromQt(line));
        break;
    }
    }
    return items;
}

namespace {

// Where the chosen item of iIndex and text iChosen is after the items changed: at
// its place when it is still there, else at the first place of its text; -1 when gone.
int KeptIndex(const QStringList& iItems, int iIndex, const QString& iChosen)
{
    // The place is tried first because of duplicates: in "x", "y", "x" with index 2 chosen,
    // appending an item keeps 2, not 0. With "a", "b", "c" and "b" chosen, deleting "a" leaves "c"
    // at 1, so the search finds "b" at 0.
    if (iIndex < iItems.size() && iItems[iIndex] == iChosen)
        return iIndex;
    return int(iItems.indexOf(iChosen));
}

} // namespace

// Replaces all the items of the widget. Choice and text are read before clear, which loses them.
void TScriptControlStrings::Store(const std::vector<std::string>& iItems)
{
    QWidget& widget = Live();
    QStringList items;
    for (const std::string& item : iItems)
        items << ToQt(item);
    switch (fKind) {
    case TScriptControlKind::ComboBox: {
        // The chosen item stays chosen while it is there; a typed text stays.
        auto& combo = static_cast<QComboBox&>(widget);
        const QSignalBlocker blocker(combo);
        const int index = combo.currentIndex();
        const QString chosen = index >= 0 ? combo.itemText(index) : QString();
        const QString text = combo.currentText();
        combo.clear();
        combo.addItems(items);
        // Qt may choose the first item by itself when items enter an empty combo box, so the index
        // is set in every case, -1 included.
        combo.setCurrentIndex(index >= 0 ? KeptIndex(items, index, chosen) : -1);
        // The edit text is empty if the chosen item is gone or no items are left. With nothing
        // chosen before, a typed "blue" is put back after the items change.
        if (combo.currentIndex() < 0)
            combo.setEditText(index >= 0 || items.isEmpty() ? QString() : text);
        break;
    }
    case TScriptControlKind::ListBox: {
        auto& list = static_cast<QListWidget&>(widget);
        // Keeps the list from signalling row changes that come from refilling it rather than from
        // the user.
        const QSignalBlocker blocker(list);
        const int row = list.currentRow();
        const QString chosen = row >= 0 ? list.item(row)->text() : QString();
        list.clear();
        list.addItems(items);
        list.setCurrentRow(row >= 0 ? KeptIndex(items, row, chosen) : -1);
        break;
    }
    default: static_cast<QPlainTextEdit&>(widget).setPlainText(items.join('\n')); break;
    }
}

// Runs iCall on a temporary TScriptStringList filled from the widget, which gives these lines the
// same rules as the script's own string lists. Pass true for iChanges when the call alters the
// list, or its changes are lost. If iCall throws, Store is not reached and the widget stays as it
// was.
template <class F>
decltype(auto) TScriptControlStrings::Through(bool iChanges, F&& iCall)
{
    TNativeRef held = TScriptStringList::Create();
    auto& list = static_cast<TScriptStringList&>(*held.Get());
    for (const std::string& item : Load())
        list.Add(item);
    // A void result cannot be held in a variable across Store, hence the two branches.
    if constexpr (std::is_void_v<decltype(iCall(list))>) {
        iCall(list);
        if (iChanges)
            Store(list.Items());
    } else {
        auto result = iCall(list);
        if (iChanges)
            Store(list.Items());
        return result;
    }
}

namespace {

// The string lists of this import are read through a plain list, which the
// class library's functions take.
TNativeRef PlainStrings(const TNativeRef& iStrings)
{
    auto* control = dynamic_cast<TScriptControlStrings*>(iStrings.Get());
    // Other lists, and an empty reference, are passed on as they are.
    if (!control)
        return iStrings;
    TNativeRef held = TScriptStringList::Create();
    for (const std::string& item : control->Load())
        static_cast<TScriptStringList&>(*held.Get()).Add(item);
    return held;
}

} // namespace

// Counts by loading, so a memo's count follows the same line rules as its other calls.
int TScriptControlStrings::GetCount()
{
    return int(Load().size());
}

std::string TScriptControlStrings::Get(int iIndex)
{
    return Through(false, [&](TScriptStringList& l) { return l.Get(iIndex); });
}

void TScriptControlStrings::Put(int iIndex, const std::string& iValue)
{
    Through(true, [&](TScriptStringList& l) { l.Put(iIndex, iValue); });
}

int TScriptControlStrings::Add(const std::string& iValue)
{
    return Through(true, [&](TScriptStringList& l) { return l.Add(iValue); });
}

void TScriptControlStrings::Insert(int iIndex, const std::string& iValue)
{
    Through(true, [&](TScriptStringList& l) { l.Insert(iIndex, iValue); });
}

void TScriptControlStrings::Delete(int iIndex)
{
    Through(true, [&](TScriptStringList& l) { l.Delete(iIndex); });
}

void TScriptControlStrings::Exchange(int iIndex1, int iIndex2)
{
    Through(true, [&](TScriptStringList& l) { l.Exchange(iIndex1, iIndex2); });
}

// Needs no Load, since nothing of the old items is kept.
void TScriptControlStrings::Clear()
{
    Store({});
}

int TScriptControlStrings::IndexOf(const std::string& iValue)
{
    return Through(false, [&](TScriptStringList& l) { return l.IndexOf(iValue); });
}

int TScriptControlStrings::IndexOfName(const std::string& iName)
{
    return Through(false, [&](TScriptStringList& l) { return l.IndexOfName(iName); });
}

std::string TScriptControlStrings::GetText()
{
    return Through(false, [&](TScriptStringList& l) { return l.GetText(); });
}

void TScriptControlStrings::SetText(const std::string& iValue)
{
    Through(true, [&](TScriptStringList& l) { l.SetText(iValue); });
}

std::string TScriptControlStrings::GetCommaText()
{
    return Through(false, [&](TScriptStringList& l) { return l.GetCommaText(); });
}

void TScriptControlStrings::SetCommaText(const std::string& iValue)
{
    Through(true, [&](TScriptStringList& l) { l.SetCommaText(iValue); });
}

std::string TScriptControlStrings::GetName(int iIndex)
{
    return Through(false, [&](TScriptStringList& l) { return l.GetName(iIndex); });
}

std::string TScriptControlStrings::GetValue(const std::string& iName)
{
    return Through(false, [&](TScriptStringList& l) { return l.GetValue(iName); });
}

void TScriptControlStrings::SetValue(const std::string& iName, const std::string& iValue)
{
    Through(true, [&](TScriptStringList& l) { l.SetValue(iName, iValue); });
}

// The source is copied before the target's list is built, so a control's own lines, or those of
// another control, can be assigned.
void TScriptControlStrings::Assign(const TNativeRef& iSource)
{
    TNativeRef source = PlainStrings(iSource);
    Through(true, [&](TScriptStringList& l) { l.Assign(source); });
}

void TScriptControlStrings::AddStrings(const TNativeRef& iStrings)
{
    TNativeRef strings = PlainStrings(iStrings);
    Through(true, [&](TScriptStringList& l) { l.AddStrings(strings); });
}

// The file is read into the temporary list first, so a read that throws leaves the widget's items
// in place.
void TScriptControlStrings::LoadFromFile(const std::string& iFileName)
{
    Through(true, [&](TScriptStringList& l) { l.LoadFromFile(iFileName); });
}

void TScriptControlStrings::SaveToFile(const std::string& iFileName)
{
    Through(false, [&](TScriptStringList& l) { l.SaveToFile(iFileName); });
}

void TScriptControlStrings::LoadFromStream(const TNativeRef& iStream)
{
    Through(true, [&](TScriptStringList& l) { l.LoadFromStream(iStream); });
}

void TScriptControlStrings::SaveToStream(const TNativeRef& iStream)
{
    Through(false, [&](TScriptStringList& l) { l.SaveToStream(iStream); });
}

// --- The imports --------------------------------------------------------------------

namespace {

// The kind is a template argument, so each kind has a function of its own whose address can be
// given to b::Call.
template <TScriptControlKind Kind>
TNativeRef CreateControl(const TNativeRef& iOwner)
{
    return TScriptControl::Create(Kind, iOwner);
}

// Registers Create for one type; for "TEdit" the declaration reads "function Create(AOwner:
// TObject): TEdit". TSignature must match that text: one interface passed by value and an
// interface as result.
template <TScriptControlKind Kind>
bool AddControlConstructor(TScriptEngine& ioEngine, const std::string& iType)
{
    namespace b = binding;
    using TSignature = b::Signature<b::Interface, b::Param<TParamMode::Value, b::Interface>>;
    return ioEngine.AddConstructor(iType, "function Create(AOwner: TObject): " + iType, [](TNativeArgs& ioArgs) {
        b::Call<&CreateControl<Kind>>(static_cast<void*>(nullptr), ioArgs, static_cast<TSignature*>(nullptr));
    });
}

} // namespace

void TPSImport_Controls::CompileImport(TScriptEngine& ioEngine)
{
    ctl::Declare(ioEngine);
}

void TPSImport_StdCtrls::CompileImport(TScriptEngine& ioEngine)
{
    using K = TScriptControlKind;
    // The types are declared first, because the constructors added below name them.
    std_ctrls::Declare(ioEngine);
    AddControlConstructor<K::Button>(ioEngine, "TButton");
    AddControlConstructor<K::Label>(ioEngine, "TLabel");
    AddControlConstructor<K::Edit>(ioEngine, "TEdit");
    AddControlConstructor<K::Memo>(ioEngine, "TMemo");
    AddControlConstructor<K::CheckBox>(ioEngine, "TCheckBox");
    AddControlConstructor<K::ComboBox>(ioEngine, "TComboBox");
    AddControlConstructor<K::ListBox>(ioEngine, "TListBox");
}

void TPSImport_Forms::CompileImport(TScriptEngine& ioEngine)
{
    frm::Declare(ioEngine);
    AddControlConstructor<TScriptControlKind::Form>(ioEngine, "TForm");
}

// Controls comes first: the interfaces of the other two imports have their ancestors there, and a
// declaration file can use those of earlier imports only.
void AddScriptControlImports(IKorvandiScript& iScript)
{
    iScript.AddImportPlugin(std::make_unique<TPSImport_Controls>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_StdCtrls>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_Forms>());
}

} // namespace korvandi
