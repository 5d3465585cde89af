#pragma once

// A fresh folder under the system's temporary folder, removed with its content.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace korvandi::test {

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvandi-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        fPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing "/".
    std::string Path() const { return fPath.string() + "/"; }
    std::string File(const std::string& iName) const { return (fPath / iName).string(); }

    // Writes a file (a path relative to the folder), creating its folders; returns its path.
    std::string WriteFile(const std::string& iName, const std::string& iBytes = {}) const {
        const std::filesystem::path file = fPath / iName;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << iBytes;
        return file.string();
    }
    void Write(const std::string& iName, const std::string& iBytes) const { WriteFile(iName, iBytes); }
    std::string Read(const std::string& iName) const;

private:
    std::filesystem::path fPath;
};

inline std::string ReadWholeFile(const std::string& iPath) {
    std::ifstream in(iPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string TTempFolder::Read(const std::string& iName) const {
    return ReadWholeFile(File(iName));
}

} // namespace korvandi::test
