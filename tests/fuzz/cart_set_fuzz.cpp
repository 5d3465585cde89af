// Feeds arbitrary bytes to the cart wall window's cart set reader, the way a
// .kvc file is loaded, into a wall of 3 × 2 carts whose first cart holds an
// item before every load. A file that does not parse, or has no root, must
// raise and leave every cart as it was; a file that was read must write a
// set that reads back and writes again to the same text. The bytes are read
// twice: as they are, and with each line's first byte chosen among fragments
// of the set's elements (the XML parser is a library the fuzzer cannot look
// into).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../support/headless_engine.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/cart_wall_form.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kFragments[] = {
    "<KorvandiCartwall Version=\"2\">",
    "</KorvandiCartwall>",
    "<CartWall>",
    "<Cartwall>",
    "</CartWall>",
    "<CartSlot><Stack>",
    "</Stack>",
    "<Triggers><Trigger type=\"START\" player=\"",
    "<Trigger type=\"FADE\">",
    "</Triggers></CartSlot>",
    "<EmptySlot/>",
    "<CartSlot><Content>",
    "</Content></CartSlot>",
    "<PlaylistItem Class=\"File\"><Filename>/a.mp3</Filename>",
    "<PlaylistItem Class=\"Break\"><Title>",
    "<PlaylistItem Class=\"Container\"><Playlist>",
    "</Playlist></PlaylistItem>",
    "</PlaylistItem>",
    "<Duration>",
    "\">",
    "/>",
    "",
};

TCartWallControl& Wall() {
    // One wall for the whole run: its instance's dispatcher threads are costly to start.
    static TCartWallControl* wall = [] {
        THeadlessInstance::Prepare();
        THeadlessInstance* instance = MakeRef<THeadlessInstance>().Detach();
        instance->fConfig->WriteInteger(ccMain, "Cartwall", "PlayerCountX", 3);
        instance->fConfig->WriteInteger(ccMain, "Cartwall", "PlayerCountY", 2);
        return TCartWallControl::Create(TRef<IInstanceData>(instance)).Detach();
    }();
    return *wall;
}

std::string Written(TCartWallControl& iWall) {
    const std::string file = RunFolder() + "written.kvc";
    SaveCartSetFile(iWall, file);
    return LoadXMLFromFile(file)->GetXML(ofNone);
}

void Check(std::string_view iBytes) {
    TCartWallControl& wall = Wall();
    wall.CloseAll();
    wall.GetPlayer(0)->GetStack()->Add(wall.GetInstance()->GetFactory()->CreatePlaylistItemFromXMLString(
        "<PlaylistItem Class=\"Silence\"><Title>Kept</Title><Duration>5</Duration></PlaylistItem>"));
    const std::string before = Written(wall);

    const std::string file = RunFolder() + "input.kvc";
    WriteBytes(file, iBytes);
    bool parses = true;
    try {
        parses = LoadXMLFromFile(file)->GetDocumentElement() != nullptr;
    } catch (const Exception&) {
        parses = false;
    }
    try {
        LoadCartSetFile(wall, file);
    } catch (const Exception&) {
        if (!parses && Written(wall) != before) Fail("an unreadable set changed the carts", iBytes);
        return;
    }
    if (!parses) Fail("an unreadable set was read", iBytes);
    const std::string written = Written(wall);
    LoadCartSetFile(wall, RunFolder() + "written.kvc");
    const std::string again = Written(wall);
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
    return 0;
}
