/*
 * Provides the pages of the playlist item properties dialog: general data, playback settings, a
 * container's content and an embedded cue editor. Each page fills itself from its item in
 * LoadFromItem. The first two write their controls back in SaveToItem, but an icon choice and a
 * new amplification, tempo or pitch reach the item at once. The container and cue editor pages
 * pass what the item gives them to an embedded view and let go of it in ReleaseItem.
 * RegisterItemPropertyPages makes the pages known to the factory.
 */
#include "editors/item_property_pages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "audio/sound/sample_source.h"
#include "config_gui/action_list_editor.h"
#include "core/base/strings_adapter.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "editors/cue_editor_base.h"
#include "editors/mass_edit_item_form.h"
#include "gui/picture_file.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/modal_prompts.h"
#include "gui/option_check_list.h"
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"
#include "playlist/items/inline_data.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

inline constexpr const char* kDurationPattern = "hh:nn:ss";
inline constexpr const char* kNotSet = "(not set)";
// Upper bound of the fade box. A longer stored fade shows as 30000 but stays as it is unless the
// box is used.
inline constexpr int kFadeMaxMs = 30000;

QLabel* Caption(QWidget* iParent, const char* iText, QWidget* iBuddy) {
    auto* label = new QLabel(Text(_(iText)), iParent);
    label->setBuddy(iBuddy);
    return label;
}

// The value cell of the attribute grid: an editable drop-down of the proposed values.
class TAttributeValueDelegate final : public QStyledItemDelegate {
public:
    // Parented to the page, because an item view does not take ownership of its delegate.
    explicit TAttributeValueDelegate(TGeneralEditPlaylistItemPageForm& iPage)
        : QStyledItemDelegate(&iPage), fPage(iPage) {}
    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override {
        // Only the value column gets the drop-down; names keep the standard editor. The two
        // methods below tell them apart by the editor's type, not by the column.
        if (iIndex.column() != 1) return QStyledItemDelegate::createEditor(iParent, iOption, iIndex);
        auto* box = new QComboBox(iParent);
        box->setEditable(true);
        box->addItems(fPage.AttributePickList(iIndex.row()));
        return box;
    }
    void setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const override {
        // Set as free text, so a value that is not among the proposals is still shown and written
        // back unchanged.
        if (auto* box = qobject_cast<QComboBox*>(iEditor))
            box->setEditText(iIndex.data().toString());
        else
            QStyledItemDelegate::setEditorData(iEditor, iIndex);
    }
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel, const QModelIndex& iIndex) const override {
        if (auto* box = qobject_cast<QComboBox*>(iEditor))
            iModel->setData(iIndex, box->currentText());
        else
            QStyledItemDelegate::setModelData(iEditor, iModel, iIndex);
    }

private:
    TGeneralEditPlaylistItemPageForm& fPage;
};

void ShowPanelColor(QLabel& iPanel, bool iColored, TColor iColor) {
    if (iColored) {
        iPanel.setText({});
        iPanel.setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(iColor).name()));
    } else {
        iPanel.setText(Text(_(kNotSet)));
        iPanel.setStyleSheet({});
    }
}

// A whole number for a spin box: the value rounded and held within the box's range.
// The name of a file without its folder.
std::string NameWithoutFolder(const std::string& iPath) {
    // Only '/' counts as a separator. "/icons/a.png" gives "a.png", a name without a slash comes
    // back whole, and a path that ends in a slash gives an empty name.
    const size_t slash = iPath.find_last_of('/');
    return slash == std::string::npos ? iPath : iPath.substr(slash + 1);
}

// Rounds, then clamps to the range: in a box of -99 to 100, 12.6 gives 13 and 250 gives 100. The
// result may thus differ from the stored value, which is why SaveToItem writes back only the boxes
// marked in fTouched.
int SpinValue(double iValue, const QSpinBox& iBox) {
    return static_cast<int>(std::clamp(std::round(iValue), double(iBox.minimum()), double(iBox.maximum())));
}

} // namespace

// ---- General ---------------------------------------------------------------

const TGeneralEditPlaylistItemPageForm::TClass TGeneralEditPlaylistItemPageForm::Class;

std::string TGeneralEditPlaylistItemPageForm::TClass::GetClassDescription() const {
    return _("General");
}

TBaseInstanceForm* TGeneralEditPlaylistItemPageForm::TClass::Create(QWidget* iOwner,
                                                                    const TRef<IInstanceData>& iInstance) const {
    return new TGeneralEditPlaylistItemPageForm(iOwner, iInstance);
}

TGeneralEditPlaylistItemPageForm::TGeneralEditPlaylistItemPageForm(QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance)
    : TBaseEditPlaylistItemPageForm(Class, iOwner, iInstance) {
    // Holds lines of a name and its proposed values, the values separated by ';'. The names add
    // rows in LoadFromItem, the values fill the drop-down in AttributePickList. Without a
    // configuration the list is just empty.
    fConfiguredAttributes = TStringsAdapter::CreateEmpty();
    if (TRef<IConfiguration> config = iInstance->GetConfig())
        for (const std::string& line : config->ReadSectionValues("gui", "Attributes"))
            fConfiguredAttributes->Add(line);

    fTitle = new QLineEdit(this);
    fTitle->setObjectName("edTitle");
    fArtists = new QPlainTextEdit(this);
    fArtists->setObjectName("mmArtists");
    fArtists->setTabChangesFocus(true);
    fType = new QComboBox(this);
    fType->setObjectName("cbType");
    // The entries must stand in the order of TPlaylistItemType, because loading and saving use the
    // type as the index.
    FillItemTypeComboBox(*fType);
    fComment = new QPlainTextEdit(this);
    fComment->setObjectName("mmComment");
    fComment->setTabChangesFocus(true);
    fEnding = new QLineEdit(this);
    fEnding->setObjectName("edEnding");
    fDuration = new QLineEdit(this);
    fDuration->setObjectName("edDuration");
    fAttributes = new QTableWidget(0, 2, this);
    fAttributes->setObjectName("vleAttributes");
    fAttributes->setHorizontalHeaderLabels({Text(_("Name")), Text(_("Value"))});
    fAttributes->horizontalHeader()->setStretchLastSection(true);
    fAttributes->verticalHeader()->hide();
    fAttributes->setItemDelegate(new TAttributeValueDelegate(*this));
    auto* addAttribute = new QPushButton(Text(_("Add")), this);
    auto* deleteAttribute = new QPushButton(Text(_("Delete")), this);
    fUrlLabel = new QLabel(Text(_("URL:")), this);
    fUrl = new QLineEdit(this);
    fUrl->setObjectName("edURL");
    fUrlLabel->setBuddy(fUrl);
    fColorPanel = new QLabel(this);
    fColorPanel->setObjectName("pnlColor");
    fColorPanel->setFrameShape(QFrame::Box);
    fColorPanel->setAlignment(Qt::AlignCenter);
    fColorPanel->setMinimumHeight(24);
    auto* colorSelect = new QPushButton(Text(_("Select...")), this);
    fColorClear = new QPushButton(Text(_("Clear")), this);
    fIconPanel = new QLabel(this);
    fIconPanel->setObjectName("pnlIcon");
    fIconPanel->setFrameShape(QFrame::Box);
    fIconPanel->setAlignment(Qt::AlignCenter);
    fIconPanel->setFixedHeight(40);
    auto* iconSelect = new QPushButton(Text(_("Select...")), this);
    fIconClear = new QPushButton(Text(_("Clear")), this);
    fInternalID = new QLineEdit(this);
    fInternalID->setObjectName("edInternalID");
    fInternalID->setReadOnly(true);
    fExternalID = new QLineEdit(this);
    fExternalID->setObjectName("edExternalID");

    auto* grid = new QGridLayout(this);
    // The counter moves on with the last widget of each line. The fixed numbers in the
    // setRowStretch calls below depend on this order: 1 is the artists, 4 the comment and 5 the
    // attributes, so a line added at the top would shift all three.
    int row = 0;
    grid->addWidget(Caption(this, "Title:", fTitle), row, 0);
    grid->addWidget(fTitle, row++, 1, 1, 3);
    grid->addWidget(Caption(this, "Artists:", fArtists), row, 0, Qt::AlignTop);
    grid->addWidget(fArtists, row++, 1, 1, 3);
    grid->addWidget(Caption(this, "Type:", fType), row, 0);
    grid->addWidget(fType, row, 1);
    grid->addWidget(Caption(this, "Ending:", fEnding), row, 2);
    grid->addWidget(fEnding, row++, 3);
    grid->addWidget(Caption(this, "Duration:", fDuration), row, 0);
    grid->addWidget(fDuration, row, 1);
    grid->addWidget(Caption(this, "External ID:", fExternalID), row, 2);
    grid->addWidget(fExternalID, row++, 3);
    grid->addWidget(Caption(this, "Comment/Description:", fComment), row, 0, Qt::AlignTop);
    grid->addWidget(fComment, row++, 1, 1, 3);
    grid->addWidget(Caption(this, "Attributes:", fAttributes), row, 0, Qt::AlignTop);
    auto* attributeButtons = new QVBoxLayout;
    attributeButtons->addWidget(addAttribute);
    attributeButtons->addWidget(deleteAttribute);
    attributeButtons->addStretch(1);
    auto* attributes = new QHBoxLayout;
    attributes->addWidget(fAttributes, 1);
    attributes->addLayout(attributeButtons);
    grid->addLayout(attributes, row++, 1, 1, 3);
    grid->addWidget(fUrlLabel, row, 0);
    grid->addWidget(fUrl, row++, 1, 1, 3);
    auto* color = new QHBoxLayout;
    color->addWidget(fColorPanel, 1);
    color->addWidget(colorSelect);
    color->addWidget(fColorClear);
    grid->addWidget(Caption(this, "Color:", colorSelect), row, 0);
    grid->addLayout(color, row, 1);
    auto* icon = new QHBoxLayout;
    icon->addWidget(fIconPanel, 1);
    icon->addWidget(iconSelect);
    icon->addWidget(fIconClear);
    grid->addWidget(Caption(this, "Icon:", iconSelect), row, 2);
    grid->addLayout(icon, row++, 3);
    grid->addWidget(Caption(this, "Internal ID:", fInternalID), row, 0);
    grid->addWidget(fInternalID, row++, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(4, 1);
    grid->setRowStretch(5, 2);

    // Bound to editingFinished and not to each change, so that a half-typed time is not
    // reformatted under the cursor.
    connect(fDuration, &QLineEdit::editingFinished, this, GuardedSlot([this] { DurationLeft(); }));
    connect(addAttribute, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                // The new row has no cell items until something is entered, which is why
                // SaveToItem and AttributePickList test for null items.
                fAttributes->insertRow(fAttributes->rowCount());
                fAttributes->setCurrentCell(fAttributes->rowCount() - 1, 0);
            }));
    connect(deleteAttribute, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                if (fAttributes->currentRow() >= 0) fAttributes->removeRow(fAttributes->currentRow());
            }));
    connect(colorSelect, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                const QColor chosen = QColorDialog::getColor(ToQColor(fColor), this);
                if (chosen.isValid()) ChooseColor(FromQColor(chosen));
            }));
    connect(fColorClear, &QPushButton::clicked, this, GuardedSlot([this](bool) { ClearColor(); }));
    connect(iconSelect, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                TFileDialogRequest request;
                request.Title = _("Select Icon");
                request.Filter = _("Pictures") + std::string("|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico;*.svg");
                if (TRef<IConfiguration> config = Instance()->GetConfig())
                    request.InitialFolder = ReadDefaultDirectory(*config, ddSelectIcon, "");
                // fShiftAtLastKey is the state at the last key press the filter saw. If Shift was
                // down then, the picture is embedded in the item; otherwise only its path is
                // stored.
                if (const auto answer = RunFileDialog(request); answer && !answer->Files.empty())
                    ChooseIcon(answer->Files.front(), fShiftAtLastKey);
            }));
    connect(fIconClear, &QPushButton::clicked, this, GuardedSlot([this](bool) { ClearIcon(); }));
    // The page sees every key press first, for the Shift state of the icon choice.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    ClearColor();
}

bool TGeneralEditPlaylistItemPageForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // Each key press sets the flag anew, so a key without Shift clears it. The event then goes on
    // to the base class.
    if (iEvent->type() == QEvent::KeyPress)
        fShiftAtLastKey = static_cast<QKeyEvent*>(iEvent)->modifiers().testFlag(Qt::ShiftModifier);
    return TBaseEditPlaylistItemPageForm::eventFilter(iObject, iEvent);
}

void TGeneralEditPlaylistItemPageForm::LoadFromItem() {
    IPlaylistItem& item = *Item();
    fTitle->setText(Text(item.GetTitle()));
    fArtists->setPlainText(MemoText(item.GetArtists()->GetText()));
    fType->setCurrentIndex(item.GetItemType());
    fDuration->setText(Text(FormatTimeValue(kDurationPattern, false, item.GetDuration())));
    // SaveToItem makes the same test, so a duration that cannot be edited is neither open to input
    // here nor written back.
    fDuration->setEnabled(item.GetCapabilities().Contains(picEditDuration));
    fEnding->setText(Text(item.GetEndType()));
    fInternalID->setText(Text(item.GetDatabaseID()));
    fExternalID->setText(Text(item.GetExternalID()));
    fComment->setPlainText(Text(item.GetComment()));

    // Enabled first, since a previous item without an address may have left the field disabled.
    // One field serves three kinds of item. SaveToItem tests them in the same order, and the two
    // chains must agree, or the text could go to another property than it came from.
    fUrl->setEnabled(true);
    if (TRef<IFilePlaylistItem> file = item.AsFile()) {
        fUrlLabel->setText(Text(_("File Name/URL:")));
        fUrl->setText(Text(file->GetFilename()));
    } else if (TRef<IURLPlaylistItem> url = Supports<IURLPlaylistItem>(Item())) {
        fUrlLabel->setText(Text(_("URL:")));
        fUrl->setText(Text(url->GetURL()));
    } else if (TRef<ICommandPlaylistItem> command = Supports<ICommandPlaylistItem>(Item())) {
        fUrlLabel->setText(Text(_("Command:")));
        fUrl->setText(Text(command->GetCommand()));
    } else {
        fUrlLabel->setText(Text(_("URL:")));
        fUrl->clear();
        fUrl->setEnabled(false);
    }

    // The colour is kept in these fields until SaveToItem, unlike the icon, which ChooseIcon and
    // ClearIcon change on the item directly.
    fColored = item.GetColored();
    fColor = item.GetColor();
    ShowPanelColor(*fColorPanel, fColored, fColor);
    fColorClear->setEnabled(fColored);

    fAttributes->setRowCount(0);
    const auto addRow = [this](const std::string& iName, const std::string& iValue) {
        const int row = fAttributes->rowCount();
        fAttributes->insertRow(row);
        fAttributes->setItem(row, 0, new QTableWidgetItem(Text(iName)));
        fAttributes->setItem(row, 1, new QTableWidgetItem(Text(iValue)));
    };
    // Names already in the grid. The item's own attributes come first, with their values; a
    // configured name then adds an empty row only if it is not there yet. With "Mood=calm" on the
    // item and Mood and Genre configured, the rows are Mood with calm and Genre without a value.
    std::vector<std::string> shown;
    {
        const TRef<IStrings> attributes = item.GetAttributes();
        for (int i = 0; i < attributes->GetCount(); ++i) {
            shown.push_back(attributes->GetName(i));
            addRow(shown.back(), attributes->GetValueFromIndex(i));
        }
    }
    for (int i = 0; i < fConfiguredAttributes->GetCount(); ++i) {
        const std::string name = fConfiguredAttributes->GetName(i);
        if (name.empty() || std::find(shown.begin(), shown.end(), name) != shown.end()) continue;
        shown.push_back(name);
        addRow(name, "");
    }
    ShowIcon();
}

void TGeneralEditPlaylistItemPageForm::SaveToItem() {
    IPlaylistItem& item = *Item();
    TUpdateBracket bracket(item);
    item.SetTitle(fTitle->text().toStdString());
    item.GetArtists()->SetText(fArtists->toPlainText().toStdString());
    if (fType->currentIndex() >= 0) item.SetItemType(static_cast<TPlaylistItemType>(fType->currentIndex()));
    if (item.GetCapabilities().Contains(picEditDuration))
        item.SetDuration(StrToSeconds(fDuration->text().toStdString()));
    item.SetEndType(fEnding->text().toStdString());
    item.SetExternalID(fExternalID->text().toStdString());
    item.SetComment(fComment->toPlainText().toStdString());
    {
        const TRef<IStrings> attributes = item.GetAttributes();
        // The list is rebuilt from the grid, which is how deleted rows disappear from the item.
        // Rows without a value are left out, so the empty rows offered for configured names do not
        // turn into attributes, and emptying a value removes its attribute.
        attributes->Clear();
        for (int row = 0; row < fAttributes->rowCount(); ++row) {
            const QTableWidgetItem* name = fAttributes->item(row, 0);
            const QTableWidgetItem* value = fAttributes->item(row, 1);
            if (!name || !value || value->text().isEmpty()) continue;
            attributes->Add(name->text().toStdString() + "=" + value->text().toStdString());
        }
    }
    const std::string url = fUrl->text().toStdString();
    if (TRef<IFilePlaylistItem> file = item.AsFile())
        file->SetFilename(url);
    else if (TRef<IURLPlaylistItem> link = Supports<IURLPlaylistItem>(Item()))
        link->SetURL(url);
    else if (TRef<ICommandPlaylistItem> command = Supports<ICommandPlaylistItem>(Item()))
        command->SetCommand(url);
    item.SetColored(fColored);
    if (fColored) item.SetColor(fColor);
}

// The current value leads the list, even when empty, so that the drop-down can return to it.
// Configured values "calm; lively;" for the row's name add calm and lively: empty parts and
// surrounding blanks are dropped. A row without a name item gets the current value alone.
QStringList TGeneralEditPlaylistItemPageForm::AttributePickList(int iRow) const {
    QStringList values;
    const QTableWidgetItem* name = fAttributes->item(iRow, 0);
    const QTableWidgetItem* value = fAttributes->item(iRow, 1);
    values << (value ? value->text() : QString());
    if (!name) return values;
    const std::string configured = fConfiguredAttributes->GetValue(name->text().toStdString());
    for (const QString& part : Text(configured).split(';', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) values << part.trimmed();
    return values;
}

void TGeneralEditPlaylistItemPageForm::DurationLeft() {
    // Leaving the field parses the text and formats it again, so the user sees the time as
    // SaveToItem will read it. A disabled field is left alone.
    if (!fDuration->isEnabled()) return;
    fDuration->setText(
        Text(FormatTimeValue(kDurationPattern, false, StrToSeconds(fDuration->text().toStdString()))));
}

void TGeneralEditPlaylistItemPageForm::ChooseColor(TColor iColor) {
    fColored = true;
    fColor = iColor;
    ShowPanelColor(*fColorPanel, true, iColor);
    fColorClear->setEnabled(true);
}

// fColor stays as it was, so the colour dialog opens with the last colour again.
void TGeneralEditPlaylistItemPageForm::ClearColor() {
    fColored = false;
    ShowPanelColor(*fColorPanel, false, 0);
    fColorClear->setEnabled(false);
}

// Writes to the item at once. Embedding stores the picture's data and keeps the bare name; linking
// stores the path and clears the data, because ShowIcon prefers embedded data to the file.
void TGeneralEditPlaylistItemPageForm::ChooseIcon(const std::string& iFilename, bool iEmbed) {
    {
        TUpdateBracket bracket(*Item());
        if (iEmbed) {
            // Loaded before the name is set, so if the load throws, the old name stays.
            Item()->GetIconData()->LoadFromFile(iFilename);
            Item()->SetIconFilename(NameWithoutFolder(iFilename));
        } else {
            Item()->GetIconData()->Clear();
            Item()->SetIconFilename(iFilename);
        }
    }
    ShowIcon();
}

void TGeneralEditPlaylistItemPageForm::ClearIcon() {
    {
        TUpdateBracket bracket(*Item());
        Item()->GetIconData()->Clear();
        Item()->SetIconFilename("");
    }
    ShowIcon();
}

// Shows one of three things: without a name "(not set)", with a readable picture its thumbnail,
// and with a name whose picture gives no image the bare file name.
void TGeneralEditPlaylistItemPageForm::ShowIcon() {
    std::string name;
    QImage image;
    try {
        // Held while name and data are read, so that the two belong together. It ends before the
        // handler shows its message, as leaving the try block destroys it.
        TReadBracket read(*Item());
        name = Item()->GetIconFilename();
        if (!name.empty()) {
            const TRef<IInlineData> data = Item()->GetIconData();
            if (data->HasData())
                image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(data->GetBase64String())));
            else {
                std::string error;
                image = ReadPictureFile(name, error);
            }
        }
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    }
    fIconClear->setEnabled(!name.empty());
    if (name.empty()) {
        fIconPanel->setPixmap({});
        fIconPanel->setText(Text(_(kNotSet)));
    } else if (!image.isNull()) {
        // The picture is fitted into 32 by 32 with its proportions kept: one of 64 by 16 becomes
        // 32 by 8.
        fIconPanel->setPixmap(QPixmap::fromImage(image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        fIconPanel->setPixmap({});
        fIconPanel->setText(Text(NameWithoutFolder(name)));
    }
}

// ---- Playback --------------------------------------------------------------

const TPlaybackEditPlaylistItemPageForm::TClass TPlaybackEditPlaylistItemPageForm::Class;

std::string TPlaybackEditPlaylistItemPageForm::TClass::GetClassDescription() const {
    return _("Playback");
}

TBaseInstanceForm* TPlaybackEditPlaylistItemPageForm::TClass::Create(QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance) const {
    return new TPlaybackEditPlaylistItemPageForm(iOwner, iInstance);
}

TPlaybackEditPlaylistItemPageForm::TPlaybackEditPlaylistItemPageForm(QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance)
    : TBaseEditPlaylistItemPageForm(Class, iOwner, iInstance) {
    auto* timingGroup = new QGroupBox(Text(_("Settings")), this);
    fTiming = new QComboBox(timingGroup);
    fTiming->setObjectName("cbTiming");
    FillTimingComboBox(*fTiming);
    fFixedTime = new QTimeEdit(timingGroup);
    fFixedTime->setObjectName("dtpFixedTime");
    fFixedTime->setDisplayFormat("HH:mm:ss");
    fHourly = new QCheckBox(Text(_("hourly")), timingGroup);
    auto* timingLayout = new QGridLayout(timingGroup);
    timingLayout->addWidget(Caption(timingGroup, "Timing:", fTiming), 0, 0);
    timingLayout->addWidget(fTiming, 0, 1, 1, 2);
    timingLayout->addWidget(Caption(timingGroup, "Fixed time:", fFixedTime), 1, 0);
    timingLayout->addWidget(fFixedTime, 1, 1);
    timingLayout->addWidget(fHourly, 1, 2);

    auto* optionsGroup = new QGroupBox(Text(_("Options")), this);
    TPlaylistItemOptions mask = TPlaylistItemOptions::All();
    // The hourly option has its own check box beside the time, so it is kept out of the list.
    // LoadFromItem and SaveToItem build the same mask; with a different one the list's entries
    // would no longer match the options they stand for.
    mask.Exclude(pioHourlyFixTime);
    fOptions = NewOptionCheckList(optionsGroup, "clbOptions", TPlaylistItemOptions{}, mask);
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    optionsLayout->addWidget(fOptions);

    fSettingsGroup = new QGroupBox(Text(_("Settings")), this);
    fSettingsGroup->setObjectName("gbSettings");
    struct TSpec {
        const char* Caption;
        int Min, Max, Step;
    };
    // Pitch is in semitones, bounded as the audio layer takes it.
    const int maxPitch = static_cast<int>(kMaxPitchSemitones);
    // The entries must stand in the order of TSetting: the loop index picks the entry and is also
    // cast to the setting its box edits, so moving one here alone would put its caption and range
    // on another value.
    const TSpec specs[sCount] = {{"Fade duration (ms):", 0, kFadeMaxMs, 100},
                                 {"Amplification (dB):", -100, 100, 1},
                                 {"Tempo (%):", -99, 100, 1},
                                 {"Pitch (semitones):", -maxPitch, maxPitch, 1}};
    auto* settingsLayout = new QGridLayout(fSettingsGroup);
    for (int i = 0; i < sCount; ++i) {
        auto* box = new QSpinBox(fSettingsGroup);
        box->setRange(specs[i].Min, specs[i].Max);
        box->setSingleStep(specs[i].Step);
        // A value counts when the edit is left or the arrows are used, not per keystroke.
        box->setKeyboardTracking(false);
        fSettings[i] = box;
        // Two pairs of caption and box share a row: i = 3 gives row 1, with the caption in column
        // 2 and the box in column 3.
        settingsLayout->addWidget(Caption(fSettingsGroup, specs[i].Caption, box), i / 2, (i % 2) * 2);
        settingsLayout->addWidget(box, i / 2, (i % 2) * 2 + 1);
        const auto setting = static_cast<TSetting>(i);
        connect(box, &QSpinBox::valueChanged, this, GuardedSlot([this, setting](int) { SettingEdited(setting); }));
    }

    fStartGroup = new QGroupBox(Text(_("Actions on Start")), this);
    fStartActions = new TEditActionListForm(fStartGroup, iInstance);
    fStopGroup = new QGroupBox(Text(_("Actions on Stop")), this);
    fStopActions = new TEditActionListForm(fStopGroup, iInstance);
    for (auto [group, editor] : {std::pair{fStartGroup, fStartActions}, std::pair{fStopGroup, fStopActions}}) {
        editor->ToolBar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(editor);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(timingGroup, 0, 0);
    grid->addWidget(optionsGroup, 0, 1, 2, 1);
    grid->addWidget(fSettingsGroup, 1, 0);
    grid->addWidget(fStartGroup, 2, 0);
    grid->addWidget(fStopGroup, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    connect(fTiming, &QComboBox::currentIndexChanged, this, GuardedSlot([this](int) { TimingChanged(); }));
}

TPlaybackEditPlaylistItemPageForm::~TPlaybackEditPlaylistItemPageForm() {
    // Detaches the editors from the item's lists while the editors still exist; as child widgets
    // they are destroyed only after this body has run.
    fStartActions->SetActionList(nullptr);
    fStopActions->SetActionList(nullptr);
}

void TPlaybackEditPlaylistItemPageForm::LoadFromItem() {
    IPlaylistItem& item = *Item();
    // Lasts to the end of the method, so the new index does not trigger TimingChanged. The call at
    // the end does that once, even when the index stayed the same.
    const QSignalBlocker timingBlock(fTiming);
    fTiming->setCurrentIndex(item.GetTiming());
    // Only the fraction of the day is used: 2.75 leaves 0.75, which is 64800000 ms or 18:00:00. A
    // fraction that rounds up to a full 86400000 ms wraps to midnight through the remainder.
    const double dayPart = item.GetFixTime() - std::floor(item.GetFixTime());
    fFixedTime->setTime(QTime(0, 0).addMSecs(static_cast<int>(std::llround(dayPart * 86400000.0)) % 86400000));
    const TPlaylistItemOptions options = item.GetOptions();
    fHourly->setChecked(options.Contains(pioHourlyFixTime));
    TPlaylistItemOptions mask = TPlaylistItemOptions::All();
    mask.Exclude(pioHourlyFixTime);
    OptionsToCheckList(options, mask, *fOptions);

    // Cleared for each item; otherwise a box used for the last one would write its rounded value
    // into this one.
    fTouched.reset();
    const bool playable = item.IsPlayable();
    const bool cueable = item.IsCueable();
    fSettingsGroup->setEnabled(playable);
    fStartGroup->setEnabled(playable);
    fStopGroup->setEnabled(playable);
    {
        // Blocks all the boxes while their values are set. A change signal would reach
        // SettingEdited, which marks the box as touched and can write the rounded value back to
        // the item.
        std::array<std::unique_ptr<QSignalBlocker>, sCount> blocks;
        for (int i = 0; i < sCount; ++i)
            blocks[i] = std::make_unique<QSignalBlocker>(fSettings[i]);
        // The item holds seconds, the box milliseconds: 2.5 shows as 2500, while 45 is held at the
        // limit of 30000.
        fSettings[sFade]->setValue(playable ? SpinValue(item.GetFadeDuration() * 1000, *fSettings[sFade]) : 0);
        fSettings[sAmplification]->setValue(
            playable ? SpinValue(item.GetAmplification(), *fSettings[sAmplification]) : 0);
        fSettings[sTempo]->setValue(cueable ? SpinValue(item.GetTempo(), *fSettings[sTempo]) : 0);
        fSettings[sPitch]->setValue(cueable ? SpinValue(item.GetPitch(), *fSettings[sPitch]) : 0);
    }
    fSettings[sTempo]->setEnabled(cueable);
    fSettings[sPitch]->setEnabled(cueable);
    // For an item that cannot be played the editors are detached, so that they do not go on
    // showing the lists of the item before.
    fStartActions->SetActionList(playable ? item.GetStartActions() : nullptr);
    fStopActions->SetActionList(playable ? item.GetStopActions() : nullptr);
    TimingChanged();
}

void TPlaybackEditPlaylistItemPageForm::TimingChanged() {
    const int timing = fTiming->currentIndex();
    // Only these two timings use a fixed time, so the fields are locked for the others. What they
    // hold is still saved.
    const bool fixed = timing == timHard || timing == timSoft;
    fFixedTime->setEnabled(fixed);
    fHourly->setEnabled(fixed);
}

// Marks the box for SaveToItem and, except for the fade, passes the value straight to the item.
void TPlaybackEditPlaylistItemPageForm::SettingEdited(TSetting iSetting) {
    fTouched.set(iSetting);
    if (!Item()) return;
    const int value = fSettings[iSetting]->value();
    // Heard at once: the dialog's preview plays the working item.
    if (iSetting == sAmplification && Item()->IsPlayable()) Item()->SetAmplification(static_cast<float>(value));
    if (iSetting == sTempo && Item()->IsCueable()) Item()->SetTempo(static_cast<float>(value));
    if (iSetting == sPitch && Item()->IsCueable()) Item()->SetPitch(static_cast<float>(value));
}

void TPlaybackEditPlaylistItemPageForm::SaveToItem() {
    IPlaylistItem& item = *Item();
    TUpdateBracket bracket(item);
    if (fTiming->currentIndex() >= 0) item.SetTiming(static_cast<TTiming>(fTiming->currentIndex()));
    // The inverse of the step in LoadFromItem: 18:00:00 is 64800000 / 86400000 = 0.75. The result
    // is at least 0 and below 1.
    item.SetFixTime(fFixedTime->time().msecsSinceStartOfDay() / 86400000.0);
    TPlaylistItemOptions mask = TPlaylistItemOptions::All();
    mask.Exclude(pioHourlyFixTime);
    // The mask keeps the hourly flag out of the list, so it is added from its own check box;
    // without that step, the set handed to the item would lack it.
    TPlaylistItemOptions options = CheckListToOptions(*fOptions, mask);
    if (fHourly->isChecked()) options.Include(pioHourlyFixTime);
    item.SetOptions(options);
    // A value whose control was not used stays as stored: the controls hold
    // whole numbers within their ranges, the items need not.
    if (item.IsPlayable()) {
        if (fTouched[sFade]) item.SetFadeDuration(fSettings[sFade]->value() / 1000.0);
        if (fTouched[sAmplification]) item.SetAmplification(static_cast<float>(fSettings[sAmplification]->value()));
    }
    // These are the conditions LoadFromItem uses as well. For an item that is not cueable the
    // tempo and pitch boxes show a 0 that means nothing and must not be stored.
    if (item.IsCueable()) {
        if (fTouched[sTempo]) item.SetTempo(static_cast<float>(fSettings[sTempo]->value()));
        if (fTouched[sPitch]) item.SetPitch(static_cast<float>(fSettings[sPitch]->value()));
    }
}

void TPlaybackEditPlaylistItemPageForm::ReleaseItem() {
    fStartActions->SetActionList(nullptr);
    fStopActions->SetActionList(nullptr);
}

// Refreshes the three values that SettingEdited sends to the item at once. The fade is left out: a
// number entered there reaches the item only on saving and must not be overwritten before.
void TPlaybackEditPlaylistItemPageForm::ShowLiveSettings() {
    IPlaylistItem& item = *Item();
    const auto show = [&](TSetting iSetting, double iValue) {
        // Without the blocker, showing a value could count as an edit: the box would be marked as
        // touched and the rounded value written to the item, 3.4 becoming 3.
        const QSignalBlocker block(fSettings[iSetting]);
        fSettings[iSetting]->setValue(SpinValue(iValue, *fSettings[iSetting]));
    };
    if (item.IsPlayable()) show(sAmplification, item.GetAmplification());
    if (item.IsCueable()) {
        show(sTempo, item.GetTempo());
        show(sPitch, item.GetPitch());
    }
}

void TPlaybackEditPlaylistItemPageForm::ItemChanged(uint64_t) {
    // A change that SettingEdited made itself may come back this way; the blocked signals in
    // ShowLiveSettings keep it from starting another edit.
    if (Item()) ShowLiveSettings();
}

// ---- Container Content --------------------------------------------------------

const TContainerEditPlaylistItemPageForm::TClass TContainerEditPlaylistItemPageForm::Class;

std::string TContainerEditPlaylistItemPageForm::TClass::GetClassDescription() const {
    return _("Container Content");
}

TBaseInstanceForm* TContainerEditPlaylistItemPageForm::TClass::Create(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance) const {
    return new TContainerEditPlaylistItemPageForm(iOwner, iInstance);
}

TContainerEditPlaylistItemPageForm::TContainerEditPlaylistItemPageForm(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance)
    : TBaseEditPlaylistItemPageForm(Class, iOwner, iInstance) {
    fView = new TTextPlaylistTreeView(this, iInstance);
    fView->setObjectName("tvContent");
    fView->setColumnHidden(tpcTime, true);
    fView->header()->resizeSection(tpcNumber, 30);
    fView->header()->setSectionResizeMode(tpcTitle, QHeaderView::Stretch);
    // Items inside the container get a properties dialog of their own, opened over the window this
    // page is in and with the read-only state the view passes along.
    fView->SetShowPropertiesHook([this](const TRef<IPlaylistItem>& iItem,
                                        const TRef<IPlaylistItemMetadata>& iMetadata, bool iReadOnly) {
        ShowItemProperties(window(), Instance(), iItem, iMetadata, iReadOnly);
    });
    fView->SetOptions({tpvoDragSource, tpvoAcceptDrop, tpvoSortGlyphs, tpvoProperties});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fView);
}

bool TContainerEditPlaylistItemPageForm::SupportsItem(const TRef<IPlaylistItem>& iItem,
                                                      const TRef<IPlaylistItemMetadata>&) {
    // An item may offer both interfaces, so the second test is needed to keep region containers
    // off this page.
    return Supports<IContainerPlaylistItem>(iItem) && !Supports<IRegionContainerPlaylistItem>(iItem);
}

void TContainerEditPlaylistItemPageForm::LoadFromItem() {
    const TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(Item());
    fView->SetList(container ? container->GetPlaylist() : nullptr);
}

void TContainerEditPlaylistItemPageForm::ReleaseItem() {
    fView->SetList(nullptr);
}

// ---- Cue Editor --------------------------------------------------------------

const TCueEditorEditPlaylistItemPageForm::TClass TCueEditorEditPlaylistItemPageForm::Class;

std::string TCueEditorEditPlaylistItemPageForm::TClass::GetClassDescription() const {
    return _("Cue Editor");
}

TBaseInstanceForm* TCueEditorEditPlaylistItemPageForm::TClass::Create(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance) const {
    return new TCueEditorEditPlaylistItemPageForm(iOwner, iInstance);
}

TCueEditorEditPlaylistItemPageForm::TCueEditorEditPlaylistItemPageForm(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance)
    : TBaseEditPlaylistItemPageForm(Class, iOwner, iInstance) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    IFactory* factory = iInstance->GetFactory();
    // Each early return leaves the page empty and fBinding unset. SupportsItem then refuses all
    // items, and the other methods test fBinding before they use it.
    if (!factory) return;
    // The cue editor of highest class priority.
    const TRef<IInstanceFormClass> formClass = PreferredFormClass(*factory, kCueEditorCategory);
    if (!formClass) return;
    TBaseInstanceForm* editor = formClass->CreateForm(this, iInstance);
    // CreateForm returns a general form, while the page needs the cue editor's own methods. A form
    // of another kind is therefore deleted instead of being embedded.
    auto* binding = qobject_cast<TBaseCueEditorForm*>(editor);
    if (!binding) {
        delete editor;
        return;
    }
    fEditor = editor;
    fBinding = binding;
    // Makes the form a child widget instead of a window of its own. Its width limits are lifted so
    // that the layout decides the size.
    fEditor->setWindowFlags(Qt::Widget);
    fEditor->setMinimumWidth(0);
    fEditor->setMaximumWidth(QWIDGETSIZE_MAX);
    layout->addWidget(fEditor);
    // An editor that needs a source control asks through this callback, and the page answers with
    // what WantSourceControl returns.
    fBinding->OnWantSourceControl = [this](TBaseCueEditorForm&, TRef<ISourceControl>& oControl) {
        oControl = WantSourceControl();
    };
}

bool TCueEditorEditPlaylistItemPageForm::SupportsItem(const TRef<IPlaylistItem>& iItem,
                                                      const TRef<IPlaylistItemMetadata>&) {
    return fBinding && iItem && iItem->IsCueable();
}

void TCueEditorEditPlaylistItemPageForm::LoadFromItem() {
    if (!fBinding) return;
    // The item goes in before the source control. SetSourceControl keeps to the same order by
    // passing a control on only when there is an item.
    fBinding->SetItem(Item());
    fBinding->SetSourceControl(SourceControl());
}

void TCueEditorEditPlaylistItemPageForm::ReleaseItem() {
    if (fBinding) fBinding->SetItem(nullptr);
}

void TCueEditorEditPlaylistItemPageForm::SetSourceControl(const TRef<ISourceControl>& iSourceControl) {
    TBaseEditPlaylistItemPageForm::SetSourceControl(iSourceControl);
    if (fBinding && Item()) fBinding->SetSourceControl(iSourceControl);
}

void TCueEditorEditPlaylistItemPageForm::SourceControlReleased() {
    if (!fBinding) return;
    // The control is taken away first, so the position is reset on an editor that no longer has
    // one.
    fBinding->SetSourceControl(nullptr);
    fBinding->ResetPosition();
}

// ---- Registration --------------------------------------------------------------

void RegisterItemPropertyPages(IFactory& iFactory) {
    // All four go into one category with priority 0, so the priority sets no order among them; for
    // which items a page is fit is answered by SupportsItem.
    iFactory.RegisterClass(kItemPageCategory, TGeneralEditPlaylistItemPageForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kItemPageCategory, TPlaybackEditPlaylistItemPageForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kItemPageCategory, TCueEditorEditPlaylistItemPageForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kItemPageCategory, TContainerEditPlaylistItemPageForm::Class.GetFactoryClass(), 0);
}

} // namespace korvandi
