/*
 * Names each folder after the process id and a running counter, so parallel processes and several
 * objects in one test do not share one. File() gives the full path of a name in the folder, and
 * Write() and Read() move whole files as raw bytes.
 */
#pragma once

// A fresh folder under the system's temporary folder, removed with its content.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvandi::test {

class TTempFolder {
public:
    TTempFolder() {
        static std::atomic<int> counter{0};
        fPath = std::filesystem::temp_directory_path() /
                ("korvandi-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a killed run may have left a folder of this name.
        std::filesystem::remove_all(fPath);
        std::filesystem::create_directories(fPath);
    }
    ~TTempFolder() {
        // With an error_code, a failed removal does not throw; an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing "/".
    std::string Path() const { return fPath.string() + "/"; }
    std::string File(const std::string& iName) const { return (fPath / iName).string(); }

    void Write(const std::string& iName, const std::string& iBytes) const {
        std::ofstream(File(iName), std::ios::binary) << iBytes;
    }
    std::string Read(const std::string& iName) const {
        std::ifstream in(File(iName), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path fPath;
};

} // namespace korvandi::test
