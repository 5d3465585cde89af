// Feeds arbitrary bytes to the persistent-list loader the way a list document
// is read (notes, and boxes holding lists of their own), and checks that what
// loaded saves, loads again and saves the same once the writer has normalised it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "list_round_trip.h"
#include "support/note_list.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) { RegisterNoteClasses(*iInstance.GetFactory()); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    CheckListRoundTrip(
        std::string_view(reinterpret_cast<const char*>(iData), iSize),
        [] { return CreateObject<TNoteList>(TRef<IInstanceData>(&Instance())); }, true);
    return 0;
}
