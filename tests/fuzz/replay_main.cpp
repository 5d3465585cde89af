// The driver of a fuzz target in the normal build: runs the target's entry
// point once on each input named on the command line, as libFuzzer replays
// a corpus, so that the seeds and the inputs kept from earlier findings are
// checked by every build, without libFuzzer.
//   <target> <file or folder>...
// A folder stands for its regular files, in the order of their names. Each
// input is handed over in a buffer of exactly its size, so that a sanitizer
// build sees a read past its end. The target reports a broken rule by
// aborting, as it does under libFuzzer. The files a target writes go to a
// folder of the run's own (TMPDIR while it runs), removed at its end.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* ioArgc, char*** ioArgv);

namespace {

namespace fs = std::filesystem;

// The inputs named by iArgs; false (with a message) when one names nothing.
bool CollectInputs(const std::vector<std::string>& iArgs, std::vector<fs::path>& oInputs) {
    for (const std::string& arg : iArgs) {
        std::error_code error;
        if (fs::is_directory(arg, error)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(arg, error))
                if (entry.is_regular_file(error)) files.push_back(entry.path());
            if (error) {
                std::fprintf(stderr, "cannot read the folder %s: %s\n", arg.c_str(), error.message().c_str());
                return false;
            }
            std::sort(files.begin(), files.end());
            oInputs.insert(oInputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(arg, error)) {
            oInputs.emplace_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

bool ReadInput(const fs::path& iPath, std::vector<uint8_t>& oBytes) {
    std::ifstream file(iPath, std::ios::binary);
    if (!file) return false;
    oBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// A folder of the run's own, made TMPDIR for the target, removed at the end.
class TRunFolder {
public:
    TRunFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvandi-replay-XXXXXX";
        if (mkdtemp(pattern.data())) {
            fPath = pattern;
            setenv("TMPDIR", fPath.c_str(), 1);
        }
    }
    ~TRunFolder() {
        std::error_code ignored;
        if (!fPath.empty()) fs::remove_all(fPath, ignored);
    }
    bool Made() const { return !fPath.empty(); }

private:
    std::string fPath;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<fs::path> inputs;
    if (!CollectInputs(args, inputs)) return 2;
    TRunFolder folder;
    if (!folder.Made()) {
        std::perror("cannot make a temporary folder");
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<uint8_t> bytes;
    for (const fs::path& input : inputs) {
        if (!ReadInput(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        // Named before it runs, so that a crash says which input it was.
        std::fprintf(stderr, "Running: %s\n", input.c_str());
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    }
    std::fprintf(stderr, "Executed %zu inputs\n", inputs.size());
    return 0;
}
