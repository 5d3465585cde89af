// The item dialogs of the program's own instance:
//   BM_ItemDialogOpen      the item properties dialog of a file item made,
//                          shown and idle, without pre-listening (its pages,
//                          the graphical cue editor among them), then freed
//   BM_MassEditApply       one "Apply" of mass edit (the title) over the copy
//                          of 1,000 selected items, until the copy has
//                          announced and recalculated it and the dialog's
//                          view has taken it in

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <memory>

#include "audio/sound/wave_writer.h"
#include "core/object/factory.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/mass_edit_item_form.h"
#include "playlist/playlist_item_metadata.h"
#include "started_instance.h"

namespace {

using namespace korvandi;

struct TItemDialogRig : bench::TStartedInstance {
    TRef<IPlaylistItem> item;

    TItemDialogRig() {
        const std::string file = folder.File("tone.wav");
        TWaveWriter writer(file, {8000, 1}, TWaveSampleFormat::Int16);
        std::vector<float> samples(8000 * 30);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 20) % 2 ? 0.25f : -0.25f;
        writer.Write(samples.data(), samples.size());
        writer.Close();
        item = instance->GetFactory()->CreatePlaylistItemFromFile(file, TFileImportTasks{fitDuration});
        Settle();
    }
    ~TItemDialogRig() override {
        item.Reset();
        Settle();
    }
};

void BM_ItemDialogOpen(benchmark::State& state) {
    TItemDialogRig rig;
    for (auto _ : state) {
        auto* dialog = new TEditPlaylistItemForm(nullptr, rig.instance, rig.item, nullptr, false, false, false);
        dialog->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog);
        state.PauseTiming();
        delete dialog;
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ItemDialogOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MassEditApply(benchmark::State& state) {
    TItemDialogRig rig;
    const TRef<IPlaylist> selection = rig.instance->GetFactory()->CreateTemporaryPlaylist();
    for (int i = 0; i < 1000; ++i) {
        TRef<IPlaylistItem> each =
            rig.instance->GetFactory()->CreatePlaylistItemFromXMLString("<PlaylistItem Class=\"Silence\"/>");
        each->SetDuration(30);
        selection->Add(each);
    }
    TMassEditItemForm dialog(nullptr, selection, rig.instance);
    int round = 0;
    rig.Settle();
    for (auto _ : state) {
        dialog.TitleEdit()->setText(QString("Title %1").arg(++round));
        dialog.ApplyTitle();
        rig.Settle();
    }
}
BENCHMARK(BM_MassEditApply)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
