#pragma once

// The pages of the item properties dialog that the editing windows register
// under kItemPageCategory: General, Playback, Container Content and Cue
// Editor. Each edits the dialog's working item.

#include <array>
#include <bitset>

#include "core/base/strings_adapter.h"
#include "editors/edit_playlist_item_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace korvandi {

class TEditActionListForm;
class TTextPlaylistTreeView;
class TBaseCueEditorForm;

// ---- General ---------------------------------------------------------------

class TGeneralEditPlaylistItemPageForm final : public TBaseEditPlaylistItemPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseEditPlaylistItemPageForm::TClass {
        TClass() : TBaseEditPlaylistItemPageForm::TClass("TGeneralEditPlaylistItemPageForm") {}
        std::string GetClassDescription() const override;
        int GetPageOrder() const override { return 0; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TGeneralEditPlaylistItemPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    void LoadFromItem() override;
    void SaveToItem() override;
    bool SupportsItem(const TRef<IPlaylistItem>&, const TRef<IPlaylistItemMetadata>&) override { return true; }

    QLineEdit* TitleEdit() const { return fTitle; }
    QPlainTextEdit* ArtistsMemo() const { return fArtists; }
    QComboBox* TypeBox() const { return fType; }
    QLineEdit* DurationEdit() const { return fDuration; }
    QLabel* UrlLabel() const { return fUrlLabel; }
    QTableWidget* AttributeGrid() const { return fAttributes; }
    // The proposed values of an attribute: the row's value, then the configured ones.
    QStringList AttributePickList(int iRow) const;
    // As the colour dialog's OK and the Clear button do.
    void ChooseColor(TColor iColor);
    void ClearColor();
    // As the picture dialog's OK (iEmbed: Shift was held) and the Clear button do.
    void ChooseIcon(const std::string& iFilename, bool iEmbed);
    void ClearIcon();
    // Reformats the duration edit as "hh:nn:ss" (leaving the edit).
    void DurationLeft();

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    void ShowIcon();

    TRef<IStrings> fConfiguredAttributes;
    bool fShiftAtLastKey = false;
    bool fColored = false;
    TColor fColor = 0;
    QLineEdit* fTitle;
    QPlainTextEdit* fArtists;
    QComboBox* fType;
    QPlainTextEdit* fComment;
    QLineEdit* fEnding;
    QLineEdit* fDuration;
    QTableWidget* fAttributes;
    QLabel* fUrlLabel;
    QLineEdit* fUrl;
    QLabel* fColorPanel;
    QPushButton* fColorClear;
    QLabel* fIconPanel;
    QPushButton* fIconClear;
    QLineEdit* fInternalID;
    QLineEdit* fExternalID;
};

// ---- Playback --------------------------------------------------------------

class TPlaybackEditPlaylistItemPageForm final : public TBaseEditPlaylistItemPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseEditPlaylistItemPageForm::TClass {
        TClass() : TBaseEditPlaylistItemPageForm::TClass("TPlaybackEditPlaylistItemPageForm") {}
        std::string GetClassDescription() const override;
        int GetPageOrder() const override { return 1; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // The settings whose stored value is written back only once its control was used.
    enum TSetting { sFade, sAmplification, sTempo, sPitch, sCount };

    TPlaybackEditPlaylistItemPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TPlaybackEditPlaylistItemPageForm() override;

    void LoadFromItem() override;
    void SaveToItem() override;
    void ReleaseItem() override;
    bool SupportsItem(const TRef<IPlaylistItem>&, const TRef<IPlaylistItemMetadata>&) override { return true; }
    void ItemChanged(uint64_t iFlags) override;

    QListWidget* OptionList() const { return fOptions; }
    QSpinBox* SettingEdit(TSetting iSetting) const { return fSettings[iSetting]; }
    QGroupBox* SettingsGroup() const { return fSettingsGroup; }

private:
    void TimingChanged();
    // The user set a value: live on the working item (fade apart) and kept for OK.
    void SettingEdited(TSetting iSetting);
    void ShowLiveSettings();

    QComboBox* fTiming;
    QTimeEdit* fFixedTime;
    QCheckBox* fHourly;
    QListWidget* fOptions;
    QGroupBox* fSettingsGroup;
    QGroupBox* fStartGroup;
    QGroupBox* fStopGroup;
    std::array<QSpinBox*, sCount> fSettings{};
    std::bitset<sCount> fTouched;
    TEditActionListForm* fStartActions;
    TEditActionListForm* fStopActions;
};

// ---- Container Content --------------------------------------------------------

class TContainerEditPlaylistItemPageForm final : public TBaseEditPlaylistItemPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseEditPlaylistItemPageForm::TClass {
        TClass() : TBaseEditPlaylistItemPageForm::TClass("TContainerEditPlaylistItemPageForm") {}
        std::string GetClassDescription() const override;
        int GetPageOrder() const override { return 2; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TContainerEditPlaylistItemPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    void LoadFromItem() override;
    void ReleaseItem() override;
    bool SupportsItem(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>&) override;

    TTextPlaylistTreeView* View() const { return fView; }

private:
    TTextPlaylistTreeView* fView;
};

// ---- Cue Editor --------------------------------------------------------------

class TCueEditorEditPlaylistItemPageForm final : public TBaseEditPlaylistItemPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseEditPlaylistItemPageForm::TClass {
        TClass() : TBaseEditPlaylistItemPageForm::TClass("TCueEditorEditPlaylistItemPageForm") {}
        std::string GetClassDescription() const override;
        int GetPageOrder() const override { return 100; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TCueEditorEditPlaylistItemPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // The hosted cue editor, or null when no cue editor class is registered.
    TBaseInstanceForm* Editor() const { return fEditor; }
    bool HasMarker(const TGUID& iIID) const override { return iIID == kCueEditorPageMarker; }
    void LoadFromItem() override;
    void ReleaseItem() override;
    void SetSourceControl(const TRef<ISourceControl>& iSourceControl) override;
    void SourceControlReleased() override;
    // Cueable items, and only while a cue editor is hosted.
    bool SupportsItem(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>&) override;

private:
    TBaseInstanceForm* fEditor = nullptr;
    TBaseCueEditorForm* fBinding = nullptr;
};

// Registers the four pages with the instance's factory.
void RegisterItemPropertyPages(IFactory& iFactory);

} // namespace korvandi
