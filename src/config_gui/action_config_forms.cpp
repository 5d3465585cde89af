/*
 * Builds the Qt dialogs that edit actions and moves values between their widgets and the
 * configured action. Constructors create the controls, LoadFromObject fills them from the action,
 * and SaveToObject writes them back; until a save, edits live only in the widgets or in a working
 * copy. Each derived load or save runs its base class's version first, then handles its own fields
 * through an interface queried with Supports, so a save writes nothing through an interface the
 * object lacks. Derived constructors add their pages and grid rows to what the base constructor
 * has already built. The last function makes the dialog classes known to the factory.
 */
#include "config_gui/action_config_forms.h"

#include <cmath>
#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "config_gui/action_list_editor.h"
#include "config_gui/database_action_config_form.h"
#include "core/base/strings_adapter.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/day_constants.h"

namespace korvandi {

namespace {

// QString holds UTF-16; toStdString gives the UTF-8 text that the action setters receive.
std::string S(const QString& iText) {
    return iText.toStdString();
}

// A group box with a vertical layout, added to iLayout.
QGroupBox* AddGroup(QBoxLayout& iLayout, const char* iCaption, const char* iName) {
    // The group becomes a child of the panel that owns iLayout once that layout is installed
    // there, so callers need not delete it.
    auto* group = new QGroupBox(Translated(iCaption));
    group->setObjectName(iName);
    // Constructing the layout with the group as parent installs it, which is why callers can reach
    // it through group->layout(). It must stay a QVBoxLayout, because the time group casts it back
    // to that type.
    new QVBoxLayout(group);
    iLayout.addWidget(group);
    return group;
}

} // namespace

// Negative input counts as 0. Two digits are a minimum width, so larger hours simply grow: 3725
// gives 01:02:05 (3725 / 3600 = 1, 3725 / 60 % 60 = 2, 3725 % 60 = 5), 90000 gives 25:00:00 and
// 360000 gives 100:00:00.
std::string DurationToText(int64_t iSeconds) {
    const int64_t seconds = std::max<int64_t>(iSeconds, 0);
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QComboBox* NewCommandCombo(QWidget* iParent, IInstanceData& iInstance) {
    auto* combo = new QComboBox(iParent);
    combo->setObjectName("cbCommand");
    combo->setEditable(true);
    // Without NoInsert, pressing Enter on a typed command would add it to the drop-down list as if
    // it were one of the offered commands.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(20);
    // The commands are read once, when the combo box is made. If the instance returns no list, the
    // box stays empty but can still be typed into.
    if (TRef<IStrings> commands = iInstance.GetCommandList())
        for (int i = 0; i < commands->GetCount(); ++i)
            combo->addItem(Text(commands->GetItem(i)));
    return combo;
}

// ---- TBaseActionConfigForm ----------------------------------------------------

const TActionConfigFormClass<TBaseActionConfigForm, IAction, 1> TBaseActionConfigForm::Class("TBaseActionConfigForm");

// The object is moved into the base class, so fAction has to be taken from ConfiguredObject() and
// not from iObject. It is null when the object is not an IAction; load and save test for that. The
// widget members are plain pointers that own nothing, as Qt parents delete their children.
TBaseActionConfigForm::TBaseActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                             void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams),
      fAction(Supports<IAction>(ConfiguredObject())) {
    // A general caption for the time before loading; LoadFromObject replaces it with one that
    // names the action.
    setWindowTitle(Translated(kConfigureActionCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages);

    // Made without a parent: addTab puts the page into the tab widget, which owns it from then on.
    // AddPage relies on insertTab in the same way.
    fOptionsPage = new QWidget();
    fOptionsPage->setObjectName("tsOptions");
    auto* options = new QVBoxLayout(fOptionsPage);
    fPages->addTab(fOptionsPage, Translated("Options"));

    QGroupBox* title = AddGroup(*options, "Custom Title", "gbTitle");
    fTitle = new QLineEdit(title);
    fTitle->setObjectName("edTitle");
    title->layout()->addWidget(fTitle);

    QGroupBox* flags = AddGroup(*options, "Options", "gbOptions");
    fUseVariables = new QCheckBox(Translated("Enable substitution of variables"), flags);
    fUseVariables->setObjectName("cbUseVariables");
    flags->layout()->addWidget(fUseVariables);

    QGroupBox* time = AddGroup(*options, "Time Adjustment", "gbTimeOffset");
    auto* timeLabel = new QLabel(Translated("While executing the action, adjust the internal clock by"), time);
    timeLabel->setWordWrap(true);
    time->layout()->addWidget(timeLabel);
    auto* timeRow = new QHBoxLayout();
    fTimeOffset = new QTimeEdit(time);
    fTimeOffset->setObjectName("dtkTimeOffset");
    fTimeOffset->setDisplayFormat("HH:mm:ss");
    // Both radio buttons have the group box as parent, which makes them exclusive in Qt: checking
    // one unchecks the other. Giving them different parents would allow both to be checked.
    fForward = new QRadioButton(Translated("forward"), time);
    fForward->setObjectName("rbTimeOffsetForward");
    fForward->setChecked(true);
    fBackward = new QRadioButton(Translated("backward"), time);
    fBackward->setObjectName("rbTimeOffsetBackward");
    timeRow->addWidget(fTimeOffset);
    timeRow->addWidget(fForward);
    timeRow->addWidget(fBackward);
    timeRow->addStretch();
    // addLayout belongs to QBoxLayout, not to the QLayout that layout() returns. The cast holds
    // because AddGroup installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(time->layout())->addLayout(timeRow);

    QGroupBox* playlist = AddGroup(*options, "Affected Playlist", "gbPlaylist");
    fPlaylist = new QComboBox(playlist);
    fPlaylist->setObjectName("cbPlaylist");
    playlist->layout()->addWidget(fPlaylist);
    options->addStretch();
}

// The insert position is looked up anew at each call. With only Options present it is 0; after one
// added page it is 1, so pages keep the order in which the constructors add them, base class
// first.
QWidget* TBaseActionConfigForm::AddPage(const char* iCaption, const char* iName) {
    auto* page = new QWidget();
    page->setObjectName(iName);
    fPages->insertTab(fPages->indexOf(fOptionsPage), page, Translated(iCaption));
    // Inserting a tab before the current one leaves the current page showing, which would be
    // Options. Selecting index 0 brings the first added page to the front.
    fPages->setCurrentIndex(0);
    return page;
}

void TBaseActionConfigForm::LoadFromObject() {
    // Loading may happen more than once on the same form; clearing first keeps the entries from
    // doubling.
    fPlaylist->clear();
    fPlaylist->addItem(Translated(kDefaultPlaylistText));
    // Without engine information the count is 0 and the default playlist is the only entry. The
    // list is filled before the test of fAction, so it is there even when no action can be edited.
    const TRef<IEngineInfo> engine = Instance()->GetEngineInfo();
    const int count = engine ? engine->GetPlaybackControlCount() : 0;
    for (int i = 1; i <= count; ++i)
        fPlaylist->addItem(Text(fmt::sprintf(_(kPlaylistNumberText), i)));
    if (!fAction) return;
    setWindowTitle(Text(fmt::sprintf(_(kConfigureActionCaptionFormat), fAction->GetCaption())));
    fTitle->setText(Text(fAction->GetTitle()));
    fUseVariables->setChecked(fAction->GetUseVariables());
    // The sign goes to the radio buttons and the magnitude to the time edit: -90 shows as backward
    // with 00:01:30. Zero counts as forward.
    const int32_t offset = fAction->GetTimeOffset();
    (offset < 0 ? fBackward : fForward)->setChecked(true);
    // A time of day: whole days fall away, as the picker shows no more.
    const int64_t seconds = std::llabs(static_cast<int64_t>(offset)) % kSecondsPerDay;
    // QTime counts from midnight, so the offset is shown as the time of day that many seconds
    // after 00:00:00.
    fTimeOffset->setTime(QTime(0, 0).addSecs(static_cast<int>(seconds)));
    // Playlists are numbered from 0 in the action, and -1 means the default, so the entry is one
    // higher: -1 selects entry 0, and 0 selects "Playlist 1". With two playlists there are three
    // entries; a stored 5 would need entry 6 and therefore gives index -1, no selection.
    const int32_t entry = fAction->GetPlaylist() + 1;
    fPlaylist->setCurrentIndex(entry >= 0 && entry < fPlaylist->count() ? entry : -1);
}

void TBaseActionConfigForm::SaveToObject() {
    // With no action there is nothing to write to; derived saves still go on to query their own
    // interfaces.
    if (!fAction) return;
    fAction->SetTitle(S(fTitle->text()));
    fAction->SetUseVariables(fUseVariables->isChecked());
    // The edit's time is turned back into seconds since midnight: 00:01:30 is 90000 ms, which
    // gives 90.
    const int32_t seconds =
        static_cast<int32_t>(std::lround(fTimeOffset->time().msecsSinceStartOfDay() / 1000.0));
    // Puts the sign back that loading split off: 90 with backward checked is stored as -90.
    fAction->SetTimeOffset(fBackward->isChecked() ? -seconds : seconds);
    // None selected: the action names a playlist this instance does not
    // have (a set-up edited elsewhere, fewer playlists now), which stays.
    if (fPlaylist->currentIndex() >= 0) fAction->SetPlaylist(fPlaylist->currentIndex() - 1);
}

// ---- TBaseStringActionConfigForm ----------------------------------------------

const TActionConfigFormClass<TBaseStringActionConfigForm, IStringAction, 2> TBaseStringActionConfigForm::Class(
    "TBaseStringActionConfigForm");

// Lays out the page that the file and serial port dialogs extend. The label has no text yet, since
// the caption comes from the action when it is loaded.
TBaseStringActionConfigForm::TBaseStringActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fActionPage = AddPage("Action", "tsAction");
    fGrid = new QGridLayout(fActionPage);
    fDataCaption = new QLabel(fActionPage);
    fDataCaption->setObjectName("lblDataCaption");
    fData = new QLineEdit(fActionPage);
    fData->setObjectName("edData");
    fDataCaption->setBuddy(fData);
    fGrid->addWidget(fDataCaption, 0, 0);
    fGrid->addWidget(fData, 0, 1);
    fGrid->setColumnStretch(1, 1);
    // Row 10 takes all the spare height, so the controls stay at the top. Rows 1 to 9 are free for
    // derived dialogs, and so is column 2 beside the edit; a row used beyond 10 would end up below
    // the gap.
    fGrid->setRowStretch(10, 1);
}

void TBaseStringActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    if (TRef<IStringAction> action = Supports<IStringAction>(ConfiguredObject())) {
        // The caption belongs to the action, so one dialog class serves different kinds of string
        // actions with a fitting label.
        fDataCaption->setText(Text(action->GetDataCaption() + ":"));
        fData->setText(Text(action->GetData()));
    }
}

void TBaseStringActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    if (TRef<IStringAction> action = Supports<IStringAction>(ConfiguredObject())) action->SetData(S(fData->text()));
}

// ---- TBaseFileActionConfigForm ------------------------------------------------

const TActionConfigFormClass<TBaseFileActionConfigForm, IFileAction, 2> TBaseFileActionConfigForm::Class(
    "TBaseFileActionConfigForm");

// Only the button is new here. Loading and saving are inherited, as the file name is the action's
// string data.
TBaseFileActionConfigForm::TBaseFileActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseStringActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fBrowse = new QPushButton("...", ActionPage());
    fBrowse->setObjectName("btnBrowse");
    // Push buttons in a dialog are auto-default, so Enter pressed in the edit could open the file
    // dialog instead of confirming.
    fBrowse->setAutoDefault(false);
    // The width follows the font: the width of the three dots plus 24 pixels for the frame and
    // margins.
    fBrowse->setFixedWidth(fBrowse->fontMetrics().horizontalAdvance("...") + 24);
    ActionGrid()->addWidget(fBrowse, 0, 2);
    connect(fBrowse, &QPushButton::clicked, this, GuardedSlot([this](bool) { BrowseClick(); }));
}

// Changes the edit alone; the action gets the new name when SaveToObject runs. The current text is
// passed along even if it has not been saved yet.
void TBaseFileActionConfigForm::BrowseClick() {
    TRef<IFileAction> action = Supports<IFileAction>(ConfiguredObject());
    if (!action) return;
    TFileDialogRequest request;
    request.Filter = action->GetFileFilter();
    request.FileName = S(DataEdit()->text());
    // A cancelled dialog or an empty selection leaves the edit as it was. Of several files, the
    // first is taken.
    if (auto answer = RunFileDialog(request); answer && !answer->Files.empty())
        DataEdit()->setText(Text(answer->Files.front()));
}

// ---- TComPortActionConfigForm -------------------------------------------------

const TActionConfigFormClass<TComPortActionConfigForm, IComPortAction, 3> TComPortActionConfigForm::Class(
    "TComPortActionConfigForm");

TComPortActionConfigForm::TComPortActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                   void* iParams)
    : TBaseStringActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // Takes row 1 of the inherited grid, directly below the string data in row 0.
    auto* label = new QLabel(Translated("Port:"), ActionPage());
    fPort = new QComboBox(ActionPage());
    fPort->setObjectName("cbPort");
    label->setBuddy(fPort);
    ActionGrid()->addWidget(label, 1, 0);
    // Left alignment keeps the box at its natural width; otherwise it would stretch with column 1.
    ActionGrid()->addWidget(fPort, 1, 1, Qt::AlignLeft);
}

void TComPortActionConfigForm::LoadFromObject() {
    TBaseStringActionConfigForm::LoadFromObject();
    TRef<IComPortAction> action = Supports<IComPortAction>(ConfiguredObject());
    // The list is rebuilt at each load, with the action's port handed over as the one to select.
    // An object without the port interface passes an empty name.
    FillSerialPorts(*fPort, *Instance(), action ? action->GetPort() : std::string());
}

void TComPortActionConfigForm::SaveToObject() {
    TBaseStringActionConfigForm::SaveToObject();
    // Index -1 means nothing is selected. Going on would replace the stored port with the box's
    // empty text.
    if (fPort->currentIndex() < 0) return;
    if (TRef<IComPortAction> action = Supports<IComPortAction>(ConfiguredObject()))
        action->SetPort(S(fPort->currentText()));
}

// ---- TExecuteCommandActionConfigForm ------------------------------------------

const TActionConfigFormClass<TExecuteCommandActionConfigForm, IExecuteCommandAction, 3>
    TExecuteCommandActionConfigForm::Class("TExecuteCommandActionConfigForm");

// Edits the same string data as TBaseStringActionConfigForm but derives from the common base,
// because a combo box takes the place of the line edit. Its score of 3 wins over the 2 of the
// plain string dialog when an object has both interfaces.
TExecuteCommandActionConfigForm::TExecuteCommandActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TRef<IInterface> iObject, void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QWidget* page = AddPage("Action", "tsAction");
    auto* grid = new QGridLayout(page);
    auto* label = new QLabel(Translated("Command:"), page);
    fCommand = NewCommandCombo(page, *Instance());
    label->setBuddy(fCommand);
    grid->addWidget(label, 0, 0);
    grid->addWidget(fCommand, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
}

// The text is set directly and not looked up in the list, so a command that no entry offers is
// shown too.
void TExecuteCommandActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    if (TRef<IStringAction> action = Supports<IStringAction>(ConfiguredObject()))
        fCommand->setEditText(Text(action->GetData()));
}

void TExecuteCommandActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    // currentText is the text in the edit field, whether it was typed or picked from the list.
    if (TRef<IStringAction> action = Supports<IStringAction>(ConfiguredObject()))
        action->SetData(S(fCommand->currentText()));
}

// ---- TURLActionConfigForm -----------------------------------------------------

const TActionConfigFormClass<TURLActionConfigForm, IURLAction, 3> TURLActionConfigForm::Class(
    "TURLActionConfigForm");

TURLActionConfigForm::TURLActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                           const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                           void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The page and its grid are kept as members, since TStreamActionConfigForm adds its duration
    // row to them.
    fGeneralPage = AddPage("General", "tsGeneral");
    fGrid = new QGridLayout(fGeneralPage);
    auto* urlLabel = new QLabel(Translated("URL:"), fGeneralPage);
    fURL = new QLineEdit(fGeneralPage);
    fURL->setObjectName("edURL");
    urlLabel->setBuddy(fURL);
    auto* titleLabel = new QLabel(Translated("Title:"), fGeneralPage);
    // This is the title of the item to be played, separate from the custom title of the action on
    // the Options page: the two go through SetItemTitle and SetTitle.
    fStreamTitle = new QLineEdit(fGeneralPage);
    fStreamTitle->setObjectName("edStreamTitle");
    titleLabel->setBuddy(fStreamTitle);
    fGrid->addWidget(urlLabel, 0, 0);
    fGrid->addWidget(fURL, 0, 1);
    fGrid->addWidget(titleLabel, 1, 0);
    fGrid->addWidget(fStreamTitle, 1, 1);
    fGrid->setColumnStretch(1, 1);
    // As on the string page, row 10 takes the spare height. Rows 2 to 9 remain for derived
    // dialogs, and the stream dialog uses row 2.
    fGrid->setRowStretch(10, 1);
}

void TURLActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    if (TRef<IURLAction> action = Supports<IURLAction>(ConfiguredObject())) {
        fURL->setText(Text(action->GetURL()));
        fStreamTitle->setText(Text(action->GetItemTitle()));
    }
}

void TURLActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    if (TRef<IURLAction> action = Supports<IURLAction>(ConfiguredObject())) {
        action->SetURL(S(fURL->text()));
        action->SetItemTitle(S(fStreamTitle->text()));
    }
}

// ---- TStreamActionConfigForm --------------------------------------------------

const TActionConfigFormClass<TStreamActionConfigForm, IStreamAction, 4> TStreamActionConfigForm::Class(
    "TStreamActionConfigForm");

TStreamActionConfigForm::TStreamActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                 void* iParams)
    : TURLActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    auto* label = new QLabel(Translated("Duration:"), GeneralPage());
    auto* row = new QHBoxLayout();
    // The two radio buttons share the page as parent and so exclude each other; the page should
    // get no further radio buttons without a group of their own.
    fUnlimited = new QRadioButton(Translated("unlimited"), GeneralPage());
    fUnlimited->setObjectName("rbUnlimited");
    fUnlimited->setChecked(true);
    fDurationRadio = new QRadioButton(GeneralPage());
    fDurationRadio->setObjectName("rbDuration");
    fDuration = new QLineEdit(GeneralPage());
    fDuration->setObjectName("edDuration");
    // Matches the initial choice of "unlimited". It has to be set by hand, because the signals
    // that keep it in step are connected further down.
    fDuration->setEnabled(false);
    row->addWidget(fUnlimited);
    row->addWidget(fDurationRadio);
    row->addWidget(fDuration, 1);
    GeneralGrid()->addWidget(label, 2, 0);
    GeneralGrid()->addLayout(row, 2, 1);
    // Both buttons send toggled when the choice changes, one with true and one with false. The
    // argument is therefore ignored and the state of the duration button read instead.
    const auto follow = [this](bool) { fDuration->setEnabled(fDurationRadio->isChecked()); };
    connect(fUnlimited, &QRadioButton::toggled, this, follow);
    connect(fDurationRadio, &QRadioButton::toggled, this, follow);
}

void TStreamActionConfigForm::LoadFromObject() {
    TURLActionConfigForm::LoadFromObject();
    TRef<IStreamAction> action = Supports<IStreamAction>(ConfiguredObject());
    // A duration of 0 stands for unlimited, and an object without the stream interface is shown
    // that way as well.
    const TTimeValue duration = action ? action->GetDuration() : 0;
    (duration != 0 ? fDurationRadio : fUnlimited)->setChecked(true);
    // Rounded to whole seconds for display: 90.4 becomes 90 and shows as 00:01:30. For unlimited
    // the edit is emptied, so no text remains from an earlier load.
    fDuration->setText(duration != 0 ? Text(DurationToText(std::llround(duration))) : QString());
}

// The radio button decides, not the text: with "unlimited" checked, whatever stands in the
// disabled edit is ignored. Spaces around a typed duration are removed before it is parsed.
void TStreamActionConfigForm::SaveToObject() {
    TURLActionConfigForm::SaveToObject();
    if (TRef<IStreamAction> action = Supports<IStreamAction>(ConfiguredObject()))
        action->SetDuration(fUnlimited->isChecked() ? 0 : StrToSeconds(S(fDuration->text().trimmed())));
}

// ---- TActionListActionConfigForm ----------------------------------------------

const TActionConfigFormClass<TActionListActionConfigForm, IActionListAction, 2>
    TActionListActionConfigForm::Class("TActionListActionConfigForm");

TActionListActionConfigForm::TActionListActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QWidget* page = AddPage("Action List", "tsActionList");
    auto* layout = new QVBoxLayout(page);
    fEditor = new TEditActionListForm(page, iInstance);
    layout->addWidget(fEditor);
    // The list is created once and the editor is bound to it here. Later loads copy into this same
    // object; assigning a new list to fWorkingList would leave the editor showing the old one.
    fWorkingList = iInstance->GetFactory()->CreateActionList();
    fEditor->SetActionList(fWorkingList);
    // The editor's list is edited in place; the dialog takes some room for it.
    resize(480, 440);
}

void TActionListActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    if (TRef<IActionListAction> action = Supports<IActionListAction>(ConfiguredObject()))
        fWorkingList->Copy(action->GetActionList(), true);
}

// Copies into the list the action already holds and does not replace that object. As both
// directions copy, the working list remains separate and can be edited further after a save.
void TActionListActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    if (TRef<IActionListAction> action = Supports<IActionListAction>(ConfiguredObject()))
        action->GetActionList()->Copy(fWorkingList, true);
}

// ---- Registration -------------------------------------------------------------

void RegisterActionConfigForms(IFactory& iFactory) {
    // Order matters among equal scores: the list, file and string dialogs all score 2, so an
    // object with both the file and the string interface gets the file dialog because that is
    // registered first. The list type is spelled out because the entries are pointers to different
    // template classes, from which no common type could be deduced.
    for (const TBaseConfigForm::TClass* form :
         std::initializer_list<const TBaseConfigForm::TClass*>{
             &TBaseActionConfigForm::Class, &TActionListActionConfigForm::Class,
             &TBaseFileActionConfigForm::Class, &TBaseStringActionConfigForm::Class,
             &TComPortActionConfigForm::Class, &TURLActionConfigForm::Class, &TStreamActionConfigForm::Class,
             &TDatabaseActionConfigForm::Class, &TDatabasePlaylistActionConfigForm::Class,
             &TExecuteCommandActionConfigForm::Class})
        iFactory.RegisterClass(kConfigFormCategory, form->GetFactoryClass(), 0);
}

} // namespace korvandi
