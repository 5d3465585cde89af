/*
 * Times one StartLog call on the HTTP, file and SQL back ends. Each benchmark makes a fake
 * instance, one item and one log object, switches the log on and configures it, then logs the same
 * item on each pass. Item and log sit in an inner block, so their references are dropped before
 * WaitUntilIdle, while the instance is still there. The two HTTP back ends share one template and
 * differ only in the class it creates.
 */
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/system_log.h"
#include "database/sql_connection.h"
#include "database/sql_play_log.h"
#include "logging/http_play_log.h"
#include "logging/play_log.h"
#include "platform/clock.h"
#include "playlist/items/playlist_item.h"
#include "support/fake_instance.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

class TBenchLogItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TBenchLogItem::ClassInfo =
    PlaylistItemClassInfo<TBenchLogItem>("TBenchLogItem", "Song", "Song");

// A loopback port nobody listens on: bound once, then let go.
int ClosedPort() {
    // The zeroed address leaves the port at 0, which makes the system pick a free one; getsockname
    // then reads back which. The socket never listens, so the port refuses connections.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket);
    return ntohs(address.sin_port);
}

// The logger thread's time per entry of an HTTP back end whose server is
// down: building the request and handing it to the pool. The failures are
// written to a log that drops them.
template <class TBackEnd> void HTTPEntryServerDown(benchmark::State& state) {
    // The previous log procedure is kept and put back as the last step, after WaitUntilIdle, so
    // that failures reported late are still dropped.
    const TSystemLogProc old = ExchangeSystemLogProc([](TLogCategory, const std::string&) {});
    auto instance = test::TFakeInstance::Create();
    {
        TRef<IPlaylistItem> item = CreateObject<TBenchLogItem>(instance);
        // An ampersand separates fields in a query string, so this title has to be encoded before
        // it can go into one.
        item->SetTitle("Song & Title");
        item->GetArtists()->Add("Artist");
        item->SetItemType(pitMusic);
        TRef<TBackEnd> log = CreateObject<TBackEnd>(instance);
        log->SetActive(true);
        log->SetBaseURL("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/log");
        log->GetParameters()->SetValue("title", "%b");
        log->GetParameters()->SetValue("artist", "%a");
        log->GetParameters()->SetValue("id", "%g");
        for (auto _ : state)
            log->StartLog(item, 0, "{8C5F3E2A-1B4D-4E6F-9A0B-1C2D3E4F5A6B}");
        // StartLog only hands the request over, so requests can still be queued when the timed
        // loop ends. They are drained here, outside the timing and while the log that owns the
        // lane is still held.
        while (log->Lane().Pool().Pending() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitUntilIdle(TVirtualClock::kIdleLimit);
    ExchangeSystemLogProc(old);
}

void BM_HTTPGetLogEntryServerDown(benchmark::State& state) {
    HTTPEntryServerDown<THTTPGetLogInterface>(state);
}
BENCHMARK(BM_HTTPGetLogEntryServerDown)->Unit(benchmark::kMicrosecond);

void BM_HTTPPostLogEntryServerDown(benchmark::State& state) {
    HTTPEntryServerDown<THTTPPostLogInterface>(state);
}
BENCHMARK(BM_HTTPPostLogEntryServerDown)->Unit(benchmark::kMicrosecond);

// Lines the file back end appends per second, each opened, written and closed.
void BM_FileLogLines(benchmark::State& state) {
    // Declared first and so destroyed last, after the log and the instance that work with files in
    // it.
    test::TTempFolder folder;
    auto instance = test::TFakeInstance::Create();
    {
        TRef<IPlaylistItem> item = CreateObject<TBenchLogItem>(instance);
        item->SetTitle("Song");
        item->GetArtists()->Add("Artist");
        item->SetItemType(pitMusic);
        TRef<TFileLogInterface> log = CreateObject<TFileLogInterface>(instance);
        log->SetActive(true);
        log->SetFilename(folder.Path() + "%Y-%M-%D.log");
        log->SetStartFormat("%Y-%M-%D %h:%m:%s%t%a%t%b%t%g");
        for (auto _ : state)
            log->StartLog(item, 0, "{8C5F3E2A-1B4D-4E6F-9A0B-1C2D3E4F5A6B}");
        // One StartLog call per iteration, so the items per second are log entries per second.
        state.SetItemsProcessed(state.iterations());
    }
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_FileLogLines);

// The SQL back end on an SQLite file: a connection of its own per entry, the
// insert, the commit and the close.
void BM_SQLLogEntrySQLite(benchmark::State& state) {
    test::TTempFolder folder;
    const std::string file = folder.Path() + "log.db";
    // The table has to exist before the first insert. This connection is not kept: the timed
    // entries do not use it.
    SQLConnect("zdbc:sqlite-3:" + file)
        ->CreateStatement()
        ->Execute("CREATE TABLE playlog (id VARCHAR, title VARCHAR)");
    auto instance = test::TFakeInstance::Create();
    {
        TRef<IPlaylistItem> item = CreateObject<TBenchLogItem>(instance);
        item->SetTitle("Song");
        item->SetItemType(pitMusic);
        TRef<TDatabaseLogInterface> log = CreateObject<TDatabaseLogInterface>(instance);
        log->SetActive(true);
        // The same file as above, but without the zdbc: prefix that SQLConnect is given directly.
        log->SetURL("sqlite-3:" + file);
        // The placeholders stand without quotes, so turning the texts into valid SQL values is
        // left to the back end.
        log->SetStartStatement("INSERT INTO playlog (id, title) VALUES (%g, %b)");
        for (auto _ : state)
            log->StartLog(item, 0, "{8C5F3E2A-1B4D-4E6F-9A0B-1C2D3E4F5A6B}");
    }
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_SQLLogEntrySQLite)->Unit(benchmark::kMicrosecond);

} // namespace
