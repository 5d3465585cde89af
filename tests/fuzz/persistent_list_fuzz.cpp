// Feeds arbitrary bytes to the persistent-list loader the way a list document
// is read (notes, and boxes holding lists of their own), and checks that what
// loaded saves, loads again and saves the same once the writer has normalised it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../core/fake_instance.h"
#include "../core/note_list.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    // One instance for the whole run: its dispatcher's threads are costly to start.
    static TFakeInstance* instance = [] {
        TFakeInstance* made = TFakeInstance::Create().Detach();
        RegisterNoteClasses(*made->GetFactory());
        return made;
    }();
    return *instance;
}

// The list saved with metadata, or "" when the text does not load.
std::string LoadAndSave(std::string_view iText, bool& oLoaded) {
    TRef<TNoteList> list = CreateObject<TNoteList>(TRef<IInstanceData>(&Instance()));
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
    return list->GetXMLUTF8(ofNone, true);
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
