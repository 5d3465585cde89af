// Feeds arbitrary bytes to the reading of the screen objects' file
// ("screenobjects.ini", sections "ScreenObject0", "ScreenObject1" ...) the way
// the on-air main window loads its list, on an instance that knows no screen
// object class the file names: every section is then kept as it was read and
// written back when the list is saved. Checks: nothing is lost, the sections
// with keys read the same after the save, in their order (a section without
// keys keeps no place). The bytes are read twice: as
// they are, and with each line's first byte chosen among the file's sections
// and keys.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../support/headless_engine.h"
#include "core/base/text.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playout/gui/tool_window.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kLineStarts[] = {
    "[ScreenObject0]", "[ScreenObject1]", "[ScreenObject2]", "[screenobject1]", "Type=",
    "Type=TBassStreamingToolWindowForm", "Align=Bottom", "BorderWidth=", "BorderColor=$", "AutoHide=On",
    "RemoteID=", "AlwaysShowLevel=", "",
};

THeadlessInstance& Instance() {
    static THeadlessInstance* instance = [] {
        THeadlessInstance::Prepare();
        return MakeRef<THeadlessInstance>().Detach();
    }();
    return *instance;
}

using TSections = std::vector<std::map<std::string, std::string>>;

// The keys of the list's sections as the configuration reads them, in the
// list's order; sections without keys are left out.
TSections Read(IConfiguration& iConfig) {
    TSections sections;
    for (int n = 0;; ++n) {
        const std::string section = "ScreenObject" + std::to_string(n);
        if (!iConfig.SectionExists(kScreenObjectsCategory, section)) break;
        std::map<std::string, std::string> keys;
        for (const std::string& line : iConfig.ReadSectionValues(kScreenObjectsCategory, section)) {
            const size_t separator = line.find('=');
            if (separator == std::string::npos) continue;
            const std::string key = line.substr(0, separator);
            // Keys are found regardless of letter case.
            keys[LowerCase(key)] = iConfig.ReadStringSafe(kScreenObjectsCategory, section, key, "");
        }
        if (!keys.empty()) sections.push_back(std::move(keys));
    }
    return sections;
}

void Check(std::string_view iBytes) {
    THeadlessInstance& instance = Instance();
    IConfiguration& config = *instance.fConfig;
    config.EraseCategory(kScreenObjectsCategory);
    WriteBytes(instance.fFolder.Path() + kScreenObjectsCategory + ".ini", iBytes);

    const TSections before = Read(config);
    {
        TRef<TToolWindowList> list = CreateObject<TToolWindowList>(TRef<IInstanceData>(&instance));
        list->Load();
        list->Save();
    }
    if (Read(config) != before) Fail("saving the screen objects lost keys", iBytes);
    config.EraseCategory(kScreenObjectsCategory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    Check(fuzz::WithLineStarts(bytes, kLineStarts, "\n"));
    return 0;
}
