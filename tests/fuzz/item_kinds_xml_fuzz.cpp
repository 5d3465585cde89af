// Feeds arbitrary bytes to the factory as an item element, with every item
// kind of the playlist model registered, and checks that an item that was
// read writes a text that reads back to the same item: written again, and as
// a copy, it gives the very same text. An input that starts with a byte below
// 4 is wrapped into a container's content first (the byte picks how), so the
// run spends its time inside the nested kinds as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/contracts/playlist_contracts.h"
#include "fuzz_support.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item_classes.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

IFactory& Factory() {
    return *OneInstance([](TFakeInstance& iInstance) {
                RegisterPlaylistItemClasses(*iInstance.GetFactory());
                RegisterCueDataItemClasses(*iInstance.GetFactory());
            }).GetFactory();
}

// The item read from iText, or null when the text is no item the factory reads.
TRef<IPlaylistItem> Read(std::string_view iText) {
    try {
        return Factory().CreatePlaylistItemFromXMLString(iText);
    } catch (const Exception&) {
        return nullptr;
    }
}

// Shows what differed before the run stops.
[[noreturn]] void Fail(const char* iWhat, const std::string& iWritten, const std::string& iThen) {
    std::fprintf(stderr, "%s\nwritten: %s\nthen:    %s\n", iWhat, iWritten.c_str(), iThen.c_str());
    std::abort();
}

// The input as an item element: as it stands, or its rest placed into a
// container, into a region container's content for the region the next byte
// names, or into both nested.
std::string ItemText(std::string_view iInput) {
    if (iInput.empty() || static_cast<unsigned char>(iInput[0]) > 3) return std::string(iInput);
    const int how = iInput[0];
    iInput.remove_prefix(1);
    const std::string region = iInput.empty() ? "1" : std::to_string(static_cast<unsigned char>(iInput[0]));
    const std::string container = "<PlaylistItem Class=\"Container\"><Playlist>";
    const std::string regions =
        "<PlaylistItem Class=\"RegionContainer\"><RegionContent Region=\"" + region + "\">";
    if (how != 0 && !iInput.empty()) iInput.remove_prefix(1);
    const std::string body(iInput);
    switch (how) {
    case 0:
        return container + body + "</Playlist></PlaylistItem>";
    case 1:
        return regions + body + "</RegionContent><AutoFill>Silence</AutoFill></PlaylistItem>";
    case 2:
        return container + regions + body + "</RegionContent></PlaylistItem></Playlist></PlaylistItem>";
    default:
        return regions + container + body + "</Playlist></PlaylistItem></RegionContent></PlaylistItem>";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TRef<IPlaylistItem> item = Read(ItemText(std::string_view(reinterpret_cast<const char*>(iData), iSize)));
    if (!item) return 0;
    const std::string written = item->GetFilteredXML({});
    TRef<IPlaylistItem> again = Read(written);
    if (!again) Fail("what the item wrote does not read", written, "");
    if (const std::string rewritten = again->GetFilteredXML({}); rewritten != written)
        Fail("read back, the item writes another text", written, rewritten);
    TRef<IPlaylistItem> copy = Supports<IPlaylistItem>(Factory().CreatePlaylistItemFromXMLString(
        "<PlaylistItem Class=\"" + item->GetObjectClassID() + "\"/>"));
    copy->Assign(item);
    if (const std::string copied = copy->GetFilteredXML({}); copied != written)
        Fail("a copy writes another text", written, copied);
    return 0;
}
