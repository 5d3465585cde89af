#pragma once

// The folder list's model: the file system model's names and a Duration
// column. A file's duration is read on a worker thread ("DurationReader")
// by the file import tasks, never while the list paints: the cell stays
// empty until the duration is known, and then shows "nn:ss" (minutes of the
// hour and seconds). A file whose duration cannot be read keeps an empty
// cell and is not read again until the cache is cleared.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QIdentityProxyModel>

#include "core/object/instance_data.h"

class QFileSystemModel;

namespace korvandi {

class TDurationReader;

inline constexpr int kDurationColumn = 1;

class TDurationColumnModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    TDurationColumnModel(QFileSystemModel* iFileSystem, const TRef<IInstanceData>& iInstance, QObject* iParent);
    ~TDurationColumnModel() override;

    // The cached durations in whole seconds, by full path.
    const std::map<std::string, int>& Cache() const { return fCache; }
    // Forgets every duration (and every failure): they are read again when shown.
    void ClearCache();
    // "nn:ss" of whole seconds; a 65-minute file reads 05:00.
    static std::string FormatDuration(int iSeconds);

    int columnCount(const QModelIndex& iParent = {}) const override;
    QVariant data(const QModelIndex& iIndex, int iRole) const override;
    QVariant headerData(int iSection, Qt::Orientation iOrientation, int iRole) const override;

private slots:
    // On the GUI thread: takes what the worker read since the last call.
    void DrainReads();

private:
    // What the worker read (seconds, 0 when nothing).
    void Store(const std::string& iPath, int iSeconds);

    QFileSystemModel* fFileSystem;
    std::map<std::string, int> fCache;
    // Asked for and not yet answered, or answered without a duration.
    mutable std::set<std::string> fAsked;
    // The worker's results on their way to the GUI thread: handed over under
    // our own lock, the queued call only says that some are there.
    std::mutex fReadsLock;
    std::vector<std::pair<std::string, int>> fReads;
    std::unique_ptr<TDurationReader> fReader;
};

} // namespace korvandi
