/*
 * Filters the drag events of a window and turns data from outside the program into one pending
 * playlist item. The item is made once, when the drag enters; each move and the drop only ask the
 * owner again whether it takes it. A drop hands the item over and then clears it, as does leaving
 * the window. Data that cannot be read leaves no item, so the rest of that drag is refused.
 */
#include "playout/gui/playlist_drop_target.h"

#include <QDropEvent>
#include <QMimeData>

#include "core/base/xml_document.h"
#include "core/object/factory.h"
#include "gui/clipboard.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "playlist/playlist.h"

namespace korvandi {

TPlaylistDropTarget::TPlaylistDropTarget(QWidget* iWindow, TRef<IInstanceData> iInstance)
    : QObject(iWindow), fWindow(iWindow), fInstance(std::move(iInstance)) {
    if (!fWindow) return;
    fWindow->setAcceptDrops(true);
    fWindow->installEventFilter(this);
}

TPlaylistDropTarget::~TPlaylistDropTarget() {
    // fWindow is a QPointer and reads null once the window is gone, when there is nothing left to
    // undo.
    if (!fWindow) return;
    fWindow->removeEventFilter(this);
    fWindow->setAcceptDrops(false);
}

TRef<IPlaylistItem> TPlaylistDropTarget::ItemOfData(const QMimeData& iData) {
    IFactory& factory = *fInstance->GetFactory();
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    // The playlist format goes before file names: data that carries both is read as a playlist,
    // and an empty playlist answers none without trying the files.
    if (iData.hasFormat(ClipboardFormatMimeType(format))) {
        const TRef<IXMLDocument> document = ReadMimeDataXML(iData, format);
        const TRef<IPlaylist> playlist = factory.CreatePlaylist();
        playlist->LoadFromXML(document->GetDocumentElement());
        return playlist->GetCount() > 0 ? playlist->GetItem(0) : nullptr;
    }
    const QStringList files = MimeDataFileNames(iData);
    if (files.isEmpty()) return nullptr;
    return factory.CreatePlaylistItemFromFile(
        files.first().toStdString(),
        {fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue, fitDatabaseLookup});
}

// Without a handler, or when the handler leaves the flag alone, the answer is no.
bool TPlaylistDropTarget::Accepts() {
    if (!fPending) return false;
    bool accept = false;
    if (fOnDragOver) fOnDragOver(*this, fPending, accept);
    return accept;
}

bool TPlaylistDropTarget::eventFilter(QObject* iWatched, QEvent* iEvent) {
    if (iWatched != fWindow) return false;
    switch (iEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto& event = static_cast<QDropEvent&>(*iEvent);
        // A drag of the program's own belongs to the window.
        if (DragDataProviderOf(event.mimeData())) return false;
        bool accepted = false;
        try {
            if (iEvent->type() == QEvent::DragEnter) {
                // Cleared before reading: if ItemOfData throws, no item of an earlier drag remains
                // for the following moves to offer.
                fPending = nullptr;
                fPending = ItemOfData(*event.mimeData());
            }
            accepted = Accepts();
        } catch (const std::exception&) {
            // Data that cannot be read refuses the drag: the pointer says so.
            accepted = false;
        }
        if (accepted && iEvent->type() == QEvent::Drop && fOnDrop) {
            // The owner's failure refuses the drop and is shown to the person who dropped.
            GuardGuiCall([&] {
                try {
                    fOnDrop(*this, fPending);
                } catch (...) {
                    // The flag is lowered before the exception travels on to the guard, so the
                    // code below reports the drop as ignored.
                    accepted = false;
                    throw;
                }
            });
        }
        if (iEvent->type() == QEvent::Drop) fPending = nullptr;
        if (accepted) {
            // Answering with a copy keeps the source from treating the drag as a move and removing
            // its original.
            event.setDropAction(Qt::CopyAction);
            event.accept();
        } else {
            event.setDropAction(Qt::IgnoreAction);
            event.ignore();
        }
        // Handled here, so the window's own drag handlers do not see the event.
        return true;
    }
    case QEvent::DragLeave:
        fPending = nullptr;
        return true;
    default:
        return false;
    }
}

} // namespace korvandi
