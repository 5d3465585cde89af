// A database answered by a script. Target: 10,000 CreatePlaylistItem calls
// through a connected script database, each one a call of the script's
// routine that makes a file item, within 1 s.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/script_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

void BM_ScriptDatabaseCreatePlaylistItem(benchmark::State& state) {
    TTempFolder folder;
    std::filesystem::create_directory(folder.Path() + kConfigFolderName);
    TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(folder.Path());
    folder.WriteFile("catalogue.kvs", R"(
function CreatePlaylistItem(iID: string): IPlaylistItem;
var item: IFilePlaylistItem;
begin
  item := Factory.CreateFilePlaylistItem('/music/' + iID + '.mp3', []);
  item.SetTitle('Song ' + iID);
  Result := item;
end;

procedure SavePlaylistItem(iItem: IPlaylistItem);
begin
end;

begin
end.
)");
    {
        TRef<TScriptDatabase> db = CreateObject<TScriptDatabase>(instance);
        db->SetFilename(folder.File("catalogue.kvs"));
        db->SetActiveSync();
        constexpr int kCalls = 10000;
        for (auto _ : state) {
            for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(db->CreatePlaylistItem(std::to_string(i)));
        }
        state.counters["calls"] = kCalls;
        db->SetActive(false);
    }
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}
BENCHMARK(BM_ScriptDatabaseCreatePlaylistItem)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
