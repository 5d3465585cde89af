// Loading and saving the XML of a persistent list of 10,000 items, each with
// its metadata (the size of a long playlist). Target: each under 50 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "support/fake_instance.h"
#include "platform/clock.h"
#include "support/note_list.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kItems = 10000;

TRef<TNoteList> MakeList(const TRef<TFakeInstance>& iInstance) {
    auto list = CreateObject<TNoteList>(iInstance);
    list->BeginUpdate();
    for (int i = 0; i < kItems; ++i) {
        auto note = CreateObject<TNoteItem>(iInstance);
        note->SetTitle("Artist " + std::to_string(i) + " - Title of the song");
        note->SetNumber(i);
        list->Mark(list->Add(note))->SetMark(i % 7);
    }
    list->EndUpdate();
    return list;
}

// Parsing the document text and making every item and its metadata.
void BM_PersistentList_Load(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    RegisterNoteClasses(*instance->GetFactory());
    const std::string xml = MakeList(instance)->GetXMLUTF8(ofIndent, true);
    auto list = CreateObject<TNoteList>(instance);
    for (auto _ : state) {
        list->LoadFromXML(LoadXMLFromString(xml)->GetDocumentElement());
        benchmark::DoNotOptimize(list->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    list.Reset();
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_PersistentList_Load)->Unit(benchmark::kMillisecond);

// Building the document and writing it as indented text.
void BM_PersistentList_Save(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    auto list = MakeList(instance);
    for (auto _ : state)
        benchmark::DoNotOptimize(list->GetXMLUTF8(ofIndent, true));
    state.SetItemsProcessed(state.iterations() * kItems);
    list.Reset();
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_PersistentList_Save)->Unit(benchmark::kMillisecond);

} // namespace
