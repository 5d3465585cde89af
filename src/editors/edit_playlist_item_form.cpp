/*
 * Shows the dialog that edits one playlist item, lets it be pre-listened and exports it. The
 * dialog works on clones of the item and its metadata: the pages load from the clones, and OK has
 * them save back before the clones are assigned to the originals. The pages come from the factory
 * and share one preview source control, made when something first asks for it. Messages from the
 * clones, the preview and the remote controller arrive through the form's queue. A modal dialog
 * ends through its result, a modeless one through Release, which stops the preview and deletes the
 * window later.
 */
#include "editors/edit_playlist_item_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "editors/mass_edit_item_form.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

inline constexpr int kDialogWidth = 780;
inline constexpr int kDialogMinHeight = 570;
// How long the export button reads "Done" before its usual caption returns, in milliseconds.
inline constexpr int kExportFeedbackMs = 1000;

// Casts across from whatever interface the caller holds to the observable side of the same object;
// the result is null when the object has none.
IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

// A fade still counts as sounding, so during one the play button offers pause and the position bar
// keeps moving.
bool Sounds(ISourceControl& iControl) {
    const TSourceControlState state = iControl.GetState();
    return state == scsPlaying || state == scsFading;
}

// The dialogs that are alive, in the order they were opened. The constructor adds to it and the
// destructor removes, so a released dialog stays listed until its deferred deletion has run.
std::vector<TEditPlaylistItemForm*>& DialogList() {
    static std::vector<TEditPlaylistItemForm*> dialogs;
    return dialogs;
}

} // namespace

// ---- TBaseEditPlaylistItemPageForm -------------------------------------------

TRef<IFactoryClass> TBaseEditPlaylistItemPageForm::TClass::GetFactoryClass() const {
    return MakeRef<TEditPlaylistItemPageAdapter>(*this);
}

TBaseEditPlaylistItemPageForm::TBaseEditPlaylistItemPageForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance) {
    // A page lives inside the dialog's tab and shows its background.
    setWindowFlags(Qt::Widget);
    setSizeGripEnabled(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground, false);
}

TBaseEditPlaylistItemPageForm::~TBaseEditPlaylistItemPageForm() = default;

// Null references unbind the page. The dialog reads Item() to tell whether a page takes part, so a
// page without an item is skipped when saving and when changes are passed on.
void TBaseEditPlaylistItemPageForm::SetItem(const TRef<IPlaylistItem>& iItem,
                                            const TRef<IPlaylistItemMetadata>& iMetadata) {
    fItem = iItem;
    fMetadata = iMetadata;
}

void TBaseEditPlaylistItemPageForm::SetSourceControl(const TRef<ISourceControl>& iSourceControl) {
    fSourceControl = iSourceControl;
}

// The handler returns nothing itself: it is expected to call SetSourceControl on this page, and
// what that stored is returned. The result is null if the handler bound nothing; having no handler
// at all is an error.
TRef<ISourceControl> TBaseEditPlaylistItemPageForm::WantSourceControl() {
    if (!fWantSourceControl) throw Exception(kWantSourceControlNotSet);
    fWantSourceControl(*this);
    return fSourceControl;
}

// ---- TEditPlaylistItemForm -----------------------------------------------------

const TBaseInstanceForm::TClass TEditPlaylistItemForm::Class("TEditPlaylistItemForm");

const std::vector<TEditPlaylistItemForm*>& TEditPlaylistItemForm::OpenDialogs() {
    return DialogList();
}

// Compares object identity, not content, so a clone of an item does not find the dialog of the
// original. Dialogs already released but not yet deleted are passed over, so the item can be
// opened again at once.
TEditPlaylistItemForm* TEditPlaylistItemForm::FindDialog(const TRef<IPlaylistItem>& iItem) {
    for (TEditPlaylistItemForm* dialog : DialogList())
        if (!dialog->fReleased && dialog->fItem.Get() == iItem.Get()) return dialog;
    return nullptr;
}

TEditPlaylistItemForm::TEditPlaylistItemForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                             const TRef<IPlaylistItem>& iItem,
                                             const TRef<IPlaylistItemMetadata>& iMetadata, bool iStartPFL,
                                             bool iEndMonAtStart, bool iReadOnly)
    : TBaseInstanceForm(Class, iOwner, iInstance), fItem(iItem), fMetadata(iMetadata), fStartPFL(iStartPFL),
      fEndMonAtStart(iEndMonAtStart), fReadOnly(iReadOnly) {
    setObjectName("EditPlaylistItemForm");
    setWindowTitle(Text(_("Edit Playlist Item")));
    setFixedWidth(kDialogWidth);
    setMinimumHeight(kDialogMinHeight);

    fPageControl = new QTabWidget(this);
    fPageControl->setObjectName("pcMain");

    fPlaybackPanel = new QWidget(this);
    fPlaybackPanel->setObjectName("pnlPlayback");
    fPlayButton = new QToolButton(fPlaybackPanel);
    fPlayButton->setObjectName("btnPlay");
    fPlayButton->setToolTip(Text(_("Start/Pause playback")));
    fPlayButton->setIconSize(QSize(22, 22));
    fPositionBar = new QSlider(Qt::Horizontal, fPlaybackPanel);
    fPositionBar->setObjectName("tbPosition");
    // One step more than the 1000 parts of the duration: a position past the end shows as 1001,
    // and PositionBarMoved cuts it back to 1000.
    fPositionBar->setRange(0, 1001);
    fEndMonButton = new QToolButton(fPlaybackPanel);
    fEndMonButton->setObjectName("btnEndMon");
    fEndMonButton->setToolTip(Text(_("END MON")));
    fEndMonButton->setIconSize(QSize(22, 22));
    fEndMonButton->setIcon(QIcon(QPixmap::fromImage(GetImage("button_next", 22))));
    auto* playbackLayout = new QHBoxLayout(fPlaybackPanel);
    playbackLayout->setContentsMargins(0, 0, 0, 0);
    playbackLayout->addWidget(fPlayButton);
    playbackLayout->addWidget(fPositionBar, 1);
    playbackLayout->addWidget(fEndMonButton);

    fOkButton = new QPushButton(Text(_("OK")), this);
    fOkButton->setObjectName("btnOK");
    fOkButton->setDefault(true);
    fCancelButton = new QPushButton(Text(_("Cancel")), this);
    fCancelButton->setObjectName("btnCancel");
    fExportButton = new QPushButton(Text(_("Export...")), this);
    fExportButton->setObjectName("btnExport");
    fExportMenu = new QMenu(this);
    fExportTag = fExportMenu->addAction(Text(_("Export to File Tag")));
    fExportKMD = fExportMenu->addAction(Text(_("Export to KMD File")));
    fExportDatabase = fExportMenu->addAction(Text(_("Export to Database")));
    fExportButton->setMenu(fExportMenu);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fExportButton);
    buttons->addSpacing(8);
    buttons->addWidget(fPlaybackPanel, 1);
    buttons->addSpacing(8);
    buttons->addWidget(fOkButton);
    buttons->addWidget(fCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPageControl, 1);
    layout->addLayout(buttons);

    fPlaybackTimer = new QTimer(this);
    fPlaybackTimer->setInterval(100);
    fExportTimer = new QTimer(this);
    fExportTimer->setSingleShot(true);
    fExportTimer->setInterval(kExportFeedbackMs);

    connect(fOkButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { OkClick(); }));
    connect(fCancelButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { CancelClick(); }));
    connect(fPlayButton, &QToolButton::clicked, this, GuardedSlot([this](bool) { PlayPauseClick(); }));
    connect(fEndMonButton, &QToolButton::clicked, this, GuardedSlot([this](bool) { EndMonClick(); }));
    connect(fPositionBar, &QSlider::valueChanged, this, GuardedSlot([this](int iValue) { PositionBarMoved(iValue); }));
    connect(fExportTag, &QAction::triggered, this, GuardedSlot([this](bool) { ExportToTag(); }));
    connect(fExportKMD, &QAction::triggered, this, GuardedSlot([this](bool) { ExportToKMD(); }));
    connect(fExportDatabase, &QAction::triggered, this, GuardedSlot([this](bool) { ExportToDatabase(); }));
    connect(fPlaybackTimer, &QTimer::timeout, this,
            [this] { GuardBackgroundGuiCall([this] { PlaybackTick(); }); });
    connect(fExportTimer, &QTimer::timeout, this, [this] { fExportButton->setText(Text(_("Export..."))); });

    // The pages must exist before LoadPages runs below, while the clones they are bound to are
    // made in between.
    CreatePages();

    const TKorvandiFeatures features = Instance()->GetFeatures();
    fExportTag->setVisible(features.Contains(kfSaveToTag));
    fExportKMD->setVisible(features.Contains(kfSaveToKMD));
    fExportDatabase->setVisible(features.Contains(kfSaveToDatabase));
    // The export button goes away altogether when the instance's features allow none of its three
    // menu entries.
    fExportButton->setVisible(fExportTag->isVisible() || fExportKMD->isVisible() || fExportDatabase->isVisible());
    fOkButton->setEnabled(!fReadOnly);

    // Editing happens on a clone, so Cancel has nothing to undo. The subscription lets a change
    // that one page makes to the clone reach the other pages through HandleMessage.
    fWorkingItem = Supports<IPlaylistItem>(fItem->Clone());
    Queue().Subscribe(Observable(fWorkingItem.Get()));
    // Metadata is optional. Without it the working metadata stays empty too, and OkClick skips its
    // assignment.
    if (fMetadata) {
        fWorkingMetadata = Supports<IPlaylistItemMetadata>(fMetadata->Clone());
        Queue().Subscribe(Observable(fWorkingMetadata.Get()));
    }
    LoadPages();

    // Looked up by the original item's database ID. Without a database list fDatabase stays empty,
    // which disables the database export.
    if (TRef<IDatabaseList> databases = Instance()->GetDatabases())
        fDatabase = databases->FindByUniqueID(fItem->GetDatabase());
    UpdateExportEnabling();

    const bool playable = fWorkingItem->IsPlayable();
    fPlaybackPanel->setVisible(playable);
    if ((fStartPFL || fEndMonAtStart) && playable) {
        try {
            const TRef<ISourceControl> preview = CreatePreviewSourceControl();
            // END MON needs a cueable item; one that is playable but not cueable is played
            // normally even when END MON was asked for.
            if (fWorkingItem->IsCueable() && fEndMonAtStart)
                preview->EndMon(kItemDialogEndMonSeconds);
            else
                preview->Play();
            // Brings the first visible cue editor page to the front. This comes after the preview
            // has started, so a failed start leaves the tab selection as it was.
            for (TBaseEditPlaylistItemPageForm* page : fPages) {
                const int tab = fPageControl->indexOf(page);
                if (fPageControl->isTabVisible(tab) && page->HasMarker(kCueEditorPageMarker)) {
                    fPageControl->setCurrentIndex(tab);
                    break;
                }
            }
        } catch (const std::exception& e) {
            // A preview that cannot start is reported, but construction goes on and the item can
            // still be edited.
            ShowErrorMessage(fmt::sprintf(_(kErrorStartingItemPlayback), e.what()));
        }
    }
    UpdatePlaybackButtons();

    // The preferred height is the default for the stored one. For example, a stored 1200 on a
    // screen with 1040 available pixels and a 30 pixel frame becomes 1010, and a stored 400 is
    // raised to the minimum of 570.
    int height = sizeHint().height();
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        height = config->ReadInteger(kItemDialogCategory, kItemDialogSection, "Height", height);
    // Never taller than the screen, so OK and Cancel stay within reach; the
    // pages' lists and text boxes take what is left.
    if (const QScreen* screen = iOwner ? iOwner->screen() : QGuiApplication::primaryScreen()) {
        const int frame = frameGeometry().height() - geometry().height();
        height = std::min(height, screen->availableGeometry().height() - std::max(frame, 0));
    }
    resize(kDialogWidth, std::max(height, kDialogMinHeight));
    // Registered near the end on purpose: if an earlier step throws, the destructor does not run,
    // and an entry made before that would be left dangling in the list.
    DialogList().push_back(this);
    if (TRef<IRemoteController> remote = Instance()->GetRemoteController())
        Queue().Subscribe(Observable(remote.Get()));
}

// Steps that can throw run inside a guard, because an exception leaving a destructor would end the
// program.
TEditPlaylistItemForm::~TEditPlaylistItemForm() {
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        GuardBackgroundGuiCall(
            [&] { config->WriteInteger(kItemDialogCategory, kItemDialogSection, "Height", height()); });
    if (TRef<IRemoteController> remote = Instance()->GetRemoteController())
        Queue().Unsubscribe(Observable(remote.Get()));
    // Does nothing if Release has already let the preview go; it matters for modal dialogs, which
    // end without Release.
    GuardBackgroundGuiCall([this] { ReleasePreviewSourceControl(); });
    // The pages hold callbacks into this dialog. Deleting them here, rather than leaving them to
    // Qt's cleanup of child widgets, means they go while the dialog's members still exist.
    for (TBaseEditPlaylistItemPageForm* page : fPages)
        delete page;
    fPages.clear();
    if (fWorkingItem) Queue().Unsubscribe(Observable(fWorkingItem.Get()));
    if (fWorkingMetadata) Queue().Unsubscribe(Observable(fWorkingMetadata.Get()));
    auto& dialogs = DialogList();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

void TEditPlaylistItemForm::CreatePages() {
    // Without a factory the dialog opens with no pages; the buttons and the preview still work.
    IFactory* factory = Instance()->GetFactory();
    if (!factory) return;
    std::vector<std::pair<int, TBaseEditPlaylistItemPageForm*>> ordered;
    for (const TRef<IFactoryClass>& entry : factory->GetClasses(kItemPageCategory)) {
        const TRef<IEditPlaylistItemPageClass> pageClass = Supports<IEditPlaylistItemPageClass>(entry);
        if (!pageClass) continue;
        auto* page = dynamic_cast<TBaseEditPlaylistItemPageForm*>(pageClass->CreateForm(this, Instance()));
        if (!page) continue;
        // Before the first page of an order greater or equal: by ascending
        // order, a later class first among equal orders.
        const int order = pageClass->GetPageOrder();
        // With classes arriving in the orders A 20, B 10, C 20, B is put before A, then C before A
        // as well, which gives the tabs B, C, A.
        auto at = std::find_if(ordered.begin(), ordered.end(), [&](const auto& p) { return p.first >= order; });
        ordered.insert(at, {order, page});
    }
    for (const auto& [order, page] : ordered) {
        fPages.push_back(page);
        fPageControl->addTab(page, Text(page->FormClass().GetClassDescription()));
        // Both callbacks make the preview on demand, so building a page opens no audio device. The
        // first serves WantSourceControl, which reads the control bound to the page afterwards;
        // the second hands the control back directly.
        page->SetWantSourceControl([this](TBaseEditPlaylistItemPageForm&) { CreatePreviewSourceControl(); });
        page->SetOnGetSourceControl(
            [this](TBaseEditPlaylistItemPageForm&) { return CreatePreviewSourceControl(); });
        // Only the current page shows; the tabs show the others as they are
        // chosen. A page shown behind the current one peeks through its gaps.
        page->setVisible(page == fPageControl->currentWidget());
    }
}

void TEditPlaylistItemForm::LoadPages() {
    // Support is judged on the original item and metadata, but the page is bound to the clones.
    // SetItem comes before LoadFromItem because loading reads the bound item. An unsupported page
    // is hidden, unbound and told to release, and its missing item keeps it out of SaveAllPages
    // and ItemChanged.
    for (TBaseEditPlaylistItemPageForm* page : fPages) {
        const int tab = fPageControl->indexOf(page);
        if (page->SupportsItem(fItem, fMetadata)) {
            fPageControl->setTabVisible(tab, true);
            page->SetItem(fWorkingItem, fWorkingMetadata);
            page->LoadFromItem();
        } else {
            fPageControl->setTabVisible(tab, false);
            page->SetItem(nullptr, nullptr);
            page->ReleaseItem();
        }
    }
}

// Tag and KMD export need a local file, and tags also need a file type handler that can write
// them. AsFile gives null for an item that is no file, which leaves both disabled. The database
// export depends only on the database found for the item.
void TEditPlaylistItemForm::UpdateExportEnabling() {
    const TRef<IFilePlaylistItem> file = fWorkingItem->AsFile();
    const bool local = file && file->GetLocationType() == fltLocal;
    bool tag = false;
    if (local)
        if (TRef<IFileTypeHandler> handler = file->GetFileTypeHandler())
            tag = handler->GetCapabilities().Contains(fthcWriteTags);
    fExportTag->setEnabled(tag);
    fExportKMD->setEnabled(local);
    fExportDatabase->setEnabled(fDatabase && fDatabase->GetCapabilities().Contains(dcUpdateItem));
    fExportButton->setEnabled(fExportTag->isEnabled() || fExportKMD->isEnabled() ||
                              fExportDatabase->isEnabled());
}

// Makes the preview on the first call and returns the same one until it is released. If a step
// before the assignment throws, fPreview stays empty and the next call tries again from the start.
TRef<ISourceControl> TEditPlaylistItemForm::CreatePreviewSourceControl() {
    if (!fPreview) {
        const TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
        if (!devices) throw Exception(_(kNoAudioDevices));
        const TRef<IAudioDevice> device = devices->BuildDevice(ptPFLPlayer, -1, -1, 0, true);
        const TRef<IAudioDeviceList> regionDevices = devices->BuildRegionDevices(ptPFLPlayer, -1, -1, true);
        fPreview = TPFLSourceControl::Create(Instance(), fWorkingItem, device, regionDevices);
        // State changes of the preview come back through the queue and refresh the play button and
        // the bar, whoever caused them.
        Queue().Subscribe(Observable(fPreview.Get()));
        // Hidden pages are bound too, so the whole page list can be unbound the same way on
        // release.
        for (TBaseEditPlaylistItemPageForm* page : fPages)
            page->SetSourceControl(fPreview);
    }
    UpdatePlaybackButtons();
    return fPreview;
}

void TEditPlaylistItemForm::ReleasePreviewSourceControl() {
    if (!fPreview) return;
    // The local reference keeps the preview alive while the pages let go of it and until it has
    // been stopped.
    const TRef<ISourceControl> preview = std::move(fPreview);
    // Unsubscribing comes before Stop, so stopping does not send this dialog another round of
    // updates.
    Queue().Unsubscribe(Observable(preview.Get()));
    for (TBaseEditPlaylistItemPageForm* page : fPages) {
        page->SetSourceControl(nullptr);
        page->SourceControlReleased();
    }
    // A preview that sounds ends here, so the pre-listening count goes down.
    if (Sounds(*preview)) preview->Stop();
    fPlaybackTimer->stop();
}

// Run after every step that can change the preview's state, and again when its messages arrive;
// repeated calls do no harm.
void TEditPlaylistItemForm::UpdatePlaybackButtons() {
    const bool playing = fPreview && Sounds(*fPreview);
    fPlayButton->setIcon(QIcon(QPixmap::fromImage(GetImage(playing ? "button_pause" : "button_start", 22))));
    fEndMonButton->setEnabled(fWorkingItem && fWorkingItem->IsCueable());
    // The bar follows the preview only while it sounds.
    if (playing && !fPlaybackTimer->isActive())
        fPlaybackTimer->start();
    else if (!playing)
        fPlaybackTimer->stop();
    PlaybackTick();
}

void TEditPlaylistItemForm::PlaybackTick() {
    // Without a cueable preview the bar stays where it is.
    if (!fPreview || !fPreview->IsCueable()) return;
    const TTimeValue duration = fPreview->GetDuration();
    // Over no duration the bar stays at its start.
    const int value =
        duration > 0 ? static_cast<int>(std::clamp(std::ceil(fPreview->GetPosition() / duration * 1000), 0.0, 1001.0))
                     : 0;
    // setValue emits valueChanged at once. The flag makes PositionBarMoved ignore it; otherwise
    // each tick would seek and start the preview.
    fSettingPosition = true;
    fPositionBar->setValue(value);
    fSettingPosition = false;
}

// Answers changes made by the user, not those of PlaybackTick, and does nothing until a preview
// exists. Moving the bar also starts a paused preview.
void TEditPlaylistItemForm::PositionBarMoved(int iValue) {
    if (fSettingPosition || !fPreview || !fPreview->IsCueable()) return;
    const int p = std::min(iValue, 1000);
    // Cut to a whole second: the middle of a 183.4 s item is 91.7 s and seeks to 91.
    fPreview->SetPosition(std::trunc(fPreview->GetDuration() * p / 1000));
    fPreview->Play();
}

void TEditPlaylistItemForm::PlayPauseClick() {
    // A preview that sounds is paused and kept, so the next click resumes it; otherwise one is
    // made if needed and played.
    if (fPreview && Sounds(*fPreview))
        fPreview->Pause();
    else
        CreatePreviewSourceControl()->Play();
    UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::EndMonClick() {
    if (!fWorkingItem->IsCueable()) return;
    CreatePreviewSourceControl()->EndMon(kItemDialogEndMonSeconds);
    UpdatePlaybackButtons();
}

// Writes the pages' input into the clones. Pages without an item are the unsupported ones and have
// nothing to write.
void TEditPlaylistItemForm::SaveAllPages() {
    for (TBaseEditPlaylistItemPageForm* page : fPages)
        if (page->Item()) page->SaveToItem();
}

void TEditPlaylistItemForm::OkClick() {
    // The remote command can get here without the button, so the read-only state is checked again.
    if (fReadOnly || fReleased) return;
    SaveAllPages();
    // The pages must have saved into the clone before this. From here on the original holds the
    // new values, even if the OK handler then keeps the dialog open.
    fItem->Assign(fWorkingItem);
    if (fMetadata) fMetadata->Assign(fWorkingMetadata);
    if (isModal()) {
        accept();
        return;
    }
    // The handler can set this to false to keep a modeless dialog open; without a handler the
    // dialog is released.
    bool release = true;
    if (fOnOK) fOnOK(*this, release);
    if (release) Release();
}

void TEditPlaylistItemForm::CancelClick() {
    if (fReleased) return;
    if (isModal()) {
        // Called on the base class by name, since this class's own reject comes back to
        // CancelClick and would recurse without end.
        QDialog::reject();
        return;
    }
    Release();
}

// Qt calls this for the Escape key, which therefore takes the same path as the Cancel button.
void TEditPlaylistItemForm::reject() {
    CancelClick();
}

// Closing a modeless window from its frame releases it like Cancel, dropping the edits.
void TEditPlaylistItemForm::closeEvent(QCloseEvent* iEvent) {
    if (!isModal()) Release();
    iEvent->accept();
}

void TEditPlaylistItemForm::Release() {
    if (fReleased) return;
    // Set before anything else, so a nested call returns at once; from here on commands and item
    // messages are ignored and FindDialog no longer returns this dialog.
    fReleased = true;
    hide();
    // Stops pre-listening now; the window goes once its handlers are done.
    ReleasePreviewSourceControl();
    deleteLater();
}

// Saves the pages first, so the export writes what is on screen without touching the original
// item. If the export throws, "Done" is not shown.
void TEditPlaylistItemForm::RunExport(const std::function<void()>& iExport) {
    SaveAllPages();
    iExport();
    fExportButton->setText(Text(_("Done")));
    fExportTimer->start();
}

void TEditPlaylistItemForm::ExportToDatabase() {
    if (!fDatabase) return;
    RunExport([this] { fDatabase->SavePlaylistItem(fWorkingItem); });
}

void TEditPlaylistItemForm::ExportToKMD() {
    const TRef<IFilePlaylistItem> file = fWorkingItem->AsFile();
    if (!file) return;
    RunExport([&] { file->SaveKMD(); });
}

void TEditPlaylistItemForm::ExportToTag() {
    const TRef<IFilePlaylistItem> file = fWorkingItem->AsFile();
    if (!file) return;
    RunExport([&] {
        // The file is not kept open while its tags are written: a preview
        // that plays is let go and started again where it was.
        const bool wasPlaying = fPreview && fPreview->GetState() == scsPlaying;
        // Read before the release below, which takes the preview away. A preview that is not
        // cueable restarts from its beginning.
        const TTimeValue position = wasPlaying && fPreview->IsCueable() ? fPreview->GetPosition() : 0;
        if (wasPlaying) ReleasePreviewSourceControl();
        // Used on success and on failure alike. It makes a new preview, which is bound to the
        // pages again, and seeks before playing so that the start of the item is not heard.
        const auto restore = [&] {
            if (!wasPlaying) return;
            const TRef<ISourceControl> preview = CreatePreviewSourceControl();
            if (preview->IsCueable()) preview->SetPosition(position);
            preview->Play();
            UpdatePlaybackButtons();
        };
        try {
            file->GetFileTypeHandler()->WriteTags();
        } catch (...) {
            restore();
            // Passed on after playback is back, so the caller learns of the failure and RunExport
            // skips its confirmation.
            throw;
        }
        restore();
    });
}

// The result tells whether the command was recognised, not whether it did anything: saving in a
// read-only dialog or an export that is disabled still returns true. Unknown commands, and any
// command after release, return false.
bool TEditPlaylistItemForm::ExecuteCommand(const std::string& iCommand) {
    if (fReleased) return false;
    if (iCommand == "EXTRAPFL CLOSE") {
        CancelClick();
    } else if (iCommand == "EXTRAPFL SAVE") {
        if (!fReadOnly) OkClick();
    } else if (iCommand == "EXTRAPFL SAVE TAG") {
        if (fExportTag->isEnabled()) ExportToTag();
    } else if (iCommand == "EXTRAPFL SAVE KMD") {
        if (fExportKMD->isEnabled()) ExportToKMD();
    } else if (iCommand == "EXTRAPFL SAVE DATABASE") {
        if (fExportDatabase->isEnabled()) ExportToDatabase();
    } else {
        return false;
    }
    return true;
}

void TEditPlaylistItemForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseInstanceForm::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgExecute) {
        ExecuteCommand(iMessage->GetData(0).AsString());
        return;
    }
    if (fReleased) return;
    // The sender is compared by object ID, so changes of other items are passed over. The flags in
    // the first data value go to the pages that are bound; a message without data counts as flags
    // 0.
    if (type == kMsgPlaylistItemChange && fWorkingItem &&
        iMessage->GetSender() == Observable(fWorkingItem.Get())->GetObjectID()) {
        const uint64_t flags = iMessage->GetDataCount() > 0 ? static_cast<uint64_t>(iMessage->GetData(0).AsInteger()) : 0;
        for (TBaseEditPlaylistItemPageForm* page : fPages)
            if (page->Item()) page->ItemChanged(flags);
        return;
    }
    if (fPreview && iMessage->GetSender() == Observable(fPreview.Get())->GetObjectID()) UpdatePlaybackButtons();
}

// ---- The opening functions ---------------------------------------------------------

void InstallEditPlaylistItemDialogs() {
    TItemDialogHooks hooks;
    hooks.Show = [](QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                    const TRef<IPlaylistItemMetadata>& iMetadata, const TItemDialogMode& iMode) {
        TFormPtr<TEditPlaylistItemForm> dialog(new TEditPlaylistItemForm(
            iOwner, iInstance, iItem, iMetadata, iMode.StartPFL, iMode.EndMon, iMode.ReadOnly));
        // Release deletes the window through deleteLater, so Qt must not delete it on close as
        // well.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        // The dialog frees itself when it ends.
        dialog.release();
    };
    hooks.Execute = [](QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem) {
        TFormPtr<TEditPlaylistItemForm> dialog(
            new TEditPlaylistItemForm(iOwner, iInstance, iItem, nullptr, false, false, false));
        // OkClick and CancelClick see a modal dialog here and end it through its result, so true
        // means the item was assigned.
        return RunModal(*dialog) == QDialog::Accepted;
    };
    // Closes as Cancel does, so unsaved edits are dropped. False means that no dialog is open for
    // this item.
    hooks.Close = [](const TRef<IPlaylistItem>& iItem) {
        TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::FindDialog(iItem);
        if (!dialog) return false;
        dialog->CancelClick();
        return true;
    };
    hooks.MassEdit = [](QWidget* iOwner, const TRef<IPlaylist>& iSelection, const TRef<IInstanceData>& iInstance) {
        TFormPtr<TMassEditItemForm> dialog(new TMassEditItemForm(iOwner, iSelection, iInstance));
        return RunModal(*dialog) == QDialog::Accepted;
    };
    hooks.ShowEditor = [](QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                          bool iReadOnly, std::function<bool()> iOnSave) -> QWidget* {
        TFormPtr<TEditPlaylistItemForm> dialog(
            new TEditPlaylistItemForm(iOwner, iInstance, iItem, nullptr, false, false, iReadOnly));
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // The save handler's answer decides whether the window closes: false leaves it open, and
        // an empty handler keeps the default of closing.
        dialog->SetOnOK([onSave = std::move(iOnSave)](TEditPlaylistItemForm&, bool& ioRelease) {
            if (onSave) ioRelease = onSave();
        });
        dialog->show();
        // The pointer is for reference only: the dialog still deletes itself when it ends, so the
        // caller must not delete it and must expect it to go away.
        return dialog.release();
    };
    InstallItemDialogs(std::move(hooks));
}

} // namespace korvandi
