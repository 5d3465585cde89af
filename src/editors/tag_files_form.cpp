/*
 * Builds the tagging window, which pairs a browser host with a panel for one item dialog at a
 * time. A playlist reaches OpenPlaylist from the browser host's callback or from a drop that
 * eventFilter catches on the right panel; either way the open dialogs are freed and a new one is
 * embedded. The hint label shares that panel and shows while no dialog is there. Run prepares
 * remotes and databases before it creates the form, so what they have logged by then counts in the
 * form's error report.
 */
#include "editors/tag_files_form.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/instance/database_list.h"
#include "core/instance/logger.h"
#include "editors/edit_playlist_item_form.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/system_log_viewer.h"
#include "gui/window_helpers.h"
#include "playlist/playlist.h"
#include "playout/gui/browser_host.h"

namespace korvandi {

namespace {

// The playlist a drag of the program offers, or null.
IDragDataProvider* PlaylistProvider(const QMimeData* iData) {
    // A drag without a provider and a provider without a playlist both end as null, so callers
    // need a single test.
    IDragDataProvider* provider = DragDataProviderOf(iData);
    return provider && provider->SupportsDragData(IPlaylist::IID) ? provider : nullptr;
}

} // namespace

// Qt can name a desktop folder that does not exist, so a candidate must also be a directory. The
// constant is returned unchecked when neither passes.
std::string TTagFilesForm::StartFolder() {
    // The desktop folder, else the home folder where there is no desktop folder.
    for (const QString& folder : {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QDir::homePath()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder.toStdString();
    return kTagStartFolder;
}

TTagFilesForm::TTagFilesForm(const TRef<IInstanceData>& iInstance) : QWidget(nullptr), fInstance(iInstance) {
    setWindowTitle(Text(_(kTagFormCaption)));
    resize(1100, 700);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fBrowserPanel = new QWidget(this);
    fBrowserPanel->setObjectName("pnlBrowser");
    auto* browserLayout = new QVBoxLayout(fBrowserPanel);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    fRightPanel = new QWidget(this);
    fRightPanel->setObjectName("pnlRight");
    fRightPanel->setAcceptDrops(true);
    // Installed after fRightPanel is set, because eventFilter recognises the panel by comparing
    // with that member.
    fRightPanel->installEventFilter(this);
    auto* rightLayout = new QVBoxLayout(fRightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    fHint = new QLabel(Text(_(kTagHintText)), fRightPanel);
    fHint->setAlignment(Qt::AlignCenter);
    fHint->setWordWrap(true);
    rightLayout->addWidget(fHint);
    // The panel gets no stretch in the outer layout, so its minimum width has to hold the hint on
    // one line, with 24 pixels to spare.
    fRightPanel->setMinimumWidth(fHint->fontMetrics().horizontalAdvance(fHint->text()) + 24);
    layout->addWidget(fBrowserPanel, 1);
    layout->addWidget(fRightPanel, 0);

    fBrowserHost = CreateBrowserHost(fBrowserPanel, fInstance);
    browserLayout->addWidget(fBrowserHost);
    fBrowserHost->show();
    fBrowserHost->SetOnAddPlaylist(
        [this](QObject*, const TRef<IPlaylist>& iPlaylist, uint8_t) { OpenPlaylist(iPlaylist); });
    fBrowserHost->AddDirectoryBrowser("+" + StartFolder());

    ShowInitializationErrors();
}

// Dialogs and browser host are deleted here rather than left to QWidget, whose destructor frees
// the children only after fInstance and the other members are gone.
TTagFilesForm::~TTagFilesForm() {
    WriteWindowPosition(fInstance, kTagWindowSection, *this);
    FreeOpenDialogs();
    delete fBrowserHost;
    fBrowserHost = nullptr;
}

void TTagFilesForm::FreeOpenDialogs() {
    // Deleting one takes it off the list.
    const std::vector<TEditPlaylistItemForm*> open = TEditPlaylistItemForm::OpenDialogs();
    for (TEditPlaylistItemForm* dialog : open) delete dialog;
}

// A null or empty playlist leaves the current dialog alone. Otherwise only item 0 counts: a
// playlist of three files opens the first.
void TTagFilesForm::OpenPlaylist(const TRef<IPlaylist>& iPlaylist) {
    if (!iPlaylist || iPlaylist->GetCount() == 0) return;
    FreeOpenDialogs();
    auto* dialog = new TEditPlaylistItemForm(nullptr, fInstance, iPlaylist->GetItem(0), nullptr, true, false, false);
    try {
        // Qt::Widget makes the dialog a plain child instead of a window of its own, so the layout
        // can place it.
        dialog->setParent(fRightPanel, Qt::Widget);
        fRightPanel->layout()->addWidget(dialog);
        fHint->hide();
        fRightPanel->setMinimumWidth(dialog->sizeHint().width());
        dialog->show();
        fDialog = dialog;
    } catch (...) {
        // A dialog that cannot be placed is dropped without a word.
        delete dialog;
        // The destroyed handler is connected only after this block, so the hint has to be brought
        // back by hand.
        fHint->show();
        return;
    }
    // The hint shows again when the dialog has gone (OK, Cancel) and no other took its place.
    connect(dialog, &QObject::destroyed, fHint, [this, dialog] {
        // Qt clears the QPointer before it emits destroyed, so fDialog is already null here unless
        // another dialog has been embedded.
        if (!fDialog || fDialog.data() == dialog) fHint->show();
    });
}

// Show events also arrive when a hidden window returns. The flag restores the stored position
// once, so later moves by the user are kept.
void TTagFilesForm::showEvent(QShowEvent* iEvent) {
    QWidget::showEvent(iEvent);
    if (!fFirstShow) return;
    fFirstShow = false;
    ReadWindowPosition(fInstance, kTagWindowSection, *this, false);
}

bool TTagFilesForm::eventFilter(QObject* iWatched, QEvent* iEvent) {
    if (iWatched != fRightPanel) return QWidget::eventFilter(iWatched, iEvent);
    switch (iEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(iEvent);
        if (PlaylistProvider(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(iEvent);
        IDragDataProvider* provider = PlaylistProvider(drop->mimeData());
        if (!provider) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Drag data that yields no playlist arrives as null and is turned away by the first check
        // in OpenPlaylist.
        GuardGuiCall([&] { OpenPlaylist(Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID))); });
        return true;
    }
    default:
        return QWidget::eventFilter(iWatched, iEvent);
    }
}

// A missing logger or entry list counts as zero errors, and the window then opens without a
// prompt.
void TTagFilesForm::ShowInitializationErrors() {
    const TRef<ILogger> logger = fInstance->GetLogger();
    const TRef<ILogEntryList> entries = logger ? logger->GetEntries() : TRef<ILogEntryList>();
    const int errors = entries ? entries->GetEntryCount(lcError) : 0;
    if (errors <= 0) return;
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kTagInitErrorsText), errors), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    ShowSystemLogViewerModal(this, fInstance);
}

// The lambda holds iInstance by reference, so it may only be called while Run is still on the
// stack.
void TTagMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    // The remotes and databases have main-thread queues: they start inside the run.
    RunMainForm({kTagIcon, _(kTagFormCaption), [&iInstance]() -> QWidget* {
                     if (iInstance->GetOptions().Contains(goRemotesForTagging))
                         if (const TRef<IRemoteController> remotes = iInstance->GetRemoteController())
                             remotes->SetActive(true);
                     if (const TRef<IDatabaseList> databases = iInstance->GetDatabases())
                         databases->ConnectAllSync();
                     return new TTagFilesForm(iInstance);
                 }});
}
} // namespace korvandi
