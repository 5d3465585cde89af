// Feeds arbitrary bytes to the playlist document reader, the way a playlist
// file or the clipboard is read, and checks that what loads writes to XML,
// reads back and writes again to the same text, and that a document that
// fails to load leaves the list as it was. The bytes are read twice: as they
// are, and with each line's first byte chosen among fragments of the
// document's elements and attributes (the parser is a library the fuzzer
// cannot look into, so it would hardly find them itself).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../support/stub_file_item.h"
#include "core/base/system_log.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"

using namespace korvandi;

namespace {

class TFuzzFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TFuzzFileItem::ClassInfo =
    PlaylistItemClassInfo<TFuzzFileItem>("TFuzzFileItem", "File", "File");

class TFuzzBreakItem final : public TPlaylistItem, public virtual IBreakPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TFuzzBreakItem::ClassInfo =
    PlaylistItemClassInfo<TFuzzBreakItem>("TFuzzBreakItem", "Break", "Automation Break Point");

constexpr const char* kFragments[] = {
    "<Playlist",
    "<PlaylistItem Class=\"File\"",
    "<PlaylistItem Class=\"Break\"",
    "<MP3File",
    " ID=\"{A}\"",
    " State=\"History\"",
    " State=\"Playing\"",
    " Customized=\"true\"",
    " OriginalHash=\"",
    " BaseTime=\"2026-12-12 ",
    " Tag=\"",
    " Title=\"",
    "<Title>",
    "<Duration>",
    "<Timing>Hard</Timing><FixTime>",
    "</PlaylistItem>",
    "</Playlist>",
    "\">",
    "/>",
    "",
};

struct TFixture {
    TRef<test::TFakeInstance> Instance = test::TFakeInstance::Create();
    TRef<TPlaylist> List, Back;
    TFixture() {
        // Unreadable base times are reported to the system log: not worth a line per input.
        SetSystemLogProc([](TLogCategory, const std::string&) {});
        IFactory& factory = *Instance->GetFactory();
        factory.RegisterClass(IPlaylistItem::IID, TFuzzFileItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TFuzzBreakItem::ClassInfo.GetFactoryClass(), 0);
        List = CreateObject<TPlaylist>(Instance);
        Back = CreateObject<TPlaylist>(Instance);
    }
};

void Check(TFixture& ioFixture, std::string_view iBytes) {
    TRef<IXMLDocument> document;
    TRef<IXMLElement> root = test::DocumentRoot(iBytes, document);
    if (!root) return;
    const std::string before = ioFixture.List->GetXMLUTF8(ofNone, true);
    try {
        ioFixture.List->LoadFromXML(root);
    } catch (const Exception&) {
        // A refused document changes nothing.
        if (ioFixture.List->GetXMLUTF8(ofNone, true) != before) std::abort();
        return;
    }
    const std::string written = ioFixture.List->GetXMLUTF8(ofNone, true);
    ioFixture.Back->LoadFromXML(LoadXMLFromString(written)->GetDocumentElement());
    if (ioFixture.Back->GetCount() != ioFixture.List->GetCount()) std::abort();
    if (ioFixture.Back->GetXMLUTF8(ofNone, true) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    static TFixture fixture;
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(fixture, bytes);
    Check(fixture, fuzz::WithLineStarts(bytes, kFragments, ""));
    return 0;
}
