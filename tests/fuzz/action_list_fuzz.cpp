// Feeds arbitrary bytes to the action list reader the way an action list
// document is read, with every built-in action class registered, and checks
// that what loaded saves, loads again and saves the same once the writer has
// normalised it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../core/fake_instance.h"
#include "list_round_trip.h"
#include "playlist/playlist.h"
#include "playout/core_module.h"
#include "playout/playout_model.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    // One instance for the whole run: its dispatcher's threads are costly to start.
    static TFakeInstance* instance = [] {
        RegisterPlaylistModel();
        RegisterPlayoutModel();
        TFakeInstance* made = TFakeInstance::Create().Detach();
        CreateObject<TCoreModule>(TRef<IInstanceData>(made))->Initialize();
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    CheckListRoundTrip(
        std::string_view(reinterpret_cast<const char*>(iData), iSize),
        [] { return Instance().GetFactory()->CreateActionList(); }, false);
    return 0;
}
