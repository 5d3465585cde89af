// A list tree view of 5,000 rows at 1280 x 800 (offscreen) following its
// list: the change message, the difference, the model's signals and the
// repaint of the visible rows. Targets: one row inserted, deleted or moved
// within 8 ms; a page scrolled within 8 ms; every row reversed within 300 ms.

#include <benchmark/benchmark.h>

#include "gui_application.h"
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

#include "core/base/main_thread.h"
#include "gui/list_tree_view.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/note_list.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kRows = 5000;

class TNoteListView final : public TObservableListTreeView {
public:
    using TObservableListTreeView::TObservableListTreeView;
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override {
        auto* note = dynamic_cast<TNoteItem*>(iNode->Item.Get());
        if (!note) return {};
        return iColumn == 0 ? QString::fromStdString(note->GetTitle()) : QString::number(iNode->Row + 1);
    }
};

// A shown view on a list of kRows notes, a few rows selected, one focused.
struct TRig {
    TRig() {
        bench::GuiApplication();
        list = CreateObject<TNoteList>(instance);
        list->BeginUpdate();
        for (int i = 0; i < kRows; ++i)
            list->Add(NewNote(i));
        list->EndUpdate();
        view = std::make_unique<TNoteListView>(nullptr, instance);
        view->Model().SetColumns({"Title", "Number"});
        view->SetList(list);
        view->resize(1280, 800);
        bench::ShowExposed(*view);
        QItemSelectionModel& selection = *view->selectionModel();
        for (int row : {10, 11, 12, 2600})
            selection.select(view->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.setCurrentIndex(view->Model().index(11, 0), QItemSelectionModel::NoUpdate);
        Settle();
    }
    ~TRig() {
        view.reset();
        list.Reset();
        Settle();
    }
    TRef<TNoteItem> NewNote(int iNumber) {
        auto note = CreateObject<TNoteItem>(instance);
        note->SetTitle("Artist " + std::to_string(iNumber) + " - Title of the song");
        return note;
    }
    // The change message reaches the view, which follows and repaints.
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        if (view) view->viewport()->repaint();
    }

    TRef<TFakeInstance> instance = TFakeInstance::Create();
    TRef<TNoteList> list;
    std::unique_ptr<TNoteListView> view;
};

void BM_ListTreeView_InsertOne(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        rig.list->Insert(kRows / 2, rig.NewNote(-1));
        rig.Settle();
        state.PauseTiming();
        rig.list->Delete(kRows / 2);
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListTreeView_InsertOne)->Unit(benchmark::kMillisecond);

void BM_ListTreeView_DeleteOne(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        TRef<IInterface> item = rig.list->GetListItem(kRows / 2);
        rig.list->Delete(kRows / 2);
        rig.Settle();
        state.PauseTiming();
        rig.list->Insert(kRows / 2, item);
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListTreeView_DeleteOne)->Unit(benchmark::kMillisecond);

void BM_ListTreeView_MoveOne(benchmark::State& state) {
    TRig rig;
    bool down = true;
    for (auto _ : state) {
        if (down)
            rig.list->Move(100, 4000);
        else
            rig.list->Move(4000, 100);
        down = !down;
        rig.Settle();
    }
}
BENCHMARK(BM_ListTreeView_MoveOne)->Unit(benchmark::kMillisecond);

void BM_ListTreeView_ReverseAll(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        TRef<IBaseList> reversed = rig.list->CreateEmpty();
        for (int i = kRows; i-- > 0;)
            reversed->Add(rig.list->GetListItem(i));
        rig.list->Sync(reversed, false);
        rig.Settle();
    }
}
BENCHMARK(BM_ListTreeView_ReverseAll)->Unit(benchmark::kMillisecond);

// One page down (or back up at the end) and the repaint of the new rows.
void BM_ListTreeView_PageScroll(benchmark::State& state) {
    TRig rig;
    QScrollBar& bar = *rig.view->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar.value() + bar.pageStep();
        bar.setValue(next > bar.maximum() ? 0 : next);
        rig.view->viewport()->repaint();
    }
}
BENCHMARK(BM_ListTreeView_PageScroll)->Unit(benchmark::kMillisecond);

} // namespace
