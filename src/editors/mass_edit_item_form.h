#pragma once

// The mass edit dialog ("Mass Edit"): sets one property at a time on many
// items. It works on a copy of the selected items; each "Apply" writes one
// field into every item of the copy, and OK assigns copied item i to
// selected item i. The view of the copy is read-only (no cut, paste, drop,
// move or delete), so the copy keeps the selection's order to the end.

#include <QDialog>

#include <functional>

#include "core/contracts/playlist_contracts.h"
#include "core/object/instance_data.h"

class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace korvandi {

class TTextPlaylistTreeView;

// A string list's text (lines ended by CR LF) as a memo shows it: one line
// per entry, without the last line end.
QString MemoText(const std::string& iListText);

class TMassEditItemForm : public QDialog {
    Q_OBJECT
public:
    // iSelection holds the caller's items themselves.
    TMassEditItemForm(QWidget* iOwner, const TRef<IPlaylist>& iSelection, const TRef<IInstanceData>& iInstance);
    ~TMassEditItemForm() override;

    TTextPlaylistTreeView* View() const { return fView; }
    QLineEdit* TitleEdit() const { return fTitle; }
    QPlainTextEdit* ArtistsMemo() const { return fArtists; }
    QComboBox* TypeList() const { return fType; }
    QComboBox* AttributeNameBox() const { return fAttributeName; }
    QComboBox* AttributeValueBox() const { return fAttributeValue; }
    QPushButton* AttributeApplyButton() const { return fAttributeApply; }
    QSpinBox* AmplificationEdit() const { return fAmplification; }
    QPushButton* OkButton() const { return fOkButton; }

    void ApplyTitle();
    void ApplyArtists();
    void ApplyEnding();
    void ApplyType();
    void ApplyComment();
    void ApplyAttribute();
    void ApplyColor();
    void ApplyAmplification();
    // The colour the "Color" Apply sets, as if picked in the colour dialog.
    void PickColor(TColor iColor);
    void ResetColor();
    // Assigns every copied item to its selected item and ends with OK.
    void OkClick();

private:
    void LoadControls();
    void AttributeNameChanged();
    // Runs iChange on every item of the copy inside its update bracket, then enables OK.
    void ApplyToAll(const std::function<void(IPlaylistItem&)>& iChange);

    TRef<IInstanceData> fInstance;
    TRef<IPlaylist> fSelection;
    TRef<IPlaylist> fWorkingCopy;
    TTextPlaylistTreeView* fView;
    QLineEdit* fTitle;
    QPlainTextEdit* fArtists;
    QLineEdit* fEnding;
    QComboBox* fType;
    QPlainTextEdit* fComment;
    QComboBox* fAttributeName;
    QComboBox* fAttributeValue;
    QPushButton* fAttributeApply;
    QFrame* fColorShape;
    QPushButton* fColorReset;
    TColor fColor = 0;
    bool fColorPicked = false;
    QSpinBox* fAmplification;
    QPushButton* fOkButton;
};

} // namespace korvandi
