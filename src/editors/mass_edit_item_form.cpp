/*
 * Lets the user change fields of several playlist items at once, working on a copy of the
 * selection until OK. The constructor copies the selection, builds the view and one row per field,
 * then preloads the controls from the copy. Pressing a row's Apply button writes that one
 * control's value to the items through ApplyToAll, so the view can show the result before anything
 * is committed. OK assigns the copied items back to the selection by index, while Cancel leaves
 * the selection untouched. That pairing holds only as long as both lists keep the same order.
 */
#include "editors/mass_edit_item_form.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <set>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

namespace {

// The view shows the title and artist columns.
inline constexpr uint32_t kMassEditColumns = 12;

// A frame that reports clicks (the colour shape).
class TClickFrame final : public QFrame {
public:
    // The callback is owned by the frame and runs on left button presses only; other buttons do
    // nothing.
    TClickFrame(QWidget* iParent, std::function<void()> iOnClick)
        : QFrame(iParent), fOnClick(std::move(iOnClick)) {}

protected:
    void mousePressEvent(QMouseEvent* iEvent) override {
        if (iEvent->button() == Qt::LeftButton) GuardGuiCall([this] { fOnClick(); });
    }

private:
    std::function<void()> fOnClick;
};

// A widget's palette is read-only in place, so a copy is changed and set back. The colour shows
// only on a widget that fills its own background, because the Window role is what that fill uses.
void ShowShapeColor(QFrame& iShape, const QColor& iColor) {
    QPalette palette = iShape.palette();
    palette.setColor(QPalette::Window, iColor);
    iShape.setPalette(palette);
}

} // namespace

// Brings a list's text into the form a memo hands back, so that the two can be compared. Line
// breaks become "\n" and outer white space goes: "A\r\nB\r\n" becomes "A\nB".
QString MemoText(const std::string& iListText) {
    return Text(iListText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

TMassEditItemForm::TMassEditItemForm(QWidget* iOwner, const TRef<IPlaylist>& iSelection,
                                     const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner), fInstance(iInstance), fSelection(iSelection) {
    fWorkingCopy = fInstance->GetFactory()->CreatePlaylist();
    fWorkingCopy->Copy(fSelection, true);

    setObjectName("MassEditItemForm");
    setWindowTitle(Text(_("Mass Edit")));
    resize(900, 560);

    fView = new TTextPlaylistTreeView(this, fWorkingCopy, fInstance);
    fView->setObjectName("tvItems");
    fView->SetVisibleColumns(kMassEditColumns);
    // Nothing moves in or out of the copy: item i stays item i until OK.
    fView->SetOptions({});
    fView->SetReadOnly(true);
    fView->DeleteAction()->setVisible(false);

    auto* panel = new QWidget(this);
    panel->setObjectName("pnlRight");
    auto* grid = new QGridLayout(panel);
    int row = 0;
    // Adds caption, control and Apply button as one grid row and returns the button for callers
    // that need to enable or disable it. The slot captures the member pointer by value because it
    // outlives this call; row is shared by reference and moves on with each call.
    const auto addRow = [&](const char* iCaption, QWidget* iControl, auto iApply) {
        auto* label = new QLabel(Text(_(iCaption)), panel);
        label->setBuddy(iControl);
        auto* apply = new QPushButton(Text(_("Apply")), panel);
        connect(apply, &QPushButton::clicked, this, GuardedSlot([this, iApply](bool) { (this->*iApply)(); }));
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(iControl, row, 1);
        grid->addWidget(apply, row, 2, Qt::AlignTop);
        ++row;
        return apply;
    };
    fTitle = new QLineEdit(panel);
    addRow("Title:", fTitle, &TMassEditItemForm::ApplyTitle);
    fArtists = new QPlainTextEdit(panel);
    fArtists->setFixedHeight(60);
    addRow("Artists:", fArtists, &TMassEditItemForm::ApplyArtists);
    fEnding = new QLineEdit(panel);
    addRow("Ending:", fEnding, &TMassEditItemForm::ApplyEnding);
    fType = new QComboBox(panel);
    // Entries are added in enum order, so an entry's index equals its TPlaylistItemType value.
    // LoadControls and ApplyType convert between the two without a lookup.
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i)
        fType->addItem(Text(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i))));
    addRow("Type:", fType, &TMassEditItemForm::ApplyType);
    fComment = new QPlainTextEdit(panel);
    fComment->setFixedHeight(60);
    addRow("Comment:", fComment, &TMassEditItemForm::ApplyComment);

    auto* attribute = new QWidget(panel);
    auto* attributeLayout = new QHBoxLayout(attribute);
    attributeLayout->setContentsMargins(0, 0, 0, 0);
    fAttributeName = new QComboBox(attribute);
    fAttributeName->setEditable(true);
    fAttributeValue = new QComboBox(attribute);
    fAttributeValue->setEditable(true);
    attributeLayout->addWidget(fAttributeName, 1);
    attributeLayout->addWidget(new QLabel("=", attribute));
    attributeLayout->addWidget(fAttributeValue, 1);
    fAttributeApply = addRow("Set Attribute:", attribute, &TMassEditItemForm::ApplyAttribute);
    // Connected only after fAttributeApply has been assigned, since the handler enables or
    // disables that button.
    connect(fAttributeName, &QComboBox::currentTextChanged, this,
            GuardedSlot([this](const QString&) { AttributeNameChanged(); }));

    auto* color = new QWidget(panel);
    auto* colorLayout = new QHBoxLayout(color);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    fColorShape = new TClickFrame(color, [this] {
        // The dialog returns an invalid colour when cancelled, which leaves the current choice as
        // it was.
        const QColor chosen = QColorDialog::getColor(ToQColor(fColor), this);
        if (chosen.isValid()) PickColor(FromQColor(chosen));
    });
    fColorShape->setFrameShape(QFrame::Box);
    // Without this the palette colour set by ShowShapeColor would not be painted.
    fColorShape->setAutoFillBackground(true);
    fColorShape->setMinimumSize(60, 22);
    fColorReset = new QPushButton(Text(_("Reset")), color);
    connect(fColorReset, &QPushButton::clicked, this, GuardedSlot([this](bool) { ResetColor(); }));
    colorLayout->addWidget(fColorShape, 1);
    colorLayout->addWidget(fColorReset);
    addRow("Color:", color, &TMassEditItemForm::ApplyColor);
    ResetColor();

    fAmplification = new QSpinBox(panel);
    fAmplification->setRange(-100, 100);
    addRow("Amplification (dB):", fAmplification, &TMassEditItemForm::ApplyAmplification);
    // After eight rows, 0 to 7, row is 8: an empty row that takes the spare height and keeps the
    // controls at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    fOkButton = new QPushButton(Text(_("OK")), this);
    fOkButton->setObjectName("btnOK");
    fOkButton->setDefault(true);
    // Stays disabled until ApplyToAll has run once; typing into a control alone changes nothing to
    // commit.
    fOkButton->setEnabled(false);
    auto* cancel = new QPushButton(Text(_("Cancel")), this);
    cancel->setObjectName("btnCancel");
    connect(fOkButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { OkClick(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(fView, 1);
    top->addWidget(panel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fOkButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // Comes last because it fills controls created above and, through AttributeNameChanged, uses
    // fAttributeApply.
    LoadControls();
}

TMassEditItemForm::~TMassEditItemForm() = default;

// The first item fills the controls and each later one clears those that differ. A cleared field
// is not refilled: titles "A", "B", "A" end up empty, as the third is compared with the empty
// text. The attribute names of all items are merged into a sorted set without duplicates.
void TMassEditItemForm::LoadControls() {
    std::set<std::string> names;
    {
        TReadBracket read(*fWorkingCopy);
        const int count = fWorkingCopy->GetCount();
        for (int i = 0; i < count; ++i) {
            const TRef<IPlaylistItem> item = fWorkingCopy->GetItem(i);
            const std::string artists = item->GetArtists()->GetText();
            if (i == 0) {
                fTitle->setText(Text(item->GetTitle()));
                fArtists->setPlainText(MemoText(artists));
                fEnding->setText(Text(item->GetEndType()));
                fType->setCurrentIndex(item->GetItemType());
            } else {
                // A field the items do not share starts empty.
                if (fTitle->text() != Text(item->GetTitle())) fTitle->clear();
                // Both sides have passed through MemoText, so differing line break styles or a
                // trailing break do not count as a difference.
                if (fArtists->toPlainText() != MemoText(artists))
                    fArtists->clear();
                if (fEnding->text() != Text(item->GetEndType())) fEnding->clear();
                if (fType->currentIndex() != item->GetItemType()) fType->setCurrentIndex(pitUnknown);
            }
            const TRef<IStrings> attributes = item->GetAttributes();
            for (int a = 0; a < attributes->GetCount(); ++a)
                names.insert(attributes->GetName(a));
        }
    }
    // Clearing and filling the box would otherwise run AttributeNameChanged for passing states, as
    // the first entry added becomes current. It is called once below instead.
    fAttributeName->blockSignals(true);
    fAttributeName->clear();
    for (const std::string& name : names)
        if (!name.empty()) fAttributeName->addItem(Text(name));
    fAttributeName->setCurrentIndex(-1);
    fAttributeName->setEditText({});
    fAttributeName->blockSignals(false);
    AttributeNameChanged();
}

// Offers the distinct values that the working items hold for the typed name. Items without the
// attribute are left out, so with "x", "x" and one item lacking it, "x" is preselected. With "x"
// and "y", or with a new name, the edit starts empty.
void TMassEditItemForm::AttributeNameChanged() {
    const std::string name = fAttributeName->currentText().toStdString();
    fAttributeValue->clear();
    fAttributeApply->setEnabled(!name.empty());
    if (name.empty()) return;
    std::set<std::string> values;
    {
        TReadBracket read(*fWorkingCopy);
        for (int i = 0; i < fWorkingCopy->GetCount(); ++i) {
            const TRef<IStrings> attributes = fWorkingCopy->GetItem(i)->GetAttributes();
            if (attributes->IndexOfName(name) >= 0) values.insert(attributes->GetValue(name));
        }
    }
    for (const std::string& value : values)
        fAttributeValue->addItem(Text(value));
    fAttributeValue->setCurrentIndex(values.size() == 1 ? 0 : -1);
    if (values.size() != 1) fAttributeValue->setEditText({});
}

// Runs the change on each working item inside one update bracket, which closes before OK is
// enabled. The callback runs before this returns, so callers may capture locals by reference.
void TMassEditItemForm::ApplyToAll(const std::function<void(IPlaylistItem&)>& iChange) {
    {
        TUpdateBracket bracket(*fWorkingCopy);
        for (int i = 0; i < fWorkingCopy->GetCount(); ++i)
            iChange(*fWorkingCopy->GetItem(i));
    }
    fOkButton->setEnabled(true);
}

// An empty edit is applied too, so pressing Apply on a field left blank for differing titles
// blanks them all.
void TMassEditItemForm::ApplyTitle() {
    const std::string title = fTitle->text().toStdString();
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.SetTitle(title); });
}

void TMassEditItemForm::ApplyArtists() {
    const std::string artists = fArtists->toPlainText().toStdString();
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.GetArtists()->SetText(artists); });
}

void TMassEditItemForm::ApplyEnding() {
    const std::string ending = fEnding->text().toStdString();
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.SetEndType(ending); });
}

void TMassEditItemForm::ApplyType() {
    const int index = fType->currentIndex();
    // A combo box without a current entry reports -1, which must not be cast to an item type.
    if (index < 0) return;
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.SetItemType(static_cast<TPlaylistItemType>(index)); });
}

void TMassEditItemForm::ApplyComment() {
    const std::string comment = fComment->toPlainText().toStdString();
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.SetComment(comment); });
}

void TMassEditItemForm::ApplyAttribute() {
    const std::string name = fAttributeName->currentText().toStdString();
    if (name.empty()) return;
    const std::string value = fAttributeValue->currentText().toStdString();
    ApplyToAll([&](IPlaylistItem& iItem) { iItem.GetAttributes()->SetValue(name, value); });
}

void TMassEditItemForm::PickColor(TColor iColor) {
    fColor = iColor;
    fColorPicked = true;
    ShowShapeColor(*fColorShape, ToQColor(iColor));
    fColorReset->setEnabled(true);
}

// Keeps fColor, so the colour dialog opens again on the last pick. Applying in this state removes
// the items' colouring.
void TMassEditItemForm::ResetColor() {
    fColorPicked = false;
    fColorReset->setEnabled(false);
    ShowShapeColor(*fColorShape, palette().color(QPalette::Button));
}

void TMassEditItemForm::ApplyColor() {
    ApplyToAll([&](IPlaylistItem& iItem) {
        // The flag is written in both cases, but the colour value only after a pick.
        iItem.SetColored(fColorPicked);
        if (fColorPicked) iItem.SetColor(fColor);
    });
}

void TMassEditItemForm::ApplyAmplification() {
    const float value = static_cast<float>(fAmplification->value());
    ApplyToAll([&](IPlaylistItem& iItem) {
        // Items that are not playable keep what they have, even though the others in the selection
        // change.
        if (iItem.IsPlayable()) iItem.SetAmplification(value);
    });
}

// Pairs items by index and stops at the shorter list, so neither is read past its end. The bracket
// closes before accept() ends the dialog.
void TMassEditItemForm::OkClick() {
    {
        TUpdateBracket bracket(*fSelection);
        const int count = std::min(fSelection->GetCount(), fWorkingCopy->GetCount());
        for (int i = 0; i < count; ++i)
            fSelection->GetItem(i)->Assign(fWorkingCopy->GetItem(i));
    }
    accept();
}

} // namespace korvandi
