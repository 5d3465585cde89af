#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A fresh folder under the temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvandi-app-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        fPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing separator.
    std::string Path() const { return fPath + "/"; }

    // Writes a file (a path relative to the folder), creating its folders.
    std::string WriteFile(const std::string& iName, const std::string& iText = {}) const {
        const std::filesystem::path file = std::filesystem::path(fPath) / iName;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << iText;
        return file.string();
    }

private:
    std::string fPath;
};

inline std::string ReadWholeFile(const std::string& iPath) {
    std::ifstream in(iPath);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
