// Copy and paste of 1,000 playlist items in a persistent list view (offscreen):
// the view's Copy (the list's XML under its format and as text), the
// playlist's copy with metadata and file list, and Paste into the view (the
// clipboard read and parsed, the items made and inserted, the view following
// and repainting). Targets: copying within 50 ms, pasting within 150 ms.

#include <benchmark/benchmark.h>

#include "gui_application.h"
#include <QClipboard>

#include <memory>
#include <string>

#include "core/base/main_thread.h"
#include "gui/clipboard.h"
#include "gui/persistent_list_tree_view.h"
#include "platform/clock.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kItems = 1000;

class TTitleView final : public TPersistentListTreeView {
public:
    TTitleView(TRef<IInstanceData> iInstance) : TPersistentListTreeView(nullptr, std::move(iInstance)) {
        SetListChangeType(kMsgPlaylistChange);
        SetItemChangeTypes(kMsgPlaylistListItemChange, kMsgPlaylistMetadataChange);
    }
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override {
        auto item = Supports<IPlaylistItem>(iNode->Item);
        if (!item) return {};
        return iColumn == 0 ? QString::fromStdString(item->GetTitle()) : QString::number(iNode->Row + 1);
    }
};

// A shown view on a playlist of kItems file items, all of them selected.
struct TRig {
    TRig() {
        bench::GuiApplication();
        RegisterPlaylistItemClasses(*instance->GetFactory());
        RegisterFilePlaylistItemClass(*instance->GetFactory());
        list = CreateObject<TPlaylist>(instance);
        list->BeginUpdate();
        for (int i = 0; i < kItems; ++i) {
            auto item = CreateObject<TFilePlaylistItem>(instance);
            item->SetTitle("Title of the song " + std::to_string(i));
            item->GetArtists()->Add("Artist " + std::to_string(i));
            item->SetFilename("/music/archive/Artist " + std::to_string(i) + " - Title of the song.mp3");
            list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        }
        list->EndUpdate();
        view = std::make_unique<TTitleView>(instance);
        view->Model().SetColumns({"Title", "Number"});
        view->SetList(TRef<IBaseList>(static_cast<IPlaylist*>(list.Get())));
        view->resize(1280, 800);
        bench::ShowExposed(*view);
        view->selectAll();
        Settle();
    }
    ~TRig() {
        view.reset();
        list.Reset();
        Settle();
        QGuiApplication::clipboard()->clear();
    }
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        QCoreApplication::processEvents();
        if (view) view->viewport()->repaint();
    }

    TRef<TFakeInstance> instance = TFakeInstance::Create();
    TRef<TPlaylist> list;
    std::unique_ptr<TTitleView> view;
};

void BM_PersistentListView_Copy1000(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        rig.view->CopySelection();
        rig.Settle();
    }
}
BENCHMARK(BM_PersistentListView_Copy1000)->Unit(benchmark::kMillisecond);

void BM_CopyItemsToClipboard1000(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        CopyItemsToClipboard(rig.list);
        rig.Settle();
    }
}
BENCHMARK(BM_CopyItemsToClipboard1000)->Unit(benchmark::kMillisecond);

void BM_PersistentListView_Paste1000(benchmark::State& state) {
    TRig rig;
    rig.view->CopySelection();
    // Pasted before the row in the middle.
    rig.view->selectionModel()->setCurrentIndex(rig.view->Model().index(kItems / 2, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    rig.Settle();
    for (auto _ : state) {
        rig.view->PasteClipboard();
        rig.Settle();
        state.PauseTiming();
        {
            TUpdateBracket update(*rig.list);
            for (int i = 0; i < kItems; ++i)
                rig.list->Delete(kItems / 2);
        }
        rig.Settle();
        state.ResumeTiming();
    }
    if (rig.list->GetCount() != kItems) state.SkipWithError("the pasted items were not removed");
}
BENCHMARK(BM_PersistentListView_Paste1000)->Unit(benchmark::kMillisecond);

} // namespace
