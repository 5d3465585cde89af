#pragma once

// Dragging items between the windows of the program. Every drag source of
// the program (the list views, the on-air playlist, the player's drag panel,
// the database views) implements IDragDataProvider; the QMimeData of its drag
// is a TDragSourceMimeData naming the source, so a drop target finds the
// source and asks it for the dragged items as the interface it needs.

#include <QMimeData>
#include <QPointer>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"

namespace korvandi {

inline constexpr const char* kInvalidDragDataRequested = "Invalid drag data requested";
// The MIME type a drag of the program's own carries (no content: the data
// comes from the source).
inline constexpr const char* kDragSourceMimeType = "application/x-korvandi-drag-source";

class IDragDataProvider : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{28A1028A-A7CE-4E9A-8E4C-0879B38E5952}");
    // Whether the source can hand over data of the interface iGUID.
    virtual bool SupportsDragData(const TGUID& iGUID) = 0;
    // The dragged data as that interface; raises kInvalidDragDataRequested
    // when the source cannot give it.
    virtual TRef<IInterface> GetDragData(const TGUID& iGUID) = 0;
    // How many steps up from the dragged node iObject owns it; -1 when it does not.
    virtual int GetDragSourceLevel(const TRef<IInterface>& iObject) = 0;
};

// The data of a drag started by a window of the program.
class TDragSourceMimeData final : public QMimeData {
    Q_OBJECT
public:
    // iProvider is the interface of iSource; both live as long as iSource.
    TDragSourceMimeData(QObject* iSource, IDragDataProvider* iProvider);

    // Null once the source is gone.
    QObject* Source() const { return fSource.data(); }
    IDragDataProvider* Provider() const { return fSource ? fProvider : nullptr; }

private:
    QPointer<QObject> fSource;
    IDragDataProvider* fProvider;
};

// The source of a drag of the program, or null for data from elsewhere.
QObject* DragSourceOf(const QMimeData* iData);
IDragDataProvider* DragDataProviderOf(const QMimeData* iData);

} // namespace korvandi
