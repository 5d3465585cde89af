#include "playout/playlist_file_reader.h"

#include <fmt/printf.h>

#include <algorithm>

#include "core/base/read_cancel.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory.h"
#include "platform/clock.h"
#include "platform/thread_registry.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/playlist.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

// Items of a playlist file that join the list in one bracket: between two
// slices the message thread handles what came meanwhile (a player's end).
// Each bracket ends in a backtiming pass over the whole list, so a slice is
// at most an eighth of what the list holds (at least kJoinSlice items), and
// it ends sooner once it has taken kJoinSliceMicros: an eighth of a
// million-row list takes seconds to join, and the next item would wait.
constexpr int kJoinSlice = 2000;
constexpr int kJoinSliceShare = 8;
constexpr uint64_t kJoinSliceMicros = 100'000;

inline constexpr const char* kLoaded = "Loaded %s";
inline constexpr const char* kErrorLoading = "Error loading %s: %s";
inline constexpr const char* kInserted = "Inserted %s";
inline constexpr const char* kErrorInserting = "Error inserting %s: %s";
inline constexpr const char* kAppended = "Appended %s";
inline constexpr const char* kErrorAppending = "Error appending %s: %s";
inline constexpr const char* kAdded = "Added %s";
inline constexpr const char* kErrorAdding = "Error adding %s: %s";

// Where inserted items go: before the next player's item, after the loaded
// ones; the top when the next player holds an item that is not in the list.
int InsertionIndex(IPlaybackControl& iControl) {
    const int index = iControl.GetNextIndex();
    return index < 0 ? 0 : index;
}

// Runs iWork unless the read failed; logs iDone with the file name once
// iWork says it is finished, or iFailed with the file name and the failure's
// message. True when the read is done with, joined or failed.
template <class F>
bool LoggedJoin(const TPlaylistFileRead& iRead, const char* iDone, const char* iFailed, F&& iWork) {
    bool finished = true;
    try {
        if (iRead.Failure) std::rethrow_exception(iRead.Failure);
        finished = iWork();
    } catch (...) {
        SystemLogError(fmt::sprintf(iFailed, iRead.File, FailureText()));
        return true;
    }
    if (finished) SystemLog(lcInfo, fmt::sprintf(iDone, iRead.File));
    return finished;
}

// The next slice of a playlist file's items joins the list, in one bracket;
// true when the last one has.
bool JoinSlice(IPlaybackControl& iControl, TPlaylistFileRead& ioRead) {
    IPlaylist& source = *ioRead.Items;
    // The read list is ours alone: nobody changes it meanwhile.
    const int count = source.GetCount();
    TUpdateBracket bracket(iControl);
    int index = -1;
    if (ioRead.Kind == TPlaybackCommandKind::pckLoad && ioRead.Joined == 0) {
        // As Assign does: what busy players hold stays.
        iControl.Clear();
        iControl.SetBaseTime(source.GetBaseTime());
        iControl.SetTitle(source.GetTitle());
        iControl.SetTag(source.GetTag());
    } else if (ioRead.Kind == TPlaybackCommandKind::pckInsert) {
        // After the slice before; where the command puts items when that
        // one has gone meanwhile.
        index = ioRead.LastJoined ? iControl.IndexOf(ioRead.LastJoined) : -1;
        index = index < 0 ? InsertionIndex(iControl) : index + 1;
    }
    const int end = std::min(count, ioRead.Joined + std::max(kJoinSlice, iControl.GetCount() / kJoinSliceShare));
    const int least = ioRead.Joined + kJoinSlice;
    const uint64_t until = MicroTickCount() + kJoinSliceMicros;
    while (ioRead.Joined < end) {
        const TRef<IInterface> item = source.GetListItem(ioRead.Joined);
        const TRef<IInterface> metadata = source.GetListItemMetadata(ioRead.Joined);
        if (index < 0)
            iControl.AddWithMetadata(item, metadata);
        else
            iControl.InsertWithMetadata(index++, item, metadata);
        ioRead.LastJoined = item;
        ++ioRead.Joined;
        if (ioRead.Joined >= least && ioRead.Joined % 256 == 0 && MicroTickCount() >= until) break;
    }
    return ioRead.Joined >= count;
}

} // namespace

bool JoinFileRead(IPlaybackControl& iControl, TPlaylistFileRead& ioRead) {
    switch (ioRead.Kind) {
    case TPlaybackCommandKind::pckLoad:
        return LoggedJoin(ioRead, kLoaded, kErrorLoading, [&] { return JoinSlice(iControl, ioRead); });
    case TPlaybackCommandKind::pckInsert:
        return LoggedJoin(ioRead, kInserted, kErrorInserting, [&] { return JoinSlice(iControl, ioRead); });
    case TPlaybackCommandKind::pckAppend:
        return LoggedJoin(ioRead, kAppended, kErrorAppending, [&] { return JoinSlice(iControl, ioRead); });
    case TPlaybackCommandKind::pckAddFile:
        return LoggedJoin(ioRead, kAdded, kErrorAdding, [&] {
            iControl.Add(ioRead.Item);
            return true;
        });
    case TPlaybackCommandKind::pckInsertFile:
        return LoggedJoin(ioRead, kInserted, kErrorInserting, [&] {
            TUpdateBracket bracket(iControl);
            iControl.Insert(InsertionIndex(iControl), ioRead.Item);
            return true;
        });
    default:
        return true;
    }
}

TPlaylistFileReader::TPlaylistFileReader(TRef<IInstanceData> iInstance, std::string iThreadName, TOnDone iOnDone)
    : fInstance(std::move(iInstance)), fThreadName(std::move(iThreadName)), fOnDone(std::move(iOnDone)) {}

TPlaylistFileReader::~TPlaylistFileReader() {
    Stop();
}

void TPlaylistFileReader::Queue(TPlaybackCommandKind iKind, const std::string& iFile) {
    TSimpleThread* thread = nullptr;
    {
        std::lock_guard lock(fLock);
        if (fStopped) return;
        TPlaylistFileRead read;
        read.Kind = iKind;
        read.File = iFile;
        fQueued.push_back(std::move(read));
        if (!fThread) {
            fThread = std::make_unique<TSimpleThread>(true, [this] { Loop(); }, fThreadName, "TPlaybackControl");
            fLoopThread = fThread.get();
            fThread->Start();
        }
        thread = fThread.get();
    }
    // The thread lives until Stop, which the owner does not run meanwhile.
    thread->WakeUp();
}

TPlaylistFileRead* TPlaylistFileReader::Oldest() {
    std::lock_guard lock(fLock);
    return fStopped || fDone.empty() ? nullptr : &fDone.front();
}

void TPlaylistFileReader::DropOldest() {
    TSimpleThread* thread = nullptr;
    {
        std::lock_guard lock(fLock);
        if (fDone.empty()) return;
        // A file's million items go on the reading thread, not on the one
        // that keeps the programme going.
        fJoined.push_back(std::move(fDone.front()));
        fDone.pop_front();
        thread = fThread.get();
    }
    if (thread) thread->WakeUp();
}

bool TPlaylistFileReader::JoinFinished(IPlaybackControl& iControl) {
    while (TPlaylistFileRead* read = Oldest()) {
        if (!JoinFileRead(iControl, *read)) return false;
        DropOldest();
    }
    return true;
}

void TPlaylistFileReader::Cancel() {
    std::lock_guard lock(fLock);
    fStopped = true;
    fCancel.store(true, std::memory_order_release);
}

void TPlaylistFileReader::Stop() {
    Cancel();
    std::unique_ptr<TSimpleThread> thread;
    {
        std::lock_guard lock(fLock);
        thread = std::move(fThread);
    }
    if (thread) thread->TerminateAndWait();
    // The finished reads stay until the reader goes: the message thread
    // may be joining one.
    std::deque<TPlaylistFileRead> queued;
    std::lock_guard lock(fLock);
    queued.swap(fQueued);
}

void TPlaylistFileReader::Loop() {
    // Stop takes fThread away before it waits for the loop: the loop asks
    // its thread through the pointer set before the start.
    TSimpleThread* const self = fLoopThread;
    while (!self->Terminated()) {
        std::optional<TPlaylistFileRead> next;
        std::deque<TPlaylistFileRead> joined;
        {
            std::lock_guard lock(fLock);
            joined.swap(fJoined);
            if (!fQueued.empty()) {
                next = std::move(fQueued.front());
                fQueued.pop_front();
            }
        }
        joined.clear();
        if (!next) {
            // Until a read is queued (WakeUp) or the reader stops (Terminate).
            self->SleepUntil(kNoDeadline);
            continue;
        }
        TPlaylistFileRead read = Read(next->Kind, next->File);
        if (fCancel.load(std::memory_order_acquire)) break;
        {
            std::lock_guard lock(fLock);
            fDone.push_back(std::move(read));
        }
        fOnDone();
    }
}

TPlaylistFileRead TPlaylistFileReader::Read(TPlaybackCommandKind iKind, const std::string& iFile) {
    TPlaylistFileRead read;
    read.Kind = iKind;
    read.File = iFile;
    TReadCancelScope scope(fCancel);
    try {
        IFactory* factory = fInstance->GetFactory();
        if (!factory) throw EReadCanceled();
        if (iKind == TPlaybackCommandKind::pckAddFile || iKind == TPlaybackCommandKind::pckInsertFile)
            read.Item = factory->CreatePlaylistItemFromFile(iFile, TFileImportTasks::All());
        else
            read.Items = ReadPlaylistFile(fInstance, iFile);
    } catch (...) {
        read.Failure = std::current_exception();
    }
    return read;
}

} // namespace korvandi
