#pragma once

// Temporary files known under a key (a source file name or URL): one writer
// fills the file while any number of readers wait for it to be complete. The
// process-wide register holds no reference: a file lives as long as someone
// holds it, then leaves the register and the disk.

#include <atomic>
#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/base/stream.h"
#include "platform/clock.h"

namespace korvandi {

enum TTempFileState : uint8_t { tfsPending = 0, tfsReady = 1, tfsFailed = 2 };

class ITempFile : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{85E79A00-9C91-4D60-B8B9-0F7CB684C6DD}");
    virtual TTempFileState GetState() = 0;
    // Set by the writer: tfsReady when the file is complete, tfsFailed when
    // writing it failed.
    virtual void SetState(TTempFileState iValue) = 0;
    virtual std::string GetKey() = 0;
    virtual std::string GetFilename() = 0;
};

class ETempFileError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* kTempFileError = "Temp file error";
inline constexpr const char* kTempFileTimeout = "Timed out waiting for temp file";
// How long a reader waits for the writer before it gives up.
inline constexpr uint64_t kTempFileWaitLimitMs = 10 * 60 * 1000;

class TTempFile final : public TInterfacedObject, public ITempFile {
public:
    // The name: iFolder (the system's temporary folder when empty) with a
    // trailing delimiter, "Korvandi-", 32 random upper-case hexadecimal digits
    // and iExtension as given. The file itself is not created.
    TTempFile(const std::string& iKey, const std::string& iFolder, const std::string& iExtension);
    // Leaves the register and deletes the file from disk (a failure is ignored).
    ~TTempFile() override;

    TTempFileState GetState() override { return fState.load(std::memory_order_acquire); }
    void SetState(TTempFileState iValue) override;
    std::string GetKey() override { return fKey; }
    std::string GetFilename() override { return fFilename; }

    // Waits while the file is pending, at most iTimeoutMs of the process clock;
    // returns the state then.
    TTempFileState WaitWhilePending(uint64_t iTimeoutMs);

    // For tests: runs on the releasing thread once the last reference has gone
    // and before the file leaves the register.
    static void SetReleaseHook(void (*iHook)(TTempFile&));

private:
    friend class TTempFileRegister;
    const std::string fKey;
    const std::string fFilename;
    // Release-acquire: a reader that sees tfsReady sees the complete file.
    std::atomic<TTempFileState> fState{tfsPending};
    TEvent fCompleted{true, false};
};

// Under the register's lock: the live temporary file registered under iKey
// (letter case ignored), or null. A file whose last reference is going is not
// found.
TRef<ITempFile> FindTempFile(const std::string& iKey);

// Under the register's lock: true with the live file of iKey, or false with a
// new pending file registered under iKey (iFolder and iExtension as for
// TTempFile). Exactly one caller gets false while a file lives; it must write
// the file and then set tfsReady or, on any failure, tfsFailed.
bool GetOrCreateTempFile(const std::string& iKey, const std::string& iFolder, const std::string& iExtension,
                         TRef<ITempFile>& oFile);

namespace detail {
// Holds the temporary file of a TTempFileStream and waits for it; a base ahead
// of the file stream, so the file is closed before the reference goes.
class TTempFileHolder {
protected:
    explicit TTempFileHolder(const TRef<ITempFile>& iFile);
    TRef<ITempFile> fTempFile;
};
} // namespace detail

// A file stream on a temporary file. Creating it waits until the file is no
// longer pending: a failed file raises "Temp file error", a writer that does
// not finish within kTempFileWaitLimitMs raises a time-out error.
class TTempFileStream final : private detail::TTempFileHolder, public TFileStream {
public:
    TTempFileStream(const TRef<ITempFile>& iFile, uint16_t iMode);
};

} // namespace korvandi
