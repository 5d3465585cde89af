/*
 * Builds the configuration window: a menu tree on the left picks a page from a stack on the right.
 * The playlist and player values are edited in fSettings, a copy read once in the constructor and
 * written back by Save(). One sheet serves all playlists and another all players: a menu choice
 * sets fCurrentPlaylist and fCurrentPlayer, then runs the sheet's loaders, which copy the record
 * into the widgets. Change signals carry edits the other way, and fLoading mutes them while
 * loaders run. The form also registers itself as IEngineInfo, so others can ask it for the counts
 * being edited.
 */
#include "config_gui/config_form.h"

#include <fmt/printf.h>

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config_gui/device_config_tree.h"
#include "config_gui/time_format_box.h"
#include "gui/menu_tree.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/logger.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/password_form.h"
#include "gui/system_log_viewer.h"

namespace korvandi {

namespace {

using TLoaders = std::vector<std::function<void()>>;

QString Text(const char* iText) {
    return QString::fromStdString(_(iText));
}

// The designed menu: caption, page index (kMenuFolder for a folder), depth.
struct TDesignedNode {
    const char* Caption;
    int PageIndex;
    int Depth;
};
// The rows stand in tree order: a row of depth 1 belongs to the nearest row of depth 0 above it,
// so moving a row can move it to another folder. Captions may repeat, as "General" and "Options"
// do, because nodes are not looked up by caption. Depth must be 0 or 1, since BuildMenu() keeps
// two parent slots.
constexpr TDesignedNode kDesignedMenu[] = {
    {"Welcome", csWelcome, 0},
    {"Playlists", csPlaylists, 0},
    {"Cartwall", kMenuFolder, 0},
    {"General", kMenuFolder, 1},
    {"Options", kMenuFolder, 1},
    {"Window", kMenuFolder, 1},
    {"Favorites", kMenuFolder, 1},
    {"Audio Devices", csDeviceConfig, 0},
    {"GUI", kMenuFolder, 0},
    {"General", kMenuFolder, 1},
    {"Browser", kMenuFolder, 1},
    {"Progress Bar", kMenuFolder, 1},
    {"Remote Control", kMenuFolder, 0},
    {"Logging", kMenuFolder, 0},
    {"Databases", kMenuFolder, 0},
    {"Encoder", kMenuFolder, 0},
    {"Notification Scripts", kMenuFolder, 0},
    {"Actions", kMenuFolder, 0},
    {"Miscellaneous", kMenuFolder, 0},
    {"File Import", kMenuFolder, 1},
    {"File Repository", kMenuFolder, 1},
    {"Attributes", kMenuFolder, 1},
    {"File Management", kMenuFolder, 1},
    {"Runtime Features", kMenuFolder, 1},
    {"Serial Ports", kMenuFolder, 1},
    {"Settings", kMenuFolder, 1},
    {"Options", kMenuFolder, 1},
    {"File Extensions", kMenuFolder, 1},
    {"Modules", kMenuFolder, 1},
    {"Advanced", kMenuFolder, 1},
};

// The node kinds of the playlist nodes (page indexes).
constexpr int kPlaylistNode = csPlaylist;
constexpr int kPlayerNode = csPlayer;

// addTab hands the new page to the tab widget, which then owns it. The caption is translated,
// while the object name stays fixed in every language.
QWidget* NewTab(QTabWidget& iTabs, const char* iCaption, const char* iName) {
    auto* tab = new QWidget;
    tab->setObjectName(iName);
    iTabs.addTab(tab, Text(iCaption));
    return tab;
}

// A check list of a set's offered values; every tick stores the set into the record.
template <class S>
QListWidget* NewCheckList(QWidget* iParent, const char* iName, S iMask, std::function<S&()> iField,
                          TLoaders& ioLoaders, const bool& iLoading) {
    auto* box = new QListWidget(iParent);
    box->setObjectName(iName);
    using E = typename S::TValue;
    // Rows follow the enum order, but values outside the mask get no row, so a row number is not
    // an enum value. With a mask of the values 0 and 2, row 1 stands for value 2; the mask is
    // therefore passed along whenever the list is read or filled.
    for (int i = 0; i < EnumCount<E>; ++i)
        if (iMask.Contains(static_cast<E>(i))) {
            auto* item =
                new QListWidgetItem(QString::fromStdString(EnumToDisplayName(static_cast<E>(i))), box);
            // The items can be ticked but not selected. They get their first check state before
            // the signal is connected, so filling the list stores nothing.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    // Values outside the mask have no row and must survive an edit, so just the masked part is
    // replaced. With a field of {1, 5}, a mask of {0, 1, 2} and only 0 ticked, the result is {5} |
    // {0} = {0, 5}. The mask and the field accessor are copied into the handler, but the loading
    // flag is held by reference and must outlive the box.
    QObject::connect(box, &QListWidget::itemChanged, box, [box, iMask, iField, &iLoading] {
        if (!iLoading) iField() = (iField() - iMask) | CheckListToOptions(*box, iMask);
    });
    ioLoaders.push_back([box, iMask, iField] { OptionsToCheckList(iField(), iMask, *box); });
    return box;
}

// A tab for one check list, with a line above it when iLabel is given.
QWidget* CheckListTab(QTabWidget& iTabs, const char* iCaption, const char* iName,
                      const char* iLabel = nullptr) {
    // The layout is made here and the tab returned without its list; the caller adds that through
    // tab->layout().
    QWidget* tab = NewTab(iTabs, iCaption, iName);
    auto* layout = new QVBoxLayout(tab);
    if (iLabel) layout->addWidget(new QLabel(Text(iLabel), tab));
    return tab;
}

template <class S>
void AddCheckListTab(QTabWidget& iTabs, const char* iCaption, const char* iName, S iMask,
                     std::function<S&()> iField, TLoaders& ioLoaders, const bool& iLoading) {
    QWidget* tab = CheckListTab(iTabs, iCaption, iName);
    // The joined name is a temporary that lives until the end of this statement. That is long
    // enough, because setObjectName makes its own copy.
    tab->layout()->addWidget(
        NewCheckList<S>(tab, (std::string("cl") + iName).c_str(), iMask, iField, ioLoaders, iLoading));
}

// The sheet of a playlist or player record: its caption above its tabs.
QWidget* NewRecordSheet(const char* iName, QLabel*& oCaption, QTabWidget*& oTabs) {
    // The caption label and the tab widget go back through the two reference parameters, so that
    // the form can set the caption on each load and add the tabs.
    auto* sheet = new QWidget;
    sheet->setObjectName(iName);
    oCaption = new QLabel(sheet);
    oCaption->setObjectName("lblCaption");
    QFont bold = oCaption->font();
    bold.setBold(true);
    oCaption->setFont(bold);
    oTabs = new QTabWidget(sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(oCaption);
    layout->addWidget(oTabs, 1);
    return sheet;
}

QSpinBox* NewSpin(QWidget* iParent, const char* iName, int iMin, int iMax) {
    auto* spin = new QSpinBox(iParent);
    spin->setObjectName(iName);
    // The spin box clamps whatever is set later to this range, including values that come from the
    // record.
    spin->setRange(iMin, iMax);
    return spin;
}

// Ties a spin box to an int of the current record. The accessor is called anew on each change and
// each load instead of being resolved once, so the same box follows the selected playlist or
// player.
void BindSpin(QSpinBox* iSpin, std::function<int&()> iField, TLoaders& ioLoaders, const bool& iLoading) {
    QObject::connect(iSpin, &QSpinBox::valueChanged, iSpin, [iField, &iLoading](int iValue) {
        if (!iLoading) iField() = iValue;
    });
    // A stored value outside the range is shown clamped, but the record keeps it until the user
    // changes the box, because the signal raised by setValue is ignored while loading.
    ioLoaders.push_back([iSpin, iField] { iSpin->setValue(iField()); });
}

QLineEdit* NewTextEdit(QWidget* iParent, const char* iName, std::function<std::string&()> iField,
                       TLoaders& ioLoaders, const bool& iLoading) {
    auto* edit = new QLineEdit(iParent);
    edit->setObjectName(iName);
    // textChanged comes with each keystroke, so the record is up to date without the field having
    // to lose the focus first.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [iField, &iLoading](const QString& iText) {
        if (!iLoading) iField() = iText.toStdString();
    });
    ioLoaders.push_back([edit, iField] { edit->setText(QString::fromStdString(iField())); });
    return edit;
}

// A time format: one of the offered formats or free text.
QComboBox* NewTimeFormatBox(QWidget* iParent, const char* iName, std::function<std::string&()> iField,
                            TLoaders& ioLoaders, const bool& iLoading) {
    // The namespace must be spelled out: the five-parameter function of the same name in this
    // unnamed namespace hides the two-parameter one.
    QComboBox* box = korvandi::NewTimeFormatBox(iParent, iName);
    // This signal covers both picking an offered format and typing one, so a single handler is
    // enough.
    QObject::connect(box, &QComboBox::currentTextChanged, box, [iField, &iLoading](const QString& iText) {
        if (!iLoading) iField() = iText.toStdString();
    });
    ioLoaders.push_back([box, iField] { box->setCurrentText(QString::fromStdString(iField())); });
    return box;
}

// The colour box: the sixteen standard colours, the record's own colour
// when it is none of them, and "Custom..." which asks for any colour.
struct TNamedColor {
    const char* Name;
    TColor Color;
};
// The colours are written as 0xBBGGRR, with red in the lowest byte: Maroon, a dark red, is
// 0x000080 and Navy, a dark blue, is 0x800000.
constexpr TNamedColor kStandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};
// addItem stores the colour of an entry under Qt::UserRole, which is also where findData and
// itemData look by default. The mark of an entry that is not a standard colour goes one role
// higher, at kCustomColorRole + 1, so that it does not overwrite the colour.
constexpr int kCustomColorRole = Qt::UserRole;

// Takes the three bytes apart from the lowest up and ignores bits above the 24th. 0x0000FF gives
// red 255, green 0, blue 0.
QColor ToQColor(TColor iColor) {
    return QColor(iColor & 0xFF, (iColor >> 8) & 0xFF, (iColor >> 16) & 0xFF);
}
// The reverse of ToQColor; alpha is dropped. A blue of 128 alone gives 128 << 16 = 0x800000, which
// matches Navy in the table.
TColor FromQColor(const QColor& iColor) {
    return iColor.red() | (iColor.green() << 8) | (iColor.blue() << 16);
}
QIcon Swatch(TColor iColor) {
    QPixmap pixmap(16, 16);
    pixmap.fill(ToQColor(iColor));
    return QIcon(pixmap);
}

// The order of the entries is a rule the index arithmetic depends on: the standard colours first,
// then at most one colour of the record's own, and "Custom..." always last.
class TColorBox final : public QComboBox {
public:
    TColorBox(QWidget* iParent, std::function<TColor&()> iField, TLoaders& ioLoaders, const bool& iLoading)
        : QComboBox(iParent), fField(std::move(iField)), fLoading(iLoading) {
        setObjectName("cbColor");
        for (const TNamedColor& color : kStandardColors)
            addItem(Swatch(color.Color), Text(color.Name), color.Color);
        addItem(Text("Custom..."));
        // activated is sent for choices of the user and not for setCurrentIndex, so Show() cannot
        // trigger Chosen(). It also comes when the current entry is picked again, which lets the
        // user reopen the colour dialog.
        connect(this, &QComboBox::activated, this, [this](int iIndex) { Chosen(iIndex); });
        ioLoaders.push_back([this] { Show(fField()); });
    }
    // Selects the entry of the colour, adding an entry for a colour of its own.
    void Show(TColor iColor) {
        // Inserting, removing and selecting entries would otherwise send index signals for states
        // in between.
        const QSignalBlocker block(this);
        int found = findData(iColor);
        if (found < 0) {
            // An earlier own colour sits right before "Custom..." and is removed first, so that
            // they do not pile up. At first there are 17 entries: own is 16, entry 15 is White and
            // unmarked, so nothing is removed and the new colour goes in at 16, with "Custom..."
            // moving to 17. For the next own colour, own is 17, the marked entry 16 is removed,
            // and the new one takes its place at 16.
            const int own = count() - 1;
            if (itemData(own - 1, kCustomColorRole + 1).toBool()) removeItem(own - 1);
            insertItem(count() - 1, Swatch(iColor), ToQColor(iColor).name(), iColor);
            setItemData(count() - 2, true, kCustomColorRole + 1);
            found = count() - 2;
        }
        setCurrentIndex(found);
    }

private:
    void Chosen(int iIndex) {
        if (fLoading) return;
        TColor color = fField();
        // The last entry carries no colour and opens the dialog instead, starting from the present
        // colour. A cancelled dialog returns an invalid colour, and the record then keeps the one
        // it had.
        if (iIndex == count() - 1) {
            const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
            if (chosen.isValid()) color = FromQColor(chosen);
        } else {
            color = itemData(iIndex).toInt();
        }
        fField() = color;
        // Needed even when the colour is unchanged: after a cancelled dialog it moves the
        // selection from "Custom..." back to the actual colour.
        Show(color);
    }
    std::function<TColor&()> fField;
    // Refers to the form's own flag, not to a copy, so the box sees each change of it.
    const bool& fLoading;
};

} // namespace

TConfigForm::TConfigForm(const TRef<IInstanceData>& iInstance, QWidget* iOwner)
    : QWidget(iOwner), fInstance(iInstance) {
    setObjectName("TConfigForm");
    setWindowTitle(Text(kConfigFormCaption));
    // Until the cart wall page sets it, the cart players the instance reads
    // from the configuration.
    if (const TRef<IEngineInfo> engine = fInstance->GetEngineInfo())
        fCartPlayerCount = engine->GetCartPlayerCount();
    // The settings must be read before Build(), which takes the number of playlists and the player
    // nodes from them.
    if (const TRef<IConfiguration> config = fInstance->GetConfig()) fSettings = ReadPlayoutSettings(*config);
    const TRef<IClientList> clients = fInstance->GetClients();
    // Registered before Build(), so that the counts can already be asked for while the pages are
    // being made. The settings and the cart player count are set by then.
    if (clients) clients->Add(static_cast<IEngineInfo*>(this));
    try {
        Build();
    } catch (...) {
        // No destructor runs for a window that was not made.
        if (clients) clients->Remove(static_cast<IEngineInfo*>(this));
        throw;
    }
    // Counted after Build(), so errors logged while the pages were made are included.
    // ShowInitializationErrors() reports this number at the first show.
    if (const TRef<ILogger> logger = fInstance ? fInstance->GetLogger() : TRef<ILogger>())
        if (const TRef<ILogEntryList> entries = logger->GetEntries()) fStartErrors = entries->GetEntryCount(lcError);
}

void TConfigForm::Build() {
    fMenu = new QTreeWidget(this);
    fMenu->setObjectName("tvMenu");
    fMenu->setHeaderHidden(true);
    fMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fMenu->setFixedWidth(200);
    fPages = new QStackedWidget(this);
    fPages->setObjectName("pcConfig");
    // MenuChanged() passes a node's page index straight to setCurrentIndex, so these five sheets
    // must be added in the order of their cs... constants and before the pages of the modules. A
    // sheet put in between would shift all that follow.
    fPages->addWidget(NewWelcomeSheet());
    fPages->addWidget(NewPlaylistsSheet());
    fPages->addWidget(NewPlaylistSheet());
    fPages->addWidget(NewPlayerSheet());
    auto* deviceSheet = new QWidget;
    deviceSheet->setObjectName("tsDeviceConfig");
    fDeviceTree = new TDeviceConfigTreeView(deviceSheet, fInstance);
    auto* deviceLayout = new QVBoxLayout(deviceSheet);
    deviceLayout->addWidget(fDeviceTree);
    fPages->addWidget(deviceSheet);

    fSaveButton = new QPushButton(Text("Save"), this);
    fSaveButton->setObjectName("btnSave");
    fSaveButton->setDefault(true);
    fCancelButton = new QPushButton(Text("Cancel"), this);
    fCancelButton->setObjectName("btnCancel");
    // A page that fails to save is reported; the window stays open.
    connect(fSaveButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { Save(); }));
    connect(fCancelButton, &QPushButton::clicked, this, [this] { Cancel(); });

    auto* body = new QHBoxLayout;
    body->addWidget(fMenu);
    body->addWidget(fPages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fSaveButton);
    buttons->addWidget(fCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Without the flag the spin box handler would take this for an edit and start rebuilding the
    // device tree and the playlist nodes before the menu exists.
    fLoading = true;
    fPlaylistCount->setValue(fSettings.PlaylistCount);
    fLoading = false;
    // The order matters: BuildMenu() sets fPlaylistsNode, and without that RebuildPlaylistNodes()
    // returns without adding anything.
    BuildMenu();
    RebuildPlaylistNodes();
    AddModulePages();
    fDeviceTree->Rebuild();
    // The menu signal is connected further down, so selecting the first node below does not switch
    // the page; it has to be set here.
    fPages->setCurrentIndex(csWelcome);
    // Rebuilding the playlist nodes leaves them expanded. The window starts with the tree folded
    // up again.
    fMenu->collapseAll();
    if (QTreeWidgetItem* first = fMenu->topLevelItem(0)) {
        first->setExpanded(true);
        fMenu->setCurrentItem(first);
    }
    connect(fMenu, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* iNode) { MenuChanged(iNode); });
    // A folder has no page, so MenuChanged() leaves the shown page alone and a click on the
    // folder's row opens or closes it.
    connect(fMenu, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* iNode) {
        if (MenuPageIndex(*iNode) < 0) iNode->setExpanded(!iNode->isExpanded());
    });
    fMenu->setFocus();
    resize(980, 620);
}

// The pages are deleted here by hand because the QWidget destructor would delete them only after
// this class's members are gone. Deleting a child also takes it off the parent's list, so it is
// not deleted twice. The form leaves the client list last, so the counts can still be asked for
// until then.
TConfigForm::~TConfigForm() {
    // The pages and the tree may ask for the counts while they go.
    delete fPages;
    fPages = nullptr;
    if (TRef<IClientList> clients = fInstance->GetClients()) clients->Remove(static_cast<IEngineInfo*>(this));
}

QWidget* TConfigForm::NewWelcomeSheet() {
    auto* sheet = new QWidget;
    sheet->setObjectName("tsWelcome");
    // Without this a child widget does not paint its own background and the white of the palette
    // would not show. The text colour is set along with it, so that the text stays readable under
    // a dark theme.
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    sheet->setPalette(palette);
    auto* image = new QLabel(sheet);
    image->setObjectName("imgWelcome");
    image->setPixmap(QPixmap::fromImage(GetImage("other__config")));
    image->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(Text(kConfigWelcomeText), sheet);
    text->setObjectName("lblWelcome");
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    text->setFont(font);
    auto* layout = new QVBoxLayout(sheet);
    // The stretches of 1 above and 2 below put the image and text a third of the way down the free
    // space.
    layout->addStretch(1);
    layout->addWidget(image);
    layout->addWidget(text);
    layout->addStretch(2);
    return sheet;
}

QWidget* TConfigForm::NewPlaylistsSheet() {
    auto* sheet = new QWidget;
    sheet->setObjectName("tsPlaylists");
    fPlaylistCount = NewSpin(sheet, "udPlaylistCount", 0, kMaxConfigPlaylists);
    connect(fPlaylistCount, &QSpinBox::valueChanged, this, [this](int iValue) {
        if (fLoading) return;
        // The count is stored first because the menu rebuild loops up to it. Lowering it does not
        // touch the records in fSettings.Playlists, so raising it again before closing brings the
        // same playlists back with their values.
        fSettings.PlaylistCount = iValue;
        fDeviceTree->Rebuild();
        RebuildPlaylistNodes();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Text("Number of playlists:"), sheet));
    row->addWidget(fPlaylistCount);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(row);
    layout->addWidget(new QLabel(Text("Choose a playlist from the menu tree to configure it."), sheet));
    layout->addStretch(1);
    return sheet;
}

QWidget* TConfigForm::NewPlaylistSheet() {
    QWidget* sheet = NewRecordSheet("tsPlaylist", fPlaylistCaption, fPlaylistTabs);
    TLoaders& loaders = fPlaylistLoaders;
    // The lambda looks up the current playlist each time it is called. Keeping a reference to one
    // record instead would send all edits to the playlist that was current when the sheet was
    // made.
    const auto record = [this]() -> TPlaylistSettings& { return CurrentPlaylist(); };

    QWidget* general = NewTab(*fPlaylistTabs, "General", "tsPlaylistGeneral");
    fPlayerCount = NewSpin(general, "udPlayerCount", 1, kMaxConfigPlayers);
    // This box has its own handler instead of BindSpin() because the number of players also shapes
    // the device tree and the menu. Just the player nodes below the current playlist are replaced;
    // the playlist node itself stays, and with it a selection on it.
    connect(fPlayerCount, &QSpinBox::valueChanged, this, [this](int iValue) {
        if (fLoading) return;
        CurrentPlaylist().PlayerCount = iValue;
        fDeviceTree->Rebuild();
        if (fPlaylistsNode && fCurrentPlaylist < fPlaylistsNode->childCount())
            RebuildPlayerNodes(*fPlaylistsNode->child(fCurrentPlaylist), fCurrentPlaylist);
    });
    loaders.push_back([this] { fPlayerCount->setValue(CurrentPlaylist().PlayerCount); });
    QSpinBox* history = NewSpin(general, "udPlaylistMaxHistoryCount", 0, kMaxPlaylistHistoryCount);
    BindSpin(
        history, [record]() -> int& { return record().MaxHistoryCount; }, loaders, fLoading);
    auto* generalLayout = new QFormLayout(general);
    generalLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    generalLayout->addRow(Text("Number of players:"), fPlayerCount);
    generalLayout->addRow(Text("Number of items to keep in the playlist history:"), history);

    AddCheckListTab<TPlaybackControlOptions>(
        *fPlaylistTabs, "Options", "PlaylistOptions", TPlaybackControlOptions::All(),
        [record]() -> TPlaybackControlOptions& { return record().Options; }, loaders, fLoading);
    AddCheckListTab<TPlaylistGUIOptions>(
        *fPlaylistTabs, "GUI Options", "PlaylistGUIOptions", TPlaylistGUIOptions::All(),
        [record]() -> TPlaylistGUIOptions& { return record().GUIOptions; }, loaders, fLoading);
    AddCheckListTab<TControlBarOptions>(
        *fPlaylistTabs, "Control Bar", "ControlBarOptions", TControlBarOptions::All(),
        [record]() -> TControlBarOptions& { return record().ControlBarOptions; }, loaders, fLoading);
    // The mask offers a part of the progress bar options; those without a row keep their state in
    // the record.
    AddCheckListTab<TProgressBarOptions>(
        *fPlaylistTabs, "Progress Bar", "PlaylistProgressBar", kConfigProgressBarMask,
        [record]() -> TProgressBarOptions& { return record().ProgressBarOptions; }, loaders, fLoading);

    QWidget* display = NewTab(*fPlaylistTabs, "Display", "tsPlaylistDisplay");
    auto* prefixes = new QGroupBox(Text("Backtiming prefixes"), display);
    auto* prefixLayout = new QFormLayout(prefixes);
    prefixLayout->addRow(Text("Fixed:"),
                         NewTextEdit(
                             prefixes, "edPrefixFixed",
                             [record]() -> std::string& { return record().BacktimingPrefixFixed; }, loaders,
                             fLoading));
    prefixLayout->addRow(Text("Fixed (soft):"),
                         NewTextEdit(
                             prefixes, "edPrefixFixedSoft",
                             [record]() -> std::string& { return record().BacktimingPrefixFixedSoft; },
                             loaders, fLoading));
    prefixLayout->addRow(Text("Absolute:"),
                         NewTextEdit(
                             prefixes, "edPrefixAbsolute",
                             [record]() -> std::string& { return record().BacktimingPrefixAbsolute; },
                             loaders, fLoading));
    prefixLayout->addRow(Text("Relative:"),
                         NewTextEdit(
                             prefixes, "edPrefixRelative",
                             [record]() -> std::string& { return record().BacktimingPrefixRelative; },
                             loaders, fLoading));
    auto* formats = new QGroupBox(Text("Time Formats"), display);
    auto* formatLayout = new QFormLayout(formats);
    formatLayout->addRow(Text("Duration:"),
                         NewTimeFormatBox(
                             formats, "cbTimeFormatDuration",
                             [record]() -> std::string& { return record().TimeFormatDuration; }, loaders,
                             fLoading));
    formatLayout->addRow(Text("Ramp:"), NewTimeFormatBox(
                                            formats, "cbTimeFormatRamp",
                                            [record]() -> std::string& { return record().TimeFormatRamp; },
                                            loaders, fLoading));
    formatLayout->addRow(Text("Ramp Overlay:"),
                         NewTimeFormatBox(
                             formats, "cbTimeFormatRampOverlay",
                             [record]() -> std::string& { return record().TimeFormatRampOverlay; }, loaders,
                             fLoading));
    formatLayout->addRow(Text("EOF Warning Overlay:"),
                         NewTimeFormatBox(
                             formats, "cbTimeFormatEOFWarningOverlay",
                             [record]() -> std::string& { return record().TimeFormatEOFWarningOverlay; },
                             loaders, fLoading));
    auto* displayLayout = new QHBoxLayout(display);
    // Top alignment keeps both groups at their natural height instead of stretching them over the
    // tab.
    displayLayout->addWidget(prefixes, 1, Qt::AlignTop);
    displayLayout->addWidget(formats, 1, Qt::AlignTop);

    return sheet;
}

QWidget* TConfigForm::NewPlayerSheet() {
    QWidget* sheet = NewRecordSheet("tsPlayer", fPlayerCaption, fPlayerTabs);
    TLoaders& loaders = fPlayerLoaders;
    // Works like the accessor of the playlist sheet, but depends on the current playlist and the
    // current player, so both must be set before a loader runs.
    const auto record = [this]() -> TPlayerSettings& { return CurrentPlayer(); };

    QWidget* general = NewTab(*fPlayerTabs, "General", "tsPlayerGeneral");
    QLineEdit* caption = NewTextEdit(
        general, "edCaption", [record]() -> std::string& { return record().Name; }, loaders, fLoading);
    auto* color = new TColorBox(
        general, [record]() -> TColor& { return record().Color; }, loaders, fLoading);
    auto* displayMode = new QComboBox(general);
    displayMode->setObjectName("cbDisplayMode");
    // The entries are added in enum order from 0, so the index in the box is the enum value; the
    // handler and the loader below rely on that. An index of -1 means that nothing is selected and
    // is not stored.
    for (int m = 0; m < EnumCount<TPlayerDisplayMode>; ++m)
        displayMode->addItem(
            QString::fromStdString(PlayerDisplayModeCaption(static_cast<TPlayerDisplayMode>(m))));
    connect(displayMode, &QComboBox::currentIndexChanged, this, [this](int iIndex) {
        if (!fLoading && iIndex >= 0) CurrentPlayer().DisplayMode = static_cast<TPlayerDisplayMode>(iIndex);
    });
    loaders.push_back([this, displayMode] { displayMode->setCurrentIndex(CurrentPlayer().DisplayMode); });
    QSpinBox* eofWarning = NewSpin(general, "udEOFWarning", 0, kMaxEOFWarning);
    BindSpin(
        eofWarning, [record]() -> int& { return record().EOFWarning; }, loaders, fLoading);
    auto* clickCommand = new QComboBox(general);
    clickCommand->setObjectName("cbClickCommand");
    // Here the command value is kept as the data of the entry and both directions go through it,
    // so the entries could be reordered without changing what is stored.
    for (int c = 0; c < kConfigClickCommandCount; ++c)
        clickCommand->addItem(QString::fromStdString(EnumToDisplayName(static_cast<TPlayerCommand>(c))), c);
    connect(clickCommand, &QComboBox::currentIndexChanged, this, [this, clickCommand](int iIndex) {
        if (!fLoading && iIndex >= 0)
            CurrentPlayer().ClickCommand =
                static_cast<TPlayerCommand>(clickCommand->itemData(iIndex).toInt());
    });
    // findData returns -1 for a command that is not offered, and max turns that into 0, so the
    // first command is shown. The record keeps its own value until the user picks another entry,
    // since the handler is muted while loading.
    loaders.push_back([this, clickCommand] {
        clickCommand->setCurrentIndex(
            std::max(0, clickCommand->findData(static_cast<int>(CurrentPlayer().ClickCommand))));
    });
    auto* eofRow = new QHBoxLayout;
    eofRow->addWidget(eofWarning);
    eofRow->addWidget(new QLabel(Text("seconds before reaching EOF"), general), 1);
    auto* generalLayout = new QFormLayout(general);
    generalLayout->addRow(Text("Caption:"), caption);
    generalLayout->addRow(Text("Color:"), color);
    generalLayout->addRow(Text("Default time display mode:"), displayMode);
    generalLayout->addRow(Text("EOF warning:"), eofRow);
    generalLayout->addRow(Text("Command when clicked:"), clickCommand);

    QWidget* times = NewTab(*fPlayerTabs, "Time Formats", "tsPlayerTimeFormats");
    auto* timesLayout = new QFormLayout(times);
    timesLayout->addRow(Text("Remaining time:"),
                        NewTimeFormatBox(
                            times, "cbTimeFormatRemain",
                            [record]() -> std::string& { return record().TimeFormatRemain; }, loaders,
                            fLoading));
    timesLayout->addRow(Text("Elapsed time:"),
                        NewTimeFormatBox(
                            times, "cbTimeFormatElapsed",
                            [record]() -> std::string& { return record().TimeFormatElapsed; }, loaders,
                            fLoading));
    // The object name carries "Player" because the playlist sheet in the same window already has a
    // cbTimeFormatRamp.
    timesLayout->addRow(Text("Ramp:"), NewTimeFormatBox(
                                           times, "cbTimeFormatPlayerRamp",
                                           [record]() -> std::string& { return record().TimeFormatRamp; },
                                           loaders, fLoading));

    AddCheckListTab<TPlayerControlOptions>(
        *fPlayerTabs, "Options", "PlayerOptions", TPlayerControlOptions::All(),
        [record]() -> TPlayerControlOptions& { return record().Options; }, loaders, fLoading);
    AddCheckListTab<TPlayerOptions>(
        *fPlayerTabs, "GUI Options", "PlayerGUIOptions", kConfigPlayerOptionMask,
        [record]() -> TPlayerOptions& { return record().GUIOptions; }, loaders, fLoading);
    AddCheckListTab<TPlayerButtons>(
        *fPlayerTabs, "Buttons", "PlayerButtons", kConfigPlayerButtonMask,
        [record]() -> TPlayerButtons& { return record().Buttons; }, loaders, fLoading);
    AddCheckListTab<TProgressBarOptions>(
        *fPlayerTabs, "Progress Bar", "PlayerProgressBar", kConfigProgressBarMask,
        [record]() -> TProgressBarOptions& { return record().ProgressBarOptions; }, loaders, fLoading);
    AddCheckListTab<TWaveformOptions>(
        *fPlayerTabs, "Waveform", "PlayerWaveform", kConfigWaveformMask,
        [record]() -> TWaveformOptions& { return record().WaveformOptions; }, loaders, fLoading);

    QWidget* typesTab = CheckListTab(*fPlayerTabs, "Item Types", "PlayerItemTypes",
                                     "Only auto-load items of the following types:");
    // This list starts without rows and leaves its content to ItemTypesToCheckList, called at each
    // load. There is no mask here: a tick replaces the whole set of types with what the list
    // shows.
    auto* itemTypes = new QListWidget(typesTab);
    itemTypes->setObjectName("clPlayerItemTypes");
    typesTab->layout()->addWidget(itemTypes);
    connect(itemTypes, &QListWidget::itemChanged, this, [this, itemTypes] {
        if (!fLoading) CurrentPlayer().AutoLoadItemTypes = CheckListToItemTypes(*itemTypes);
    });
    loaders.push_back(
        [this, itemTypes] { ItemTypesToCheckList(*itemTypes, CurrentPlayer().AutoLoadItemTypes); });

    return sheet;
}

// parents[d] holds the latest node of depth d, and a deeper node hangs below parents[d - 1].
// "Cartwall" goes into slot 0 and the four rows of depth 1 after it are added below it, until
// "Audio Devices" takes over the slot.
void TConfigForm::BuildMenu() {
    QTreeWidgetItem* parents[2] = {nullptr, nullptr};
    for (const TDesignedNode& designed : kDesignedMenu) {
        QTreeWidgetItem* node =
            AddMenuNode(*fMenu, designed.Depth > 0 ? parents[designed.Depth - 1] : nullptr,
                        _(designed.Caption), designed.PageIndex);
        parents[designed.Depth] = node;
        if (designed.PageIndex == csPlaylists) fPlaylistsNode = node;
    }
}

// The tree and the page stack must both exist by now. The returned pages are kept because Save()
// walks through them.
void TConfigForm::AddModulePages() {
    fModulePages = AddConfigPages(*fMenu, *fPages, fInstance, kConfigPageCategory, false);
}

void TConfigForm::RebuildPlaylistNodes() {
    if (!fPlaylistsNode) return;
    // takeChildren detaches the nodes and passes their ownership to the caller, so they have to be
    // deleted here.
    for (QTreeWidgetItem* child : fPlaylistsNode->takeChildren())
        delete child;
    // The position of a node below fPlaylistsNode is the index of its playlist, which
    // MenuChanged() reads back with indexOfChild, so no other nodes may be mixed in. Captions
    // count from 1: index 0 is "Playlist 1".
    for (int p = 0; p < fSettings.PlaylistCount; ++p) {
        QTreeWidgetItem* playlist =
            AddMenuNode(*fMenu, fPlaylistsNode, fmt::sprintf(_("Playlist %d"), p + 1), kPlaylistNode);
        RebuildPlayerNodes(*playlist, p);
    }
    fPlaylistsNode->setExpanded(true);
}

// The node and the index must belong to the same playlist: the index chooses the record whose
// PlayerCount decides how many nodes are added.
void TConfigForm::RebuildPlayerNodes(QTreeWidgetItem& iPlaylistNode, int iPlaylist) {
    for (QTreeWidgetItem* child : iPlaylistNode.takeChildren())
        delete child;
    for (int i = 0; i < fSettings.Playlists[iPlaylist].PlayerCount; ++i)
        AddMenuNode(*fMenu, &iPlaylistNode, fmt::sprintf(_("Player %d"), i + 1), kPlayerNode);
    iPlaylistNode.setExpanded(true);
}

// Positions in the tree become record indexes here. For "Player 2" below "Playlist 3" the parent
// is child 2 of the playlists node and the node itself child 1, so fCurrentPlaylist is 2 and
// fCurrentPlayer is 1. The node is null when the tree has no current item.
void TConfigForm::MenuChanged(QTreeWidgetItem* iNode) {
    if (!iNode) return;
    const int page = MenuPageIndex(*iNode);
    if (page < 0) return;
    if (page == csPlaylist && iNode->parent()) {
        fCurrentPlaylist = iNode->parent()->indexOfChild(iNode);
        LoadPlaylistPage();
    } else if (page == csPlayer && iNode->parent() && iNode->parent()->parent()) {
        fCurrentPlaylist = iNode->parent()->parent()->indexOfChild(iNode->parent());
        fCurrentPlayer = iNode->parent()->indexOfChild(iNode);
        LoadPlayerPage();
    }
    // Switched after loading, so the sheet comes up with the values of the new record already in
    // it.
    fPages->setCurrentIndex(page);
}

void TConfigForm::LoadPlaylistPage() {
    fPlaylistCaption->setText(QString::fromStdString(fmt::sprintf(_("Playlist %d"), fCurrentPlaylist + 1)));
    // Filling the widgets sends the same signals as editing them. Without the flag, a check list
    // that is half filled would be stored into the record being loaded, still mixed with ticks of
    // the previous playlist, and a new player count would rebuild the menu.
    fLoading = true;
    for (const auto& load : fPlaylistLoaders)
        load();
    fLoading = false;
}

// fCurrentPlaylist and fCurrentPlayer must be set before this call, as the caption and the loaders
// both use them. They count from 0 and the caption from 1, so 0 and 1 read "Playlist 1, Player 2".
void TConfigForm::LoadPlayerPage() {
    fPlayerCaption->setText(QString::fromStdString(
        fmt::sprintf(_("Playlist %d, Player %d"), fCurrentPlaylist + 1, fCurrentPlayer + 1)));
    fLoading = true;
    for (const auto& load : fPlayerLoaders)
        load();
    fLoading = false;
}

// Goes through the menu, so that MenuChanged() loads the record and switches the page just as
// after a click. The index counts from 0; one without a node is ignored.
void TConfigForm::SelectPlaylist(int iPlaylist) {
    if (fPlaylistsNode && iPlaylist >= 0 && iPlaylist < fPlaylistsNode->childCount())
        fMenu->setCurrentItem(fPlaylistsNode->child(iPlaylist));
}

void TConfigForm::SelectPlayer(int iPlaylist, int iPlayer) {
    if (!fPlaylistsNode || iPlaylist < 0 || iPlaylist >= fPlaylistsNode->childCount()) return;
    QTreeWidgetItem* playlist = fPlaylistsNode->child(iPlaylist);
    if (iPlayer >= 0 && iPlayer < playlist->childCount()) fMenu->setCurrentItem(playlist->child(iPlayer));
}

// Answers from the settings being edited, so a changed count is seen here before it is saved.
int TConfigForm::GetPlaybackControlCount() {
    return fSettings.PlaylistCount;
}

int TConfigForm::GetPlayerCount(int iPlaybackControl) {
    // The limit is the size of the record table and not the present PlaylistCount, so a playlist
    // beyond the count still reports the players stored for it.
    if (iPlaybackControl < 0 || iPlaybackControl >= kMaxConfigPlaylists) return 0;
    return fSettings.Playlists[iPlaybackControl].PlayerCount;
}

int TConfigForm::GetCartPlayerCount() {
    return fCartPlayerCount;
}

// The count is held in the form and not in fSettings, so it is not part of what
// WritePlayoutSettings receives. An unchanged value returns early and spares the device tree a
// rebuild.
void TConfigForm::SetCartPlayerCount(int iValue) {
    if (iValue == fCartPlayerCount) return;
    fCartPlayerCount = iValue;
    if (fDeviceTree) fDeviceTree->Rebuild();
}

// The playout settings are written first, then each module page, then the device mapping. An
// exception skips the rest, including close(), so the window stays open, while what was written
// before it stays written.
void TConfigForm::Save() {
    if (const TRef<IConfiguration> config = fInstance->GetConfig()) WritePlayoutSettings(*config, fSettings);
    for (TBaseConfigPageForm* page : fModulePages) {
        page->ApplyConfig();
        page->SaveConfig();
    }
    if (const TRef<IAudioDeviceConfig> mapping = fInstance->GetDeviceConfig()) mapping->SaveConfig();
    close();
}

// Calls none of the writes of Save(), so the edits in fSettings are dropped together with the
// form.
void TConfigForm::Cancel() {
    close();
}

void TConfigForm::setVisible(bool iVisible) {
    if (iVisible && fFirstShow) {
        // Cleared before the prompts open, so a further call to show the window while they are up
        // does not start the same sequence again.
        fFirstShow = false;
        // Nothing of the configuration shows before the password was given:
        // first the errors of the start, then the password.
        ShowInitializationErrors();
        // Returning before QWidget::setVisible means that this call does not bring the window up
        // when the password check fails.
        if (!CheckPassword()) {
            close();
            return;
        }
    }
    QWidget::setVisible(iVisible);
}

// Sees the keys that the focused child did not use. The handling is needed because a default
// button reacts to Enter by itself in a QDialog but not in a plain QWidget.
void TConfigForm::keyPressEvent(QKeyEvent* iEvent) {
    switch (iEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Clicking the button instead of calling Save() keeps the guarded slot in the path, so a
        // failing page is reported for the key as well. Key_Return is the main key and Key_Enter
        // the one on the keypad.
        fSaveButton->click();
        return;
    case Qt::Key_Escape:
        fCancelButton->click();
        return;
    default:
        QWidget::keyPressEvent(iEvent);
    }
}

void TConfigForm::ShowInitializationErrors() {
    // Errors of commands given since the window was made are no errors of the start.
    const int errors = fStartErrors;
    if (errors <= 0) return;
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kInitErrorsText), errors), TPromptType::Error, {}, 0, 0, {_("OK")}});
    // The log viewer follows the message, so the user can read the entries behind the number just
    // shown.
    ShowSystemLogViewerModal(this, fInstance);
}

bool TConfigForm::CheckPassword() {
    const TRef<IConfiguration> config = fInstance->GetConfig();
    // Without a configuration the password is an empty string, the same value ReadPassword is
    // given as its default.
    const std::string password =
        config ? config->ReadPassword(kPasswordsCategory, kPasswordsSection, kConfigPasswordKey, "")
               : std::string();
    // The namespace is needed: inside the class the plain name finds this method, which takes no
    // argument.
    return korvandi::CheckPassword(password);
}

} // namespace korvandi
