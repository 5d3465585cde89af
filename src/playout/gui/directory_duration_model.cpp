/*
 * Fills the duration cells of a folder list on demand. Painting a cell without a cached value puts
 * the file's path in a queue; one worker thread takes the paths in order, and its answers collect
 * in fReads until a queued DrainReads call stores them and repaints the cells. fQueue and fReads
 * cross the threads, each under its own mutex, while fCache and fAsked have no lock and so belong
 * to the GUI thread alone. fAsked keeps repaints from queueing a path twice and lets late answers
 * be recognised after a clear.
 */
#include "playout/gui/directory_duration_model.h"

#include <QFileSystemModel>

#include <deque>
#include <fmt/format.h>
#include <functional>
#include <mutex>

#include "core/base/simple_thread.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"

namespace korvandi {

namespace {

// How long the reader sleeps without work before it looks again.
constexpr uint64_t kIdleLookMs = 60000;

} // namespace

// Reads the durations of the files it is asked for, one after the other,
// and hands each result to iOnRead on its own thread.
class TDurationReader {
public:
    using TOnRead = std::function<void(const std::string&, int)>;

    TDurationReader(TRef<IInstanceData> iInstance, TOnRead iOnRead)
        : fInstance(std::move(iInstance)), fOnRead(std::move(iOnRead)),
          fThread(false, [this] { Execute(); }, "DurationReader", "TDurationColumnModel") {}
    ~TDurationReader() { fThread.TerminateAndWait(); }

    void Request(const std::string& iPath) {
        {
            std::lock_guard lock(fMutex);
            fQueue.push_back(iPath);
        }
        fThread.WakeUp();
    }
    // Drops the waiting paths only. One that Execute has already taken is still read and reported,
    // and Store then decides by fAsked whether the answer counts.
    void Clear() {
        std::lock_guard lock(fMutex);
        fQueue.clear();
    }

private:
    // The lock covers just the taking of a path, so Request, called while the list paints, does
    // not wait for a file to be read. An empty path means that nothing was queued.
    void Execute() {
        while (!fThread.Terminated()) {
            std::string path;
            {
                std::lock_guard lock(fMutex);
                if (!fQueue.empty()) {
                    path = std::move(fQueue.front());
                    fQueue.pop_front();
                }
            }
            if (path.empty()) {
                fThread.Sleep(kIdleLookMs);
                continue;
            }
            int seconds = 0;
            try {
                const TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(
                    path, {fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitDatabaseLookup});
                const TTimeValue duration = item ? item->GetDuration() : 0;
                if (duration > 0) seconds = static_cast<int>(duration);
            } catch (...) {
                // A file that cannot be read has no duration; nothing is shown.
            }
            fOnRead(path, seconds);
        }
    }

    TRef<IInstanceData> fInstance;
    TOnRead fOnRead;
    std::mutex fMutex;
    std::deque<std::string> fQueue;
    // Declared last because its function uses the members above: they are constructed before the
    // thread object and destroyed after it.
    TSimpleThread fThread;
};

TDurationColumnModel::TDurationColumnModel(QFileSystemModel* iFileSystem, const TRef<IInstanceData>& iInstance,
                                           QObject* iParent)
    : QIdentityProxyModel(iParent), fFileSystem(iFileSystem) {
    setSourceModel(iFileSystem);
    // Results are posted to this model: they are dropped with it.
    fReader = std::make_unique<TDurationReader>(iInstance, [this](const std::string& iPath, int iSeconds) {
        bool first;
        {
            std::lock_guard lock(fReadsLock);
            first = fReads.empty();
            fReads.emplace_back(iPath, iSeconds);
        }
        // Only an answer that finds fReads empty posts a call. If three files are read before the
        // GUI thread gets to it, one call delivers all three. DrainReads empties the vector under
        // the same lock, so the next answer posts again and none is left behind.
        if (first) QMetaObject::invokeMethod(this, "DrainReads", Qt::QueuedConnection);
    });
}

TDurationColumnModel::~TDurationColumnModel() {
    // The reader ends before the model it posts to.
    fReader.reset();
}

std::string TDurationColumnModel::FormatDuration(int iSeconds) {
    return fmt::format("{:02}:{:02}", (iSeconds / 60) % 60, iSeconds % 60);
}

void TDurationColumnModel::ClearCache() {
    fReader->Clear();
    fCache.clear();
    fAsked.clear();
    if (rowCount() > 0) emit dataChanged(index(0, kDurationColumn), index(rowCount() - 1, kDurationColumn));
}

// Column 1 of the file system model is the file size. Cutting the count to two reuses that cell
// for the duration, so its indexes still map to the source.
int TDurationColumnModel::columnCount(const QModelIndex& iParent) const {
    return std::min(2, QIdentityProxyModel::columnCount(iParent));
}

QVariant TDurationColumnModel::data(const QModelIndex& iIndex, int iRole) const {
    if (iIndex.column() != kDurationColumn) return QIdentityProxyModel::data(iIndex, iRole);
    if (iRole == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (iRole != Qt::DisplayRole) return {};
    const QModelIndex source = mapToSource(iIndex.siblingAtColumn(0));
    if (!source.isValid() || fFileSystem->isDir(source)) return {};
    const std::string path = fFileSystem->filePath(source).toStdString();
    if (const auto found = fCache.find(path); found != fCache.end())
        return QString::fromStdString(FormatDuration(found->second));
    // The insert succeeds once per path. A failed read leaves the path in fAsked without a cache
    // entry, so repainting the empty cell does not queue it again.
    if (fAsked.insert(path).second) fReader->Request(path);
    return {};
}

QVariant TDurationColumnModel::headerData(int iSection, Qt::Orientation iOrientation, int iRole) const {
    if (iSection == kDurationColumn && iOrientation == Qt::Horizontal) {
        if (iRole == Qt::DisplayRole) return QString::fromStdString(_("Duration"));
        if (iRole == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QIdentityProxyModel::headerData(iSection, iOrientation, iRole);
}

void TDurationColumnModel::DrainReads() {
    std::vector<std::pair<std::string, int>> reads;
    {
        std::lock_guard lock(fReadsLock);
        // The swap keeps the lock short: the worker can add results while Store emits its signals.
        reads.swap(fReads);
    }
    for (const auto& [path, seconds] : reads)
        Store(path, seconds);
}

void TDurationColumnModel::Store(const std::string& iPath, int iSeconds) {
    if (!fAsked.count(iPath)) return; // cleared meanwhile
    if (iSeconds <= 0) return;
    fCache[iPath] = iSeconds;
    const QModelIndex source = fFileSystem->index(QString::fromStdString(iPath), 0);
    if (!source.isValid()) return;
    const QModelIndex cell = mapFromSource(source).siblingAtColumn(kDurationColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

} // namespace korvandi
