/*
 * Keeps a database connection alive and runs searches whose hits arrive in the background.
 * Activation only moves the state to connecting and wakes the connect thread, which does the work
 * in ConnectCycle; SetActiveSync instead connects on the caller's thread. The public data calls
 * share one pattern: take the update bracket, check the state, then call the back end's Do method,
 * so the connection cannot change state halfway. The SQL search handler reads rows on its own
 * thread, gathers items in a buffer and appends them to the result playlist in growing batches.
 */
#include "database/base_database.h"

#include <algorithm>

#include <fmt/printf.h>
#include <unistd.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

// Runs iProc inside the object's update bracket, closing it also when iProc raises.
template <class TProc> auto InBracket(IUpdateObject& iObject, TProc&& iProc) {
    TUpdateBracket bracket(iObject);
    return iProc();
}

} // namespace

const TClassInfo TSyncDatabaseSearchHandler::ClassInfo =
    TClassInfo::Of<TSyncDatabaseSearchHandler>("TSyncDatabaseSearchHandler");
const TClassInfo TSQLDatabaseSearchHandler::ClassInfo =
    TClassInfo::Of<TSQLDatabaseSearchHandler>("TSQLDatabaseSearchHandler");

// --- TBaseDatabase ---------------------------------------------------------------

TBaseDatabase::TBaseDatabase(const TCreateArgs& iArgs) : TConfigObject(iArgs) {
    SetChangeMessageType(kMsgDatabaseChange);
}

TBaseDatabase::~TBaseDatabase() = default;

// The thread starts only after the base class is constructed, because its first cycle begins at
// once and uses this object.
void TBaseDatabase::AfterConstruction() {
    TConfigObject::AfterConstruction();
    fConnectThread = std::make_unique<TSimpleThread>(
        true, [this] { ConnectThreadExecute(); }, "ConnectThread " + GetUniqueID(), "TBaseDatabase");
    fConnectThread->Start();
}

void TBaseDatabase::BeforeDestruction() {
    // The thread works on this object: it ends while the object is whole.
    if (fConnectThread) fConnectThread->TerminateAndWait();
    TConfigObject::BeforeDestruction();
}

void TBaseDatabase::ConnectThreadExecute() {
    while (!fConnectThread->Terminated() && !IsDestroying()) {
        ConnectCycle();
        fConnectThread->Sleep(kConnectCycleMs);
    }
}

// The three steps test the state anew instead of excluding each other: a failed check leads
// straight to the connect step, and a successful connect to the idle call. A failed connect leaves
// dsConnecting in place, so the next cycle tries again. A disconnected object passes through
// untouched.
void TBaseDatabase::ConnectCycle() {
    TUpdateBracket bracket(*this);
    if (fState == dsConnected) {
        try {
            // Raising here sends a plain false down the same path as an error raised by the check
            // itself.
            if (!CheckConnection()) throw EMessage(_(kConnectionLost));
        } catch (const std::exception& e) {
            SetState(dsConnecting);
            Notify(kMsgDatabaseDisconnected);
            SystemLogError(fmt::sprintf(_(kLostConnectionTo), CaptionForLog(), e.what()));
        }
    }
    if (fState == dsConnecting) {
        try {
            // After a loss this runs without a DoDisconnect before it, so a back end's DoConnect
            // has to cope with what is left of the old connection.
            DoConnect();
            SetState(dsConnected);
            Notify(kMsgDatabaseConnected);
            SystemLog(lcInfo, fmt::sprintf(_(kConnectedTo), CaptionForLog()));
        } catch (const std::exception& e) {
            SystemLogError(fmt::sprintf(_(kErrorConnectingTo), CaptionForLog(), e.what()));
        }
    }
    if (fState == dsConnected) {
        try {
            DoIdle();
        } catch (const std::exception& e) {
            // An idle error is only logged; the state stays connected, and it is the next cycle's
            // check that decides whether the connection is lost.
            SystemLogError(e.what());
        }
    }
}

void TBaseDatabase::SetState(TDatabaseState iValue) {
    TUpdateBracket bracket(*this);
    fState = iValue;
    ReplaceChangeFlags(cdDBState);
}

std::string TBaseDatabase::CaptionForLog() {
    try {
        return GetCaption();
    } catch (const std::exception&) {
        return GetObjectClassID();
    }
}

// Connects before it returns and raises on failure. The bracket spans the whole attempt, so the
// connect thread cannot start one of its own in between.
void TBaseDatabase::SetActiveSync() {
    TUpdateBracket bracket(*this);
    if (GetActive()) return;
    try {
        if (!GetEnabled()) throw EMessage(_(kConnectionDisabled));
        DoConnect();
        SetState(dsConnected);
        Notify(kMsgDatabaseConnected);
    } catch (const std::exception& e) {
        // The text is kept for GetErrorMessage before the error goes on to the caller. The active
        // flag is not set on this path.
        fErrorMessage = e.what();
        SetState(dsDisconnected);
        throw;
    }
    // Set last, when the state is already dsConnected: DoActivate does nothing unless the state is
    // dsDisconnected, so no second connect is started.
    SetActiveFlag(true);
}

void TBaseDatabase::DoActivate() {
    TConfigObject::DoActivate();
    TUpdateBracket bracket(*this);
    if (fState != dsDisconnected) return;
    SystemLog(lcInfo, fmt::sprintf(_(kConnectingTo), CaptionForLog()));
    // Set before the wake-up, so that the thread finds work. If the thread does not exist yet, its
    // first cycle picks the state up.
    SetState(dsConnecting);
    // The first attempt is made now, not at the thread's next cycle.
    if (fConnectThread) fConnectThread->WakeUp();
}

void TBaseDatabase::DoDeactivate() {
    TConfigObject::DoDeactivate();
    TUpdateBracket bracket(*this);
    if (fState == dsDisconnected) return;
    try {
        // Also reached while still connecting, so DoDisconnect must accept a connection that was
        // never established.
        DoDisconnect();
    } catch (...) {
        // The connection is given up whatever the back end says.
        SetState(dsDisconnected);
        Notify(kMsgDatabaseDisconnected);
        throw;
    }
    SetState(dsDisconnected);
    Notify(kMsgDatabaseDisconnected);
}

void TBaseDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    SetCustomCaption(Config().ReadString(iCategory, iSection, kCustomCaptionKey, ""));
}

void TBaseDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    if (!fCustomCaption.empty()) Config().WriteString(iCategory, iSection, kCustomCaptionKey, fCustomCaption);
}

std::string TBaseDatabase::DoGetCaption() {
    if (!fCustomCaption.empty()) return fCustomCaption;
    return TConfigObject::DoGetCaption();
}

// Reads fState without a lock of its own; callers hold the update bracket, which keeps the answer
// true for the work that follows.
void TBaseDatabase::CheckConnected() {
    if (fState != dsConnected) throw EMessage(_(kNotConnected));
}

TRef<IDatabaseSearchHandler> TBaseDatabase::SearchItems(const std::string& iSearchString,
                                                        const TRef<IPlaylist>& iResultPlaylist) {
    return InBracket(*this, [&] {
        CheckConnected();
        return DoSearchItems(iSearchString, iResultPlaylist);
    });
}

TRef<IPlaylistItem> TBaseDatabase::CreatePlaylistItem(const std::string& iID) {
    return InBracket(*this, [&] {
        CheckConnected();
        return DoCreatePlaylistItem(iID);
    });
}

void TBaseDatabase::SavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    InBracket(*this, [&] {
        CheckConnected();
        DoSavePlaylistItem(iItem);
    });
}

TRef<IPlaylist> TBaseDatabase::GetPlaylist(TDateTime iSlot, int iCategory) {
    return InBracket(*this, [&] {
        CheckConnected();
        return DoGetPlaylist(iSlot, iCategory);
    });
}

TRef<IPlaylist> TBaseDatabase::GetCurrentPlaylist(int iCategory) {
    return GetPlaylist(Now(), iCategory);
}

TRef<IPlaylist> TBaseDatabase::GetNextPlaylist(int iCategory) {
    // Date values count in days, so 1/24 is one hour: at 14:30 this asks for the slot of 15:30.
    return GetPlaylist(Now() + 1.0 / 24.0, iCategory);
}

TRef<IPlaylist> TBaseDatabase::GetPlaylistByID(const std::string& iID) {
    return InBracket(*this, [&] {
        CheckConnected();
        return DoGetPlaylistByID(iID);
    });
}

void TBaseDatabase::ExecuteSQL(const std::string& iSQL) {
    InBracket(*this, [&] {
        CheckConnected();
        DoExecuteSQL(iSQL);
    });
}

void TBaseDatabase::FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                     const TDatabaseNodeData& iParentData) {
    InBracket(*this, [&] {
        CheckConnected();
        DoFillDatabaseTree(iTree, iParent, iParentData);
    });
}

TRef<IPlaylistItem> TBaseDatabase::ReverseLookup(const std::string& iFilename) {
    TUpdateBracket bracket(*this);
    // Unlike the other data calls, a missing connection is no error here; the caller gets null, as
    // for an unknown file.
    if (fState != dsConnected) return nullptr;
    try {
        TRef<IPlaylistItem> item = DoReverseLookup(iFilename);
        // A success forgets the last cause, so the same error is logged again if it returns later.
        fLookupError.clear();
        return item;
    } catch (const std::exception& e) {
        // The caller takes the file as not in the database; the log says why.
        if (e.what() != fLookupError) {
            fLookupError = e.what();
            SystemLogError(fmt::sprintf(_(kErrorLookingUpFile), iFilename, CaptionForLog(), e.what()));
        }
        return nullptr;
    }
}

TRef<IStrings> TBaseDatabase::GetPlaylistCategories() {
    TRef<IStrings> list = TStringsAdapter::CreateEmpty();
    // The target duration travels as the object value attached to the category's name.
    list->AddObject(_(kMasterPlaylist), kDefaultTargetDuration);
    return list;
}

TRef<IPlaylistItem> TBaseDatabase::DoCreatePlaylistItem(const std::string&) {
    throw EMessage(_(kNotImplemented));
}

TRef<IPlaylist> TBaseDatabase::DoGetPlaylist(TDateTime, int) {
    // A back end that does not override this gives an empty playlist instead of an error, and the
    // same holds for the lookup by id.
    return GetInstance()->GetFactory()->CreatePlaylist();
}

TRef<IPlaylist> TBaseDatabase::DoGetPlaylistByID(const std::string&) {
    return GetInstance()->GetFactory()->CreatePlaylist();
}

TRef<IDatabaseSearchHandler> TBaseDatabase::DoSearchItems(const std::string&, const TRef<IPlaylist>&) {
    // Without a search of its own, a back end leaves the result playlist as it is and returns a
    // handler that is already finished.
    return CreateObject<TSyncDatabaseSearchHandler>(GetInstance());
}

void TBaseDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>&) {
    throw EMessage(_(kNotImplemented));
}

void TBaseDatabase::DoExecuteSQL(const std::string&) {
    throw EMessage(_(kNotImplemented));
}

// --- TSQLDatabaseSearchHandler ---------------------------------------------------

TSQLDatabaseSearchHandler::~TSQLDatabaseSearchHandler() = default;

void TSQLDatabaseSearchHandler::Start(TRef<ISQLResultSet> iResultSet, TRef<IDatabase> iDatabase,
                                      TRef<IPlaylist> iResultPlaylist, TPageLoader iPageLoader) {
    fPageLoader = std::move(iPageLoader);
    fResultSet = std::move(iResultSet);
    fDatabase = std::move(iDatabase);
    fResultPlaylist = std::move(iResultPlaylist);
    // Raised before the thread starts, so IsActive cannot report a finished search before it has
    // begun. The thread reads the other fields without a lock, which is why they too are set
    // first.
    fActive = 1;
    fThread = std::make_unique<TSimpleThread>(
        true, [this] { ThreadExecute(); }, "DatabaseSearch", "TSQLDatabaseSearchHandler");
    fThread->Start();
}

void TSQLDatabaseSearchHandler::BeforeDestruction() {
    // The thread uses the handler's fields, so they must outlive it. The loops look at the
    // termination flag between pages or rows, so the wait can last as long as one load.
    if (fThread) fThread->TerminateAndWait();
    TUpdateObject::BeforeDestruction();
}

void TSQLDatabaseSearchHandler::ThreadExecute() {
    // The lowest priority of the process's threads.
    LowerThreadPriority(kThreadPriorityRange);
    try {
        // A temporary playlist does not calculate start times, so filling it stays cheap; that
        // cost arises only when a batch is appended to the result.
        TRef<IPlaylist> buffer = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
        // Every append makes the result list work out its start times over
        // all its items, so after the first batches a batch is as large as
        // what was delivered before: the whole search costs a small multiple
        // of its hits instead of their square, and the first hits still show
        // at once.
        int delivered = 0;
        const auto flush = [&] {
            // The buffer's entries carry no metadata of their own: the
            // result list gives each hit its own.
            fResultPlaylist->Append(buffer, false);
            // Counted before the buffer is cleared. With the threshold max(10, delivered), the
            // batches run 10, 10, 20, 40, 80 and so on.
            delivered += buffer->GetCount();
            buffer->Clear();
        };
        if (fPageLoader) {
            // A page of ids is read, then its items load at once: the first
            // page is one batch, so the first hits show without waiting for
            // the rest.
            std::vector<std::string> page;
            bool more = true;
            while (more && !fThread->Terminated()) {
                // Asks only for what the batch still lacks, up to the page limit: with 2560
                // delivered, the batch fills through pages of 1000, 1000 and 560. Ids without an
                // item leave a gap that a further page fills. The size is at least 1, because a
                // full buffer is flushed at the end of each round.
                const size_t size = static_cast<size_t>(
                    std::min(kMaxPageSize, std::max(kBatchSize, delivered) - buffer->GetCount()));
                page.clear();
                // The size is tested before Next, so no row is fetched and then dropped when the
                // page is full. When the rows run out, more turns false: the short page is still
                // loaded, and the outer loop then ends.
                while (page.size() < size && (more = fResultSet->Next()))
                    page.push_back(fResultSet->GetString(1));
                if (page.empty()) break;
                for (TRef<IPlaylistItem>& item : fPageLoader(page))
                    buffer->Add(item);
                if (buffer->GetCount() >= std::max(kBatchSize, delivered)) flush();
            }
        } else {
            while (!fThread->Terminated() && fResultSet->Next()) {
                // Each row takes the database's bracket separately, so other callers can get in
                // between two hits. An error from one item ends the whole search.
                buffer->Add(fDatabase->CreatePlaylistItem(fResultSet->GetString(1)));
                if (buffer->GetCount() >= std::max(kBatchSize, delivered)) flush();
            }
        }
        // Delivers the last, partly filled batch: 25 hits arrive as 10, 10 and 5.
        if (buffer->GetCount() > 0) flush();
    } catch (const std::exception& e) {
        SystemLogError(fmt::sprintf(_(kErrorSearchingDatabase), fDatabase->GetUniqueID(), e.what()));
    }
    // Cleared before the message goes out, so a listener that asks IsActive in response gets
    // false.
    fActive = 0;
    Notify(kMsgSearchDone);
    // Let go of the rows and the database while the handler may live on.
    fResultSet.Reset();
    fPageLoader = nullptr;
    fThread->Terminate();
}

} // namespace korvandi
