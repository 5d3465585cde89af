/*
 * Times ExpandVariables on one long pattern. The benchmark makes a fake instance and one file
 * item, fills in the item's fields, then expands the same pattern with the same arguments on each
 * pass. The item's class returns a constant filename, and the result goes to DoNotOptimize so that
 * the call is not dropped.
 */
#include <benchmark/benchmark.h>

#include "core/base/strings_adapter.h"
#include "platform/clock.h"
#include "core/instance/placeholders.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/stub_file_item.h"

namespace {

using namespace korvandi;

class TBenchFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
    std::string GetFilename() override { return "/music/Artist - Song.mp3"; }
};
const TClassInfo TBenchFileItem::ClassInfo =
    PlaylistItemClassInfo<TBenchFileItem>("TBenchFileItem", "File", "File");

// A play-log line with 20 placeholders: date and time, caller and instance
// texts and item fields, without tag data (which reads the file).
void BM_ExpandVariables20(benchmark::State& state) {
    auto instance = test::TFakeInstance::Create();
    {
        // The item lives in an inner block so that this reference is gone before WaitUntilIdle
        // runs, while the instance still exists.
        TRef<IPlaylistItem> item = CreateObject<TBenchFileItem>(instance);
        item->SetTitle("Song");
        item->GetArtists()->Add("Artist");
        item->SetComment("Comment");
        item->SetDatabaseID("1234");
        item->SetItemType(pitMusic);
        item->SetEndType("Fade");
        item->SetCuePosition(ptFadeOut, 181.25);
        const std::string pattern = "%Y-%M-%D %h:%m:%s W%W %T{hh:nn} %g %R{Station} %C %U %a - %b %d %e "
                                    "%c{FadeOut} %E %I %3";
        // Fixed rather than read from the clock, so each iteration expands the same moment.
        const TDateTime now = 45356.58876;
        for (auto _ : state)
            benchmark::DoNotOptimize(ExpandVariables(pattern, *instance, item.Get(), now, 183.456, "Played"));
    }
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_ExpandVariables20);

} // namespace
