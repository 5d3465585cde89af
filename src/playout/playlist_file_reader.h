#pragma once

// The files a playback control's file commands name (LOAD, INSERT, APPEND,
// ADDFILE, INSERTFILE), read on a thread of their own ("PlaylistRead"), one
// after the other in the order the commands came: reading and parsing a large
// playlist takes its time, and the control's message thread, which starts
// the next item when one ends, must never wait for it. Each finished read is
// kept in that order, and the owner is told (on the reading thread) that one
// is there; on its message thread it lets them join the playlist with
// JoinFinished.
//
// Stop cancels the read under way (the readers look between rows), drops
// the rest and waits for the thread: it is called before the playlist, the
// factory and the rest of the instance the read uses go away.

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/object/instance_data.h"
#include "playout/playback_command_parser.h"

namespace korvandi {

class IPlaybackControl;
class IPlaylist;
class IPlaylistItem;
class TSimpleThread;

// To the owner's own queue: a read is finished, or more of it is to join.
inline constexpr const char* kMsgFileRead = "PLAYBACKCONTROL_FILEREAD";

struct TPlaylistFileRead {
    TPlaybackCommandKind Kind = TPlaybackCommandKind::pckNone;
    std::string File;
    // LOAD, INSERT and APPEND: the items of the playlist file.
    TRef<IPlaylist> Items;
    // ADDFILE and INSERTFILE: the one item.
    TRef<IPlaylistItem> Item;
    // Set when the read failed; the rest is empty then.
    std::exception_ptr Failure;
    // How many of Items joined the list so far, and the last of them.
    int Joined = 0;
    TRef<IInterface> LastJoined;
};

// A finished read joins iControl as its command says: LOAD replaces the
// list (items that busy players hold stay), INSERT and INSERTFILE go before
// the next player's item (the top when that item is not in the list),
// APPEND and ADDFILE at the end. A playlist file's items join a slice at a
// time, each slice in a bracket of its own, the next after the one before:
// false while slices are left, true once the read is done with. Logs what
// was done, or the failure of the read or of the change. On the control's
// message thread, outside its bracket.
bool JoinFileRead(IPlaybackControl& iControl, TPlaylistFileRead& ioRead);

class TPlaylistFileReader {
public:
    using TOnDone = std::function<void()>;

    // iOnDone runs on the reading thread after each finished read; it must
    // only hand the news on (post a message).
    TPlaylistFileReader(TRef<IInstanceData> iInstance, std::string iThreadName, TOnDone iOnDone);
    ~TPlaylistFileReader();
    TPlaylistFileReader(const TPlaylistFileReader&) = delete;
    TPlaylistFileReader& operator=(const TPlaylistFileReader&) = delete;

    // Queues the read of a file command's file; nothing once stopped.
    void Queue(TPlaybackCommandKind iKind, const std::string& iFile);
    // The finished reads join iControl, oldest first (JoinFileRead); false
    // when one has slices left for a later turn of the message thread. Only
    // the owner's message thread calls it.
    bool JoinFinished(IPlaybackControl& iControl);
    // Cancels the read under way (it ends at its next row) and every later
    // one; does not wait.
    void Cancel();
    // Cancels and drops every read, waits for the thread. Not on the thread.
    void Stop();

private:
    // The oldest finished read not yet dropped; none while it is still being
    // read (the later ones wait behind it) and once stopped. It stays where
    // it is until DropOldest.
    TPlaylistFileRead* Oldest();
    void DropOldest();
    void Loop();
    TPlaylistFileRead Read(TPlaybackCommandKind iKind, const std::string& iFile);

    const TRef<IInstanceData> fInstance;
    const std::string fThreadName;
    const TOnDone fOnDone;
    std::mutex fLock;
    // Under fLock: the reads asked for, oldest first, and those finished.
    std::deque<TPlaylistFileRead> fQueued;
    std::deque<TPlaylistFileRead> fDone;
    // Reads done with, which the reading thread lets go.
    std::deque<TPlaylistFileRead> fJoined;
    bool fStopped = false;
    // Set by Stop; the readers look at it between rows.
    std::atomic<bool> fCancel{false};
    // Made with the first read; the loop's own pointer to it stays while
    // Stop waits for the loop.
    std::unique_ptr<TSimpleThread> fThread;
    TSimpleThread* fLoopThread = nullptr;
};

} // namespace korvandi
