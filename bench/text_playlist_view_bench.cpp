// The text playlist view of a 1,000-item playlist with start times, shown at
// 1280 x 800 (offscreen) with underrun rows on: an item inserted at the top
// moves every start time; the list's backtiming, its change message, the
// difference, the underrun rows and the repaint of the visible rows. Target:
// within 10 ms.

#include <benchmark/benchmark.h>

#include "gui_application.h"

#include <memory>
#include <string>

#include "core/base/main_thread.h"
#include "gui/text_playlist_view.h"
#include "platform/clock.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/services_instance.h"
#include "support/stub_file_item.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kItems = 1000;

class TBenchFileItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TBenchFileItem::ClassInfo =
    PlaylistItemClassInfo<TBenchFileItem>("TBenchFileItem", "BenchFile", "File");

// The rig keeps one instance, playlist and shown view for the whole run. Each change to the list
// has to be followed by Settle(), which lets the change reach the view before anything reads its
// rows.
struct TRig {
    TRig() {
        bench::GuiApplication();
        list = instance->GetFactory()->CreatePlaylist();
        list->BeginUpdate();
        // Times of day are fractions of a day, so 10.0 / 24 is 10:00.
        list->SetBaseTime(10.0 / 24);
        for (int i = 0; i < kItems; ++i)
            list->Add(NewItem(i));
        list->EndUpdate();
        view = std::make_unique<TTextPlaylistTreeView>(nullptr, TRef<IInstanceData>(instance));
        view->SetOptions({tpvoUnderrunRows, tpvoSortGlyphs});
        view->SetList(list);
        view->resize(1280, 800);
        bench::ShowExposed(*view);
        view->selectionModel()->setCurrentIndex(view->Model().index(5, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Settle();
    }
    // The view goes before the list it shows, and Settle() then works off what their release left
    // queued while the instance is not yet finalized. With the view gone, Settle() skips the
    // repaint.
    ~TRig() {
        view.reset();
        list.Reset();
        Settle();
        instance->Finalize();
    }
    // Durations run from 180 to 239 seconds. The benchmark passes -1, and as C++ keeps the sign of
    // a remainder, that item lasts 180 - 1 = 179 seconds.
    TRef<IInterface> NewItem(int iNumber) {
        auto item = CreateObject<TBenchFileItem>(TRef<IInstanceData>(instance));
        item->SetTitle("Title of the song number " + std::to_string(iNumber));
        item->GetArtists()->Add("Artist " + std::to_string(iNumber % 37));
        item->SetDuration(180 + iNumber % 60);
        return TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get()));
    }
    // Handling a message can give the threads new work, so the wait repeats until a round finds no
    // message to process. repaint() draws at once instead of queuing a paint event, which keeps
    // the drawing inside the measured time.
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        if (view) view->viewport()->repaint();
    }

    TRef<TServicesInstance> instance = TServicesInstance::Create();
    TRef<IPlaylist> list;
    std::unique_ptr<TTextPlaylistTreeView> view;
};

// The insertion at 0 pushes child 500 of the root to 501, so its old start text is compared with
// the text at 501; equal texts mean the times did not move.
void BM_TextPlaylistView_InsertAtTop(benchmark::State& state) {
    TRig rig;
    const std::string before =
        rig.view->GetNodeText(rig.view->Model().Root()->Children[500].get(), tpcTime).toStdString();
    for (auto _ : state) {
        rig.list->Insert(0, rig.NewItem(-1));
        rig.Settle();
        state.PauseTiming();
        if (rig.view->GetNodeText(rig.view->Model().Root()->Children[501].get(), tpcTime).toStdString() ==
            before)
            state.SkipWithError("the start times did not move with the insertion");
        // Untimed, this brings the list back to 1,000 items, so each pass starts alike and the
        // text in before stays valid.
        rig.list->Delete(0);
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextPlaylistView_InsertAtTop)->Unit(benchmark::kMillisecond);

} // namespace
