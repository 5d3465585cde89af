#pragma once

// The item properties dialog ("Edit Playlist Item") and the base of its pages.
//
// The dialog edits a clone of one item (and of its metadata in a playlist,
// when given); the pages registered under kItemPageCategory edit that clone,
// and OK assigns it to the item in one step, so the item announces one
// change. Cancel drops the clone. A preview pre-listens the clone on the PFL
// output, so what the pages change is heard at once. The EXTRAPFL commands
// reach every open dialog through the remote controller.
//
// The opening functions of gui/item_dialogs.h reach this dialog through the
// hooks InstallEditPlaylistItemDialogs installs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/contracts/playlist_contracts.h"
#include "gui/form_base.h"
#include "gui/item_dialogs.h"

class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace korvandi {

class IDatabase;
class IPlaylistItemMetadata;
class ISourceControl;
class TBaseEditPlaylistItemPageForm;

inline constexpr const char* kWantSourceControlNotSet = "WantSourceControl not set";
inline constexpr const char* kErrorStartingItemPlayback = "Error starting playback: %s";
// Where the dialog keeps its height.
inline constexpr const char* kItemDialogCategory = "preferences";
inline constexpr const char* kItemDialogSection = "EditPlaylistItemDialog";
// The pre-listened end of an item, in seconds.
inline constexpr double kItemDialogEndMonSeconds = 10;
// The marker of the page that holds the cue editor: the dialog shows it when
// pre-listening starts as the dialog opens.
inline constexpr TGUID kCueEditorPageMarker = GUID("{C2BC994D-1ADF-4E9C-B5E2-3045B61814D4}");

// A page class under kItemPageCategory.
class IEditPlaylistItemPageClass : public virtual IInstanceFormClass {
public:
    static constexpr TGUID IID = kItemPageCategory;
    // Pages are shown by ascending order.
    virtual int GetPageOrder() = 0;
};

class TBaseEditPlaylistItemPageForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    class TClass : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        virtual int GetPageOrder() const { return 1; }
        TRef<IFactoryClass> GetFactoryClass() const override;
    };

    // Asks the dialog to make its preview (and hand it to the pages).
    using TWantSourceControl = std::function<void(TBaseEditPlaylistItemPageForm&)>;
    // The dialog's preview, made when missing.
    using TGetSourceControl = std::function<TRef<ISourceControl>(TBaseEditPlaylistItemPageForm&)>;

    TBaseEditPlaylistItemPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TBaseEditPlaylistItemPageForm() override;

    // The working item and metadata the page edits (set by the dialog).
    const TRef<IPlaylistItem>& Item() const { return fItem; }
    const TRef<IPlaylistItemMetadata>& Metadata() const { return fMetadata; }
    void SetItem(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata);
    const TRef<ISourceControl>& SourceControl() const { return fSourceControl; }
    void SetWantSourceControl(TWantSourceControl iHandler) { fWantSourceControl = std::move(iHandler); }
    void SetOnGetSourceControl(TGetSourceControl iHandler) { fOnGetSourceControl = std::move(iHandler); }
    // Asks for the dialog's preview; raises kWantSourceControlNotSet without a handler.
    TRef<ISourceControl> WantSourceControl();
    // Whether the page carries the marker iIID (kCueEditorPageMarker).
    virtual bool HasMarker(const TGUID& iIID) const {
        (void)iIID;
        return false;
    }

    // Shows the item and metadata.
    virtual void LoadFromItem() {}
    // Writes the controls into the working item.
    virtual void SaveToItem() {}
    // Lets go of what the page shows; the page does not apply to the item.
    virtual void ReleaseItem() {}
    virtual void SetSourceControl(const TRef<ISourceControl>& iSourceControl);
    virtual bool SupportsItem(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata) = 0;
    virtual void SourceControlReleased() {}
    // The working item changed; iFlags are its change details.
    virtual void ItemChanged(uint64_t iFlags) { (void)iFlags; }

private:
    TRef<IPlaylistItem> fItem;
    TRef<IPlaylistItemMetadata> fMetadata;
    TRef<ISourceControl> fSourceControl;
    TWantSourceControl fWantSourceControl;
    TGetSourceControl fOnGetSourceControl;
};

class TEditPlaylistItemPageAdapter : public TBaseInstanceFormAdapter, public virtual IEditPlaylistItemPageClass {
public:
    explicit TEditPlaylistItemPageAdapter(const TBaseEditPlaylistItemPageForm::TClass& iClass)
        : TBaseInstanceFormAdapter(iClass), fPageClass(iClass) {}
    int GetPageOrder() override { return fPageClass.GetPageOrder(); }

private:
    const TBaseEditPlaylistItemPageForm::TClass& fPageClass;
};

class TEditPlaylistItemForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // Called on OK of a non-modal dialog; clearing ioRelease keeps the dialog.
    using TOKHandler = std::function<void(TEditPlaylistItemForm&, bool& ioRelease)>;

    TEditPlaylistItemForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                          const TRef<IPlaylistItemMetadata>& iMetadata, bool iStartPFL, bool iEndMonAtStart,
                          bool iReadOnly);
    ~TEditPlaylistItemForm() override;

    // The dialogs open now, in the order they were made.
    static const std::vector<TEditPlaylistItemForm*>& OpenDialogs();
    // The first open dialog made for the item, or null.
    static TEditPlaylistItemForm* FindDialog(const TRef<IPlaylistItem>& iItem);

    const TRef<IPlaylistItem>& Item() const { return fItem; }
    const TRef<IPlaylistItem>& WorkingItem() const { return fWorkingItem; }
    const TRef<ISourceControl>& Preview() const { return fPreview; }
    const std::vector<TBaseEditPlaylistItemPageForm*>& Pages() const { return fPages; }
    QTabWidget* PageControl() const { return fPageControl; }
    QPushButton* OkButton() const { return fOkButton; }
    QPushButton* CancelButton() const { return fCancelButton; }
    QPushButton* ExportButton() const { return fExportButton; }
    QAction* ExportTagAction() const { return fExportTag; }
    QAction* ExportKMDAction() const { return fExportKMD; }
    QWidget* PlaybackPanel() const { return fPlaybackPanel; }
    QToolButton* PlayButton() const { return fPlayButton; }
    QToolButton* EndMonButton() const { return fEndMonButton; }
    QSlider* PositionBar() const { return fPositionBar; }
    void SetOnOK(TOKHandler iHandler) { fOnOK = std::move(iHandler); }

    // The preview: made when missing and handed to every page.
    TRef<ISourceControl> CreatePreviewSourceControl();
    void ReleasePreviewSourceControl();

    void OkClick();
    void CancelClick();
    void PlayPauseClick();
    void EndMonClick();
    void ExportToTag();
    void ExportToKMD();
    void ExportToDatabase();
    // The EXTRAPFL commands; true when the text was one of them.
    bool ExecuteCommand(const std::string& iCommand);
    // The position bar follows the preview (the playback timer's work).
    void PlaybackTick();

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void closeEvent(QCloseEvent* iEvent) override;
    void reject() override;

private:
    void CreatePages();
    void LoadPages();
    void UpdateExportEnabling();
    void UpdatePlaybackButtons();
    void SaveAllPages();
    // Runs an export and shows "Done" on the Export button for a while.
    void RunExport(const std::function<void()>& iExport);
    void PositionBarMoved(int iValue);
    // Ends a non-modal dialog: freed later, out of the handler that ends it.
    void Release();

    TRef<IPlaylistItem> fItem;
    TRef<IPlaylistItemMetadata> fMetadata;
    bool fStartPFL;
    bool fEndMonAtStart;
    bool fReadOnly;
    TRef<IPlaylistItem> fWorkingItem;
    TRef<IPlaylistItemMetadata> fWorkingMetadata;
    TRef<ISourceControl> fPreview;
    TRef<IDatabase> fDatabase;
    std::vector<TBaseEditPlaylistItemPageForm*> fPages;
    TOKHandler fOnOK;
    bool fReleased = false;
    bool fSettingPosition = false;

    QTabWidget* fPageControl;
    QPushButton* fOkButton;
    QPushButton* fCancelButton;
    QPushButton* fExportButton;
    QMenu* fExportMenu;
    QAction* fExportTag;
    QAction* fExportKMD;
    QAction* fExportDatabase;
    QWidget* fPlaybackPanel;
    QToolButton* fPlayButton;
    QToolButton* fEndMonButton;
    QSlider* fPositionBar;
    QTimer* fPlaybackTimer;
    QTimer* fExportTimer;
};

// Hands the opening functions of gui/item_dialogs.h this dialog and the mass edit dialog.
void InstallEditPlaylistItemDialogs();

} // namespace korvandi
