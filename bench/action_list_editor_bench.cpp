// The action list editor (offscreen) loading an action list document of
// 1,000 actions and showing it: the file parsed, the actions made through the
// factory, the editor's rows built with their texts, and the view painted.
// Target: within 100 ms.

#include <benchmark/benchmark.h>

#include "gui_application.h"

#include <memory>
#include <string>

#include "config_gui/action_list_editor.h"
#include "core/base/main_thread.h"
#include "core/object/factory.h"
#include "platform/clock.h"
#include "playout/built_in_actions.h"
#include "support/fake_instance.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// The rig writes one document to a temporary file up front. Each timed pass then makes a fresh
// list, loads that file into it, hands it to the single editor kept across passes, and settles
// until the view is painted. Detaching the list and draining what that leaves behind run with the
// timer paused, so every pass begins with no list attached.
constexpr int kActions = 1000;

struct TRig {
    TRig() {
        bench::GuiApplication();
        for (const TClassInfo* info :
             {&TPlayFileAction::ClassInfo, &TAutomationNextAction::ClassInfo, &TDummyAction::ClassInfo})
            instance->GetFactory()->RegisterClass(IAction::IID, info->GetFactoryClass(), 0);
        TRef<IActionList> list = instance->GetFactory()->CreateActionList();
        {
            // The inner scope closes the update bracket before the list is saved.
            TUpdateBracket update(*list);
            for (int i = 0; i < kActions; ++i) {
                TRef<IInterface> action;
                // Three kinds of row by i % 3: 0 plays a file, 1 is a titled next action, 2 a next
                // action with only its offset. Over 0 to 999 that makes 334, 333 and 333.
                if (i % 3 == 0) {
                    auto play = CreateObject<TPlayFileAction>(instance);
                    play->SetData("/music/archive/Artist " + std::to_string(i) + " - Title of the song.mp3");
                    action = TRef<IInterface>(static_cast<IAction*>(play.Get()));
                } else {
                    auto next = CreateObject<TAutomationNextAction>(instance);
                    if (i % 3 == 1) next->SetTitle("Next item " + std::to_string(i));
                    next->SetTimeOffset(i);
                    action = TRef<IInterface>(static_cast<IAction*>(next.Get()));
                }
                list->Add(action);
            }
        }
        list->SaveToFile(file);
        editor = std::make_unique<TEditActionListForm>(nullptr, instance);
        editor->resize(480, 800);
        bench::ShowExposed(*editor);
        Settle();
    }
    ~TRig() {
        editor.reset();
        Settle();
    }
    // Handling a message can give the worker threads new work, so the two steps repeat until a
    // round handles none. The direct repaint puts painting inside the timed part; the null check
    // serves the destructor, which settles after the editor is gone.
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        QCoreApplication::processEvents();
        if (editor) editor->ActionListView()->viewport()->repaint();
    }

    // The order matters: file is built from folder, and since members are destroyed in reverse,
    // the folder outlives the rest.
    TTempFolder folder;
    std::string file = folder.File("thousand.kva");
    TRef<TFakeInstance> instance = TFakeInstance::Create();
    std::unique_ptr<TEditActionListForm> editor;
};

void BM_ActionListEditor_LoadAndShow1000(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        TRef<IActionList> list = rig.instance->GetFactory()->CreateActionList();
        list->LoadFromFile(rig.file);
        rig.editor->SetActionList(list);
        rig.Settle();
        if (rig.editor->ActionListView()->Model().rowCount() != kActions) state.SkipWithError("rows missing");
        state.PauseTiming();
        rig.editor->SetActionList(nullptr);
        // Dropped before settling, so that this reference is released off the clock.
        list.Reset();
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActionListEditor_LoadAndShow1000)->Unit(benchmark::kMillisecond);

} // namespace
