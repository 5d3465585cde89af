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

// The list saved, or "" when the text does not load.
std::string LoadAndSave(std::string_view iText, bool& oLoaded) {
    TRef<IActionList> list = Instance().GetFactory()->CreateActionList();
    oLoaded = false;
    try {
        TRef<IXMLDocument> document = LoadXMLFromString(iText);
        if (TRef<IXMLElement> root = document->GetDocumentElement()) {
            list->LoadFromXML(root);
            oLoaded = true;
        }
    } catch (const Exception&) {
        // Broken documents fail with their error; whatever loaded before stays and must save.
    }
    return list->GetXMLUTF8(ofNone, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view text(reinterpret_cast<const char*>(iData), iSize);
    bool loaded = false;
    const std::string first = LoadAndSave(text, loaded);
    const std::string second = LoadAndSave(first, loaded);
    if (!loaded) std::abort(); // what the list wrote must load
    const std::string third = LoadAndSave(second, loaded);
    if (!loaded || third != second) std::abort();
    return 0;
}
