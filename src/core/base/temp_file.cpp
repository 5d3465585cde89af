#include "core/base/temp_file.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "core/base/errors.h"
#include "core/base/random.h"
#include "core/base/text.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

constexpr const char* kNamePrefix = "Korvandi-";

std::string RandomHexDigits(int iCount) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (int i = 0; i < iCount; ++i)
        digits += kHex[RandomBelow(16)];
    return digits;
}

std::atomic<void (*)(TTempFile&)> gReleaseHook{nullptr};

} // namespace

// Maps keys to live files without holding references. An entry may point to a
// file whose count has reached zero and whose destructor waits for the lock
// to remove it: lookups raise a count only from a non-zero value, and a
// destructor removes the entry only while it still points to its own file.
class TTempFileRegister {
public:
    static TTempFileRegister& Instance() {
        // Never destroyed: files released while the process ends still find it.
        static auto* instance = new TTempFileRegister;
        return *instance;
    }

    TRef<ITempFile> Find(const std::string& iKey) {
        std::lock_guard lock(fMutex);
        return FindLocked(iKey);
    }

    bool GetOrCreate(const std::string& iKey, const std::string& iFolder, const std::string& iExtension,
                     TRef<ITempFile>& oFile) {
        TRef<ITempFile> file;
        bool existed;
        {
            std::lock_guard lock(fMutex);
            file = FindLocked(iKey);
            existed = bool(file);
            if (!existed) {
                auto created = MakeRef<TTempFile>(iKey, iFolder, iExtension);
                fFiles[iKey] = created.Get();
                file = created;
            }
        }
        // Outside the lock: dropping the caller's previous file may destroy it.
        oFile = std::move(file);
        return existed;
    }

    void Remove(TTempFile& iFile) {
        std::lock_guard lock(fMutex);
        const auto it = fFiles.find(iFile.fKey);
        if (it != fFiles.end() && it->second == &iFile) fFiles.erase(it);
    }

private:
    TRef<ITempFile> FindLocked(const std::string& iKey) {
        const auto it = fFiles.find(iKey);
        if (it == fFiles.end() || !it->second->TryAddRef()) return nullptr;
        return TRef<ITempFile>::Adopt(it->second);
    }

    std::mutex fMutex;
    // Keys are file names and URLs, compared without regard to letter case.
    std::unordered_map<std::string, TTempFile*, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> fFiles;
};

// ---------------------------------------------------------------------------

TTempFile::TTempFile(const std::string& iKey, const std::string& iFolder, const std::string& iExtension)
    : fKey(iKey), fFilename(IncludeTrailingPathDelimiter(iFolder.empty() ? GetTempFolder() : iFolder) +
                            kNamePrefix + RandomHexDigits(32) + iExtension) {}

TTempFile::~TTempFile() {
    if (auto hook = gReleaseHook.load(std::memory_order_acquire)) hook(*this);
    TTempFileRegister::Instance().Remove(*this);
    ::unlink(fFilename.c_str());
}

void TTempFile::SetState(TTempFileState iValue) {
    fState.store(iValue, std::memory_order_release);
    if (iValue == tfsPending)
        fCompleted.Reset();
    else
        fCompleted.Set();
}

TTempFileState TTempFile::WaitWhilePending(uint64_t iTimeoutMs) {
    fCompleted.WaitFor(iTimeoutMs);
    return GetState();
}

void TTempFile::SetReleaseHook(void (*iHook)(TTempFile&)) {
    gReleaseHook.store(iHook, std::memory_order_release);
}

TRef<ITempFile> FindTempFile(const std::string& iKey) {
    return TTempFileRegister::Instance().Find(iKey);
}

bool GetOrCreateTempFile(const std::string& iKey, const std::string& iFolder, const std::string& iExtension,
                         TRef<ITempFile>& oFile) {
    return TTempFileRegister::Instance().GetOrCreate(iKey, iFolder, iExtension, oFile);
}

// ---------------------------------------------------------------------------

namespace detail {

TTempFileHolder::TTempFileHolder(const TRef<ITempFile>& iFile) : fTempFile(iFile) {
    auto* file = dynamic_cast<TTempFile*>(iFile.Get());
    if (!file) throw EAssertionFailed("temp_file");
    // The wait holds no lock, so the writer can finish.
    switch (file->WaitWhilePending(kTempFileWaitLimitMs)) {
    case tfsReady:
        break;
    case tfsFailed:
        throw ETempFileError(kTempFileError);
    default:
        throw ETempFileError(kTempFileTimeout);
    }
}

} // namespace detail

TTempFileStream::TTempFileStream(const TRef<ITempFile>& iFile, uint16_t iMode)
    : TTempFileHolder(iFile), TFileStream(iFile->GetFilename(), iMode) {}

} // namespace korvandi
