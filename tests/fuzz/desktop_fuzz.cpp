// Feeds arbitrary bytes to the engine's desktop reader, the way a desktop or
// template file is opened, with two playlists that save their event lists
// and a cart wall that is saved with desktops. A desktop that was read must
// write a document that reads back and writes again to the same text. The
// bytes are read twice: as they are, and with each line's first byte chosen
// among fragments of the desktop's elements (the XML parser is a library the
// fuzzer cannot look into).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../support/headless_engine.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playout/playback_engine.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kFragments[] = {
    "<Korvandi Version=\"5\">",
    "<PlaybackControl>",
    "</PlaybackControl>",
    "<Playlist",
    "<PlaylistItem Class=\"File\"",
    "<PlaylistItem Class=\"Break\"",
    "<PlaylistItem Class=\"Container\"><Playlist>",
    " State=\"History\"",
    " ID=\"{A}\"",
    "<Title>",
    "</PlaylistItem>",
    "</Playlist>",
    "<EventList><Event>",
    "<Hour>",
    "<Description>",
    "<Expiration>",
    "</Event></EventList>",
    "<CartWall>",
    "<CartSlot><Stack>",
    "</Stack><Triggers><Trigger type=\"START\" player=\"",
    "</Triggers></CartSlot>",
    "<EmptySlot/>",
    "</CartWall>",
    "\">",
    "/>",
    "",
};

TPlaybackEngine& Engine() {
    // One engine for the whole run: its playlists' threads are costly to start.
    static TPlaybackEngine* engine = [] {
        THeadlessInstance::Prepare();
        THeadlessInstance* instance = MakeRef<THeadlessInstance>().Detach();
        instance->AddEventScheduler();
        instance->fConfig->WriteInteger(ccMain, "General", "PlaylistCount", 2);
        instance->fConfig->WriteOnOff(ccMain, "Playlist0", "SaveEvents", true);
        instance->fConfig->WriteOnOff(ccMain, "Cartwall", "SaveWithDesktop", true);
        TPlaybackEngine* made = TPlaybackEngine::Create(TRef<IInstanceData>(instance)).Detach();
        made->Initialize();
        return made;
    }();
    return *engine;
}

std::string Written(TPlaybackEngine& iEngine) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(iEngine.SaveAsXML(document, false));
    return document->GetXML(ofNone);
}

void Check(std::string_view iBytes) {
    TRef<IXMLDocument> document;
    TRef<IXMLElement> root = DocumentRoot(iBytes, document);
    if (!root) return;
    TPlaybackEngine& engine = Engine();
    try {
        engine.LoadFromXML(root);
    } catch (const Exception&) {
        return;
    }
    const std::string written = Written(engine);
    engine.LoadFromXML(LoadXMLFromString(written)->GetDocumentElement());
    const std::string again = Written(engine);
    if (again != written) {
        std::fprintf(stderr, "written: %s\nthen:    %s\n", written.c_str(), again.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    Check(fuzz::WithLineStarts(bytes, kFragments, ""));
    // A loaded desktop starts its players' loads on threads of their own: they
    // end before the next input, and before the run's end tears down what
    // they read.
    WaitUntilIdle(TVirtualClock::IdleLimit());
    return 0;
}
