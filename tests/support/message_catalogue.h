#pragma once

// Message catalogues made at test time, and environment variables set for a
// scope, for tests of translated display texts.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace korvandi::test {

// Writes a GNU message catalogue (.mo) without a hash table.
inline void WriteCatalogue(const std::filesystem::path& iFile, std::map<std::string, std::string> iEntries) {
    iEntries[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const auto count = static_cast<uint32_t>(iEntries.size());
    const uint32_t stringsAt = 28 + 16 * count;
    std::string data;
    auto put = [&](uint32_t iValue) {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>(iValue >> (8 * i) & 0xFF);
    };
    for (uint32_t field : {0x950412deu, 0u, count, 28u, 28 + 8 * count, 0u, stringsAt})
        put(field);
    std::string strings;
    for (bool translations : {false, true}) {
        for (const auto& [original, translation] : iEntries) {
            const std::string& text = translations ? translation : original;
            put(static_cast<uint32_t>(text.size()));
            put(stringsAt + static_cast<uint32_t>(strings.size()));
            strings += text;
            strings += '\0';
        }
    }
    std::filesystem::create_directories(iFile.parent_path());
    std::ofstream(iFile, std::ios::binary) << data << strings;
}

// Sets an environment variable for a scope.
class TScopedEnv {
public:
    TScopedEnv(const char* iName, const char* iValue) : fName(iName) {
        if (const char* old = std::getenv(iName)) fSaved = old;
        setenv(iName, iValue, 1);
    }
    ~TScopedEnv() {
        if (fSaved)
            setenv(fName, fSaved->c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    std::optional<std::string> fSaved;
};

} // namespace korvandi::test
