// Feeds arbitrary bytes to the action list reader the way an action list
// document is read, with every built-in action class registered, and checks
// that what loaded saves, loads again and saves the same once the writer has
// normalised it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "list_round_trip.h"
#include "playlist/playlist.h"
#include "playout/core_module.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        CreateObject<TCoreModule>(TRef<IInstanceData>(&iInstance))->Initialize();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    CheckListRoundTrip(
        std::string_view(reinterpret_cast<const char*>(iData), iSize),
        [] { return Instance().GetFactory()->CreateActionList(); }, false);
    return 0;
}
