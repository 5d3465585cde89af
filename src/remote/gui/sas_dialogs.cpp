/*
 * Builds the dialogs that configure SAS console remotes and the actions that drive them. The
 * remote dialog loads the configured object into local copies and fills its controls from these;
 * edits of players and GPI commands change only the copies until SaveToObject writes them back. A
 * flag set while controls are filled keeps their change signals from being stored as edits. The
 * serial and TCP/IP variants add a group for the link, and the action dialogs form a chain whose
 * derived classes append rows to one parameters page.
 */
#include "remote/gui/sas_dialogs.h"

#include <fmt/printf.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "gui/combo_box_edit_link.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// Row i of the option list stands for kOptions[i], both when it is filled and when it is read
// back.
constexpr TSASPlayerOption kOptions[] = {spoPFL, spoUsePause};
constexpr int kOnColumn = 1;
constexpr int kOffColumn = 2;

// The GPI grid: only the command cells are edited.
class TGPICommandLink final : public TComboBoxEditLink {
public:
    using TComboBoxEditLink::TComboBoxEditLink;
    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override {
        // The items are flagged editable as a whole, since Qt has no such flag for a single
        // column. Returning no editor here is what keeps the number in column 0 from being typed
        // over.
        if (iIndex.column() != kOnColumn && iIndex.column() != kOffColumn) return nullptr;
        return TComboBoxEditLink::createEditor(iParent, iOption, iIndex);
    }
};

QLabel* Hint(const char* iText, QWidget* iParent) {
    auto* label = new QLabel(Translated(iText), iParent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- the remote dialog ---------------------------------------------------------------

TBaseSASRemoteConfigForm::TBaseSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                   void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The constructor only builds the controls; the object's values come with LoadFromObject. The
    // signals are connected last, after the fixed rows of the option list and the GPI tree are
    // made, so that making them calls no handler.
    setWindowTitle(Translated(kSASRemoteFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages);

    // Holds nothing but a stretch here. The derived dialog inserts its group above it, and its
    // constructor casts this layout to QVBoxLayout, so it has to stay one.
    fCommunicationPage = new QWidget;
    fCommunicationPage->setObjectName("tsCommunication");
    auto* communication = new QVBoxLayout(fCommunicationPage);
    communication->addStretch();
    fPages->addTab(fCommunicationPage, Translated("Communication"));

    auto* players = new QWidget;
    players->setObjectName("tsPlayers");
    auto* playersLayout = new QVBoxLayout(players);
    fPlaylistTabs = new QTabBar(players);
    fPlaylistTabs->setObjectName("tcPlaylist");
    fPlayerTabs = new QTabBar(players);
    fPlayerTabs->setObjectName("tcPlayer");
    playersLayout->addWidget(fPlaylistTabs);
    playersLayout->addWidget(fPlayerTabs);
    fPlayerPane = new QWidget(players);
    auto* paneLayout = new QVBoxLayout(fPlayerPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    auto* assignment = new QGroupBox(Translated("Assignment"), fPlayerPane);
    auto* form = new QFormLayout(assignment);
    fSourceName = new QLineEdit(assignment);
    fSourceName->setObjectName("edPlayerSourceName");
    fSourceName->setMaxLength(static_cast<int>(sas::kSourceNameLength));
    fSourceName->setPlaceholderText(Translated("Leave empty to disable."));
    fSourceName->setToolTip(Translated("Leave empty to disable."));
    form->addRow(Translated("Source name:"), fSourceName);
    fGPI = new QSpinBox(assignment);
    fGPI->setObjectName("udPlayerGPI");
    fGPI->setRange(0, sas::kMaxGPI);
    form->addRow(Translated("GPO.OAC:"), fGPI);
    form->addRow(Hint("Assign the on-air state of the source to a GPO.OAC in the console's configuration and enter "
                      "its number here. 0 disables mixer control of this player.",
                      assignment));
    paneLayout->addWidget(assignment);
    auto* optionsGroup = new QGroupBox(Translated("Options"), fPlayerPane);
    fOptions = new QListWidget(optionsGroup);
    fOptions->setObjectName("clbPlayerOptions");
    for (TSASPlayerOption option : kOptions) {
        auto* item = new QListWidgetItem(Translated(SASPlayerOptionCaption(option)), fOptions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Room for the two rows, the frame and a small margin: rows of 18 pixels and a frame of 1 give
    // 18 * 2 + 2 * 1 + 4 = 42. The first row has to exist by now.
    fOptions->setMaximumHeight(fOptions->sizeHintForRow(0) * 2 + 2 * fOptions->frameWidth() + 4);
    (new QVBoxLayout(optionsGroup))->addWidget(fOptions);
    paneLayout->addWidget(optionsGroup);
    playersLayout->addWidget(fPlayerPane);
    playersLayout->addStretch();
    fPages->addTab(players, Translated("Players"));

    auto* gpiPage = new QWidget;
    gpiPage->setObjectName("tsGPI");
    fGPITree = new QTreeWidget(gpiPage);
    fGPITree->setObjectName("tvGPI");
    fGPITree->setHeaderLabels({Translated("GPI#"), Translated("On"), Translated("Off")});
    fGPITree->setRootIsDecorated(false);
    fGPITree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed);
    // The command list is taken once, when the dialog is made. A view does not own its delegate,
    // so the tree is given as parent to delete it.
    fGPITree->setItemDelegate(new TGPICommandLink(ToQStringList(iInstance->GetCommandList().Get()), fGPITree));
    fGPITree->setColumnWidth(0, 50);
    fGPITree->setColumnWidth(kOnColumn, 200);
    // Rows are added in order of their numbers, so GPI n sits in row n - 1, the same index it has
    // in fOnCommands and fOffCommands. ShowGPICommands and GPIEdited count on this, so the tree
    // must not be sorted.
    for (int n = 1; n <= sas::kMaxGPI; ++n) {
        auto* item = new QTreeWidgetItem(fGPITree, {QString::number(n)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    (new QVBoxLayout(gpiPage))->addWidget(fGPITree);
    fPages->addTab(gpiPage, Translated("GPI"));

    auto* others = new QWidget;
    others->setObjectName("tsOtherSources");
    auto* othersLayout = new QVBoxLayout(others);
    othersLayout->addWidget(Hint("Enter the names of other console sources, which are not bound to a player, for "
                                 "use in actions and scripts. One source per line.",
                                 others));
    fOtherSources = new QPlainTextEdit(others);
    fOtherSources->setObjectName("meOtherSources");
    othersLayout->addWidget(fOtherSources);
    fPages->addTab(others, Translated("Other Sources"));

    // Tab changes are not held back by fLoading: adding the first tab or removing the current one
    // emits currentChanged too, so the handlers have to cope with half-built tab bars.
    connect(fPlaylistTabs, &QTabBar::currentChanged, this, [this] { PlaylistChanged(); });
    connect(fPlayerTabs, &QTabBar::currentChanged, this, [this] { PlayerChanged(); });
    connect(fSourceName, &QLineEdit::textChanged, this, [this](const QString& iText) {
        if (TPlayerCopy* player = SelectedPlayer(); player && !fLoading) player->SourceName = iText.toStdString();
    });
    // Every value the box takes is kept, typed or stepped.
    connect(fGPI, &QSpinBox::valueChanged, this, [this](int iValue) {
        if (TPlayerCopy* player = SelectedPlayer(); player && !fLoading) player->GPI = static_cast<uint8_t>(iValue);
    });
    connect(fOptions, &QListWidget::itemChanged, this, [this] {
        TPlayerCopy* player = SelectedPlayer();
        if (!player || fLoading) return;
        player->Options = {};
        for (int i = 0; i < fOptions->count(); ++i)
            if (fOptions->item(i)->checkState() == Qt::Checked) player->Options.Include(kOptions[i]);
    });
    connect(fGPITree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* iItem, int iColumn) {
        GPIEdited(iItem, iColumn);
    });
    resize(460, 420);
}

// Finds the copy the two tab bars point at, or null. An empty bar has index -1, and while tabs are
// rebuilt the player index can still belong to the playlist shown before, hence the range checks.
// The pointer is good only until fPlayers changes.
TBaseSASRemoteConfigForm::TPlayerCopy* TBaseSASRemoteConfigForm::SelectedPlayer() {
    const int playlist = fPlaylistTabs->currentIndex();
    const int player = fPlayerTabs->currentIndex();
    if (playlist < 0 || playlist >= static_cast<int>(fPlayers.size()) || player < 0 ||
        player >= static_cast<int>(fPlayers[playlist].size()))
        return nullptr;
    return &fPlayers[playlist][player];
}

// GPI numbers count from 1 on the remote and from 0 in the arrays; playlists and players count
// from 0 on both sides and get 1 added in the captions only.
void TBaseSASRemoteConfigForm::LoadFromObject() {
    const TRef<ISASRemote> remote = Supports<ISASRemote>(ConfiguredObject());
    if (!remote) return;
    for (int n = 1; n <= sas::kMaxGPI; ++n) {
        fOnCommands[n - 1] = remote->GetGPIOnCommand(n);
        fOffCommands[n - 1] = remote->GetGPIOffCommand(n);
    }
    ShowGPICommands();
    // Cleared before the tabs go: removing a tab calls PlaylistChanged, which then finds no
    // players to show.
    fPlayers.clear();
    const TRef<IEngineInfo> info = Instance()->GetEngineInfo();
    // Without engine info there are no playlists, so the loop never touches info and fPlayers
    // stays empty. SaveToObject then leaves the remote's player settings as they are.
    const int playlists = info ? info->GetPlaybackControlCount() : 0;
    fLoading = true;
    while (fPlaylistTabs->count() > 0) fPlaylistTabs->removeTab(0);
    for (int i = 0; i < playlists; ++i) {
        std::vector<TPlayerCopy>& list = fPlayers.emplace_back();
        for (int j = 0; j < info->GetPlayerCount(i); ++j) {
            TPlayerCopy& copy = list.emplace_back();
            // Players the remote's table does not hold yet start empty.
            try {
                // The first getter to throw ends the reading for this player; what was not read
                // keeps its default: no name, GPI 0, no options.
                copy.SourceName = remote->GetPlayerSourceName(i, j);
                copy.GPI = remote->GetPlayerGPI(i, j);
                copy.Options = remote->GetPlayerOptions(i, j);
            } catch (const ERangeError&) {
            }
        }
        // The playlist's players are in fPlayers before its tab appears, because the first tab
        // added becomes current and calls PlaylistChanged at once.
        fPlaylistTabs->addTab(Text(fmt::sprintf(_("Playlist %d"), i + 1)));
    }
    fLoading = false;
    fOtherSources->setPlainText(Text(remote->GetOtherSources()->GetText()));
    // Needed when there are no playlists: on a first load no tab came or went, so no signal has
    // hidden the player tabs and disabled the pane.
    PlaylistChanged();
}

// Writes the copies back in full, edited or not. The players written are those counted when the
// dialog was loaded.
void TBaseSASRemoteConfigForm::SaveToObject() {
    const TRef<ISASRemote> remote = Supports<ISASRemote>(ConfiguredObject());
    if (!remote) return;
    for (int n = 1; n <= sas::kMaxGPI; ++n) {
        remote->SetGPIOnCommand(n, fOnCommands[n - 1]);
        remote->SetGPIOffCommand(n, fOffCommands[n - 1]);
    }
    for (int i = 0; i < static_cast<int>(fPlayers.size()); ++i) {
        for (int j = 0; j < static_cast<int>(fPlayers[i].size()); ++j) {
            const TPlayerCopy& copy = fPlayers[i][j];
            remote->SetPlayerSourceName(i, j, copy.SourceName);
            remote->SetPlayerGPI(i, j, copy.GPI);
            remote->SetPlayerOptions(i, j, copy.Options);
        }
    }
    TRef<TStringsAdapter> others = TStringsAdapter::CreateEmpty();
    others->SetText(fOtherSources->toPlainText().toStdString());
    remote->SetOtherSources(others.Get());
}

// Rebuilds the player tabs from an empty bar, so the selection falls back to the first player:
// going from player 3 of playlist 1 to playlist 2 shows player 1 there.
void TBaseSASRemoteConfigForm::PlaylistChanged() {
    const int playlist = fPlaylistTabs->currentIndex();
    fLoading = true;
    while (fPlayerTabs->count() > 0) fPlayerTabs->removeTab(0);
    if (playlist >= 0 && playlist < static_cast<int>(fPlayers.size()))
        for (int j = 0; j < static_cast<int>(fPlayers[playlist].size()); ++j)
            fPlayerTabs->addTab(Text(fmt::sprintf(_("Player %d"), j + 1)));
    fLoading = false;
    PlayerChanged();
}

// Shows the copy of the selected player in the controls. Without one the old values stay visible
// in the disabled pane, and the handlers find no player to store them in.
void TBaseSASRemoteConfigForm::PlayerChanged() {
    const TPlayerCopy* player = SelectedPlayer();
    fPlayerTabs->setVisible(player != nullptr);
    fPlayerPane->setEnabled(player != nullptr);
    if (!player) return;
    // Without the flag, checking a row would run the itemChanged handler in the middle of filling.
    // Take a player with both options after one with none: setting row 0 would rebuild Options
    // from row 0 (checked) and row 1 (still unchecked), and the second option would be lost before
    // its row is reached.
    fLoading = true;
    fSourceName->setText(Text(player->SourceName));
    fGPI->setValue(player->GPI);
    for (int i = 0; i < fOptions->count(); ++i)
        fOptions->item(i)->setCheckState(player->Options.Contains(kOptions[i]) ? Qt::Checked : Qt::Unchecked);
    fLoading = false;
}

void TBaseSASRemoteConfigForm::ShowGPICommands() {
    fLoading = true;
    for (int n = 0; n < sas::kMaxGPI; ++n) {
        QTreeWidgetItem* item = fGPITree->topLevelItem(n);
        item->setText(kOnColumn, Text(fOnCommands[n]));
        item->setText(kOffColumn, Text(fOffCommands[n]));
    }
    fLoading = false;
}

// Stores an edited command cell in its array. An edit in row 4, column 1 is the On command of GPI
// 5: it goes to fOnCommands[4] and is saved under number 5.
void TBaseSASRemoteConfigForm::GPIEdited(QTreeWidgetItem* iItem, int iColumn) {
    if (fLoading || (iColumn != kOnColumn && iColumn != kOffColumn)) return;
    const int n = fGPITree->indexOfTopLevelItem(iItem);
    if (n < 0) return;
    (iColumn == kOnColumn ? fOnCommands : fOffCommands)[n] = iItem->text(iColumn).toStdString();
}

// --- the links ---------------------------------------------------------------------

const TActionConfigFormClass<TSerialSASRemoteConfigForm, ISerialSASRemote, 2> TSerialSASRemoteConfigForm::Class(
    "TSerialSASRemoteConfigForm");

TSerialSASRemoteConfigForm::TSerialSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance,
                                                       TRef<IInterface> iObject, void* iParams)
    : TBaseSASRemoteConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    auto* group = new QGroupBox(Translated("Serial Port Setup"), CommunicationPage());
    auto* form = new QFormLayout(group);
    fPorts = new QComboBox(group);
    fPorts->setObjectName("cbComPort");
    fPorts->setMinimumWidth(140);
    form->addRow(Translated("COM Port:"), fPorts);
    // Index 0 puts the group above the base's stretch, which then keeps it at the top of the page.
    static_cast<QVBoxLayout*>(CommunicationPage()->layout())->insertWidget(0, group);
}

void TSerialSASRemoteConfigForm::LoadFromObject() {
    TBaseSASRemoteConfigForm::LoadFromObject();
    if (const auto remote = Supports<ISerialSASRemote>(ConfiguredObject()))
        FillSerialPorts(*fPorts, *Instance(), remote->GetPort());
}

void TSerialSASRemoteConfigForm::SaveToObject() {
    TBaseSASRemoteConfigForm::SaveToObject();
    const auto remote = Supports<ISerialSASRemote>(ConfiguredObject());
    // With no entry selected there is no port to take, so the remote keeps the one it has.
    if (remote && fPorts->currentIndex() >= 0) remote->SetPort(fPorts->currentText().toStdString());
}

const TActionConfigFormClass<TIPSASRemoteConfigForm, IIPSASRemote, 2> TIPSASRemoteConfigForm::Class(
    "TIPSASRemoteConfigForm");

TIPSASRemoteConfigForm::TIPSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                               void* iParams)
    : TBaseSASRemoteConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    auto* group = new QGroupBox(Translated("TCP/IP Parameters"), CommunicationPage());
    auto* form = new QFormLayout(group);
    fHost = new QLineEdit(group);
    fHost->setObjectName("edHost");
    fPort = new QLineEdit(group);
    fPort->setObjectName("edPort");
    form->addRow(Translated("Host name or IP:"), fHost);
    form->addRow(Translated("Port:"), fPort);
    static_cast<QVBoxLayout*>(CommunicationPage()->layout())->insertWidget(0, group);
}

void TIPSASRemoteConfigForm::LoadFromObject() {
    TBaseSASRemoteConfigForm::LoadFromObject();
    if (const auto remote = Supports<IIPSASRemote>(ConfiguredObject())) {
        fHost->setText(Text(remote->GetHost()));
        fPort->setText(QString::number(remote->GetPort()));
    }
}

void TIPSASRemoteConfigForm::SaveToObject() {
    TBaseSASRemoteConfigForm::SaveToObject();
    const auto remote = Supports<IIPSASRemote>(ConfiguredObject());
    if (!remote) return;
    // Blanks around host and port are cut off first: a port typed as 4010 with a space behind it
    // is saved as 4010, while abc gives the default.
    remote->SetHost(fHost->text().trimmed().toStdString());
    int32_t port = 0;
    remote->SetPort(TryStrToInt(fPort->text().trimmed().toStdString(), port) ? port : sas::kDefaultTCPPort);
}

// --- the action dialogs ----------------------------------------------------------------

TBaseSASActionConfigForm::TBaseSASActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                   void* iParams)
    : TBaseRemoteActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, ISASRemote::IID) {
    // The page starts with a form layout at index 0 and a stretch below it. AddParameter looks the
    // form up by that index, so nothing may be put in front of it.
    fParametersPage = AddPage("Parameters", "tsParameters");
    auto* layout = new QVBoxLayout(fParametersPage);
    layout->addLayout(new QFormLayout);
    layout->addStretch();
    // The lambda calls a virtual method, so a change of the remote reaches the derived dialog's
    // override, such as the one that refills the source names.
    connect(RemoteCombo(), &QComboBox::currentIndexChanged, this, [this] { SASRemoteChanged(); });
}

// Appends a row to the form. As base constructors run first, the rows come out in the order of the
// class chain: source name, then level, then fade time.
void TBaseSASActionConfigForm::AddParameter(const char* iCaption, QWidget* iControl, const char* iUnit) {
    auto* form = static_cast<QFormLayout*>(fParametersPage->layout()->itemAt(0)->layout());
    if (!iUnit) {
        form->addRow(Translated(iCaption), iControl);
        return;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(iControl);
    row->addWidget(new QLabel(Translated(iUnit), fParametersPage));
    row->addStretch();
    form->addRow(Translated(iCaption), row);
}

// SASRemoteChanged is called in any case, because loading a remote that is already the current
// entry of the combo box changes no index and so gives no signal.
void TBaseSASActionConfigForm::LoadFromObject() {
    TBaseRemoteActionConfigForm::LoadFromObject();
    SASRemoteChanged();
}

// Keeps the selected remote under its SAS interface for SASRemote(). An override has to call this
// first, or it works with the remote selected before.
void TBaseSASActionConfigForm::SASRemoteChanged() {
    fSASRemote = Supports<ISASRemote>(SelectedRemote());
}

const TActionConfigFormClass<TBaseSASSourceActionConfigForm, ISASSourceAction, 4>
    TBaseSASSourceActionConfigForm::Class("TBaseSASSourceActionConfigForm");

TBaseSASSourceActionConfigForm::TBaseSASSourceActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               TRef<IInterface> iObject, void* iParams)
    : TBaseSASActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fSource = new QComboBox(ParametersPage());
    fSource->setObjectName("cbSourceName");
    fSource->setEditable(true);
    fSource->setInsertPolicy(QComboBox::NoInsert);
    AddParameter("Source name:", fSource);
    connect(fSource, &QComboBox::editTextChanged, this, [this] { SourceNameChanged(); });
}

// Refills the list with the sources of the new remote. Clearing the box and adding the first entry
// both change the edit text, so it is put aside and set again: with STUDIO 1 typed and a list
// starting with MIC 1, the field would otherwise switch to MIC 1. Without a remote the list is
// empty and the name stays.
void TBaseSASSourceActionConfigForm::SASRemoteChanged() {
    TBaseSASActionConfigForm::SASRemoteChanged();
    const QString text = fSource->currentText();
    fSource->clear();
    if (const TRef<ISASRemote> remote = SASRemote()) fSource->addItems(ToQStringList(remote->GetAllSources().Get()));
    fSource->setEditText(text);
}

void TBaseSASSourceActionConfigForm::SourceNameChanged() {
    OkButton()->setEnabled(!fSource->currentText().isEmpty());
}

// The name goes into the field first. The base's load then ends in SASRemoteChanged, which fills
// the list and carries the name over.
void TBaseSASSourceActionConfigForm::LoadFromObject() {
    const auto action = Supports<ISASSourceAction>(ConfiguredObject());
    if (action) fSource->setEditText(Text(action->GetSourceName()));
    TBaseSASActionConfigForm::LoadFromObject();
    // Setting an empty name in an empty field emits no signal, so the state of OK is set here once
    // more.
    SourceNameChanged();
}

void TBaseSASSourceActionConfigForm::SaveToObject() {
    TBaseSASActionConfigForm::SaveToObject();
    if (const auto action = Supports<ISASSourceAction>(ConfiguredObject()))
        action->SetSourceName(fSource->currentText().toStdString());
}

const TActionConfigFormClass<TBaseSASSourceLevelActionConfigForm, ISASSourceLevelAction, 5>
    TBaseSASSourceLevelActionConfigForm::Class("TBaseSASSourceLevelActionConfigForm");

TBaseSASSourceLevelActionConfigForm::TBaseSASSourceLevelActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                         const TRef<IInstanceData>& iInstance,
                                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseSASSourceActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fLevel = new QSpinBox(ParametersPage());
    fLevel->setObjectName("udLevel");
    // Both bounds fit into the int8_t that SaveToObject casts the value to.
    fLevel->setRange(-127, 127);
    AddParameter("Level:", fLevel, "dB");
}

void TBaseSASSourceLevelActionConfigForm::LoadFromObject() {
    TBaseSASSourceActionConfigForm::LoadFromObject();
    if (const auto action = Supports<ISASSourceLevelAction>(ConfiguredObject())) fLevel->setValue(action->GetLevel());
}

void TBaseSASSourceLevelActionConfigForm::SaveToObject() {
    TBaseSASSourceActionConfigForm::SaveToObject();
    if (const auto action = Supports<ISASSourceLevelAction>(ConfiguredObject()))
        action->SetLevel(static_cast<int8_t>(fLevel->value()));
}

const TActionConfigFormClass<TSASSetFaderLevelActionConfigForm, ISASSetFaderLevelAction, 6>
    TSASSetFaderLevelActionConfigForm::Class("TSASSetFaderLevelActionConfigForm");

TSASSetFaderLevelActionConfigForm::TSASSetFaderLevelActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseSASSourceLevelActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fFadeTime = new QSpinBox(ParametersPage());
    fFadeTime->setObjectName("udFadeTime");
    fFadeTime->setRange(0, 32767);
    AddParameter("Fade time:", fFadeTime, "ms");
}

void TSASSetFaderLevelActionConfigForm::LoadFromObject() {
    TBaseSASSourceLevelActionConfigForm::LoadFromObject();
    if (const auto action = Supports<ISASSetFaderLevelAction>(ConfiguredObject())) {
        const int fadeTime = action->GetFadeTime();
        // setValue cuts to the maximum: a stored 40000 would show as 32767 and be saved as that.
        // With the maximum raised to 40000 first, the box shows it and OK writes it back
        // unchanged.
        if (fadeTime > fFadeTime->maximum()) fFadeTime->setMaximum(fadeTime);
        fFadeTime->setValue(fadeTime);
    }
}

void TSASSetFaderLevelActionConfigForm::SaveToObject() {
    TBaseSASSourceLevelActionConfigForm::SaveToObject();
    if (const auto action = Supports<ISASSetFaderLevelAction>(ConfiguredObject()))
        action->SetFadeTime(static_cast<uint16_t>(fFadeTime->value()));
}

const TActionConfigFormClass<TBaseSASSetGPIActionConfigForm, ISASSetGPIAction, 4>
    TBaseSASSetGPIActionConfigForm::Class("TBaseSASSetGPIActionConfigForm");

TBaseSASSetGPIActionConfigForm::TBaseSASSetGPIActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               TRef<IInterface> iObject, void* iParams)
    : TBaseSASActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fGPI = new QSpinBox(ParametersPage());
    fGPI->setObjectName("udGPI");
    fGPI->setRange(1, sas::kMaxGPI);
    AddParameter("GPI:", fGPI);
}

void TBaseSASSetGPIActionConfigForm::LoadFromObject() {
    TBaseSASActionConfigForm::LoadFromObject();
    // The box has no 0: a stored 0 is shown as 1, and a number above the last GPI as the last one.
    // Saving then writes the number shown.
    if (const auto action = Supports<ISASSetGPIAction>(ConfiguredObject()))
        fGPI->setValue(std::clamp<int>(action->GetNumber(), 1, sas::kMaxGPI));
}

void TBaseSASSetGPIActionConfigForm::SaveToObject() {
    TBaseSASActionConfigForm::SaveToObject();
    if (const auto action = Supports<ISASSetGPIAction>(ConfiguredObject()))
        action->SetNumber(static_cast<uint8_t>(fGPI->value()));
}

// The list holds the addresses of the static class objects as pointers to their common base, so
// one loop enters them all. A new dialog of this kind needs its own entry here.
void RegisterSASDialogs(IFactory& iFactory) {
    for (const TBaseConfigForm::TClass* form :
         std::initializer_list<const TBaseConfigForm::TClass*>{
             &TSerialSASRemoteConfigForm::Class, &TIPSASRemoteConfigForm::Class, &TBaseSASSourceActionConfigForm::Class,
             &TBaseSASSourceLevelActionConfigForm::Class, &TSASSetFaderLevelActionConfigForm::Class,
             &TBaseSASSetGPIActionConfigForm::Class})
        iFactory.RegisterClass(kConfigFormCategory, form->GetFactoryClass(), 0);
}

} // namespace korvandi
