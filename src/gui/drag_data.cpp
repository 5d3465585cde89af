/*
 * Marks a drag with its source object and provider and gets them back by a cast, which yields null
 * for any other mime data.
 */
#include "gui/drag_data.h"

namespace korvandi {

TDragSourceMimeData::TDragSourceMimeData(QObject* iSource, IDragDataProvider* iProvider)
    : fSource(iSource), fProvider(iProvider) {
    // The empty entry makes the type show among the drag's formats.
    setData(QString::fromLatin1(kDragSourceMimeType), QByteArray());
}

QObject* DragSourceOf(const QMimeData* iData) {
    auto* data = qobject_cast<const TDragSourceMimeData*>(iData);
    return data ? data->Source() : nullptr;
}

IDragDataProvider* DragDataProviderOf(const QMimeData* iData) {
    auto* data = qobject_cast<const TDragSourceMimeData*>(iData);
    return data ? data->Provider() : nullptr;
}

} // namespace korvandi
