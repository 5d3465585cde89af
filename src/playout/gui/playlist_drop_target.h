#pragma once

// A window that takes one playlist item dragged onto it from outside the
// program: a file of the file manager (by its full path) or items of another
// copy of the program in the playlist's own format ("Korvandi Playlist"),
// of which the first is taken. The owner decides through OnDragOver whether
// it takes the item and receives it through OnDrop. Drags inside the
// program (IDragDataProvider) are left to the window itself.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

class QMimeData;

namespace korvandi {

class IPlaylistItem;

class TPlaylistDropTarget final : public QObject {
    Q_OBJECT
public:
    using TDragOverEvent =
        std::function<void(TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool& ioAccept)>;
    using TDropEvent = std::function<void(TPlaylistDropTarget&, const TRef<IPlaylistItem>&)>;

    // Makes iWindow accept drops and watches its drag events until the
    // target goes.
    TPlaylistDropTarget(QWidget* iWindow, TRef<IInstanceData> iInstance);
    ~TPlaylistDropTarget() override;

    void SetOnDragOver(TDragOverEvent iEvent) { fOnDragOver = std::move(iEvent); }
    void SetOnDrop(TDropEvent iEvent) { fOnDrop = std::move(iEvent); }
    // The item of the drag in progress; none outside one.
    TRef<IPlaylistItem> PendingItem() const { return fPending; }

    // The first item of the data: the first item of a playlist in the
    // program's format, else an item made from the first local file. None
    // for data in neither form; failures pass on.
    TRef<IPlaylistItem> ItemOfData(const QMimeData& iData);

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    // Whether the owner takes the pending item.
    bool Accepts();

    QPointer<QWidget> fWindow;
    TRef<IInstanceData> fInstance;
    TRef<IPlaylistItem> fPending;
    TDragOverEvent fOnDragOver;
    TDropEvent fOnDrop;
};

} // namespace korvandi
