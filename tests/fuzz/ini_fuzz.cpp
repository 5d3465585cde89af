// Feeds arbitrary bytes to the INI reader the way a category file is loaded,
// and checks that what it holds writes back and reads again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/text.h"
#include "core/config/auto_save_mem_ini_file.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);

    TAutoSaveMemIniFile ini("/nonexistent/fuzz.ini");
    ini.SetText(TextFileBytesToUTF8(bytes));
    const std::string written = ini.GetText();

    TAutoSaveMemIniFile again("/nonexistent/fuzz.ini");
    again.SetText(written);
    if (again.GetText() != written) std::abort();

    // Every key reads back what a write stored, quotes and outer blanks included.
    const std::string value = TextFileBytesToUTF8(bytes.substr(0, bytes.find_first_of("\r\n")));
    constexpr std::string_view kDefault = "\x01 default";
    for (const std::string& section : ini.GetSections()) {
        for (const std::string& line : ini.ReadSectionValues(section)) {
            const size_t separator = line.find('=');
            if (separator == std::string::npos) continue;
            const std::string key = line.substr(0, separator);
            ini.ReadString(section, key, kDefault);
            if (value == kDefault || key.find('=') != std::string::npos) continue;
            ini.WriteString(section, key, value);
            if (ini.ReadString(section, key, kDefault) != value) std::abort();
        }
    }
    return 0;
}
