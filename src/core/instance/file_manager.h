#pragma once

// The file manager decides how the audio of an item is read: the open file
// itself, a copy of a network file in the cache folder, a whole file held in
// memory and shared by every player that opens it meanwhile, or a download of
// an HTTP or FTP URL into the cache folder.
//
// "Write-protect files during playback" takes an advisory lock (flock) here:
// programs that lock the file honour it, others may still write it.

#include <cstdint>
#include <string>

#include "core/base/enums_system.h"
#include "core/base/korvandi_stream.h"
#include "core/object/update_object.h"

namespace korvandi {

class TSharedMemoryFileStreamList;

inline constexpr const char* kFileManagementSection = "FileManagement";
inline constexpr const char* kFileManagementEnabledKey = "Enabled";
inline constexpr const char* kMemoryFileLimitKey = "MemoryFileLimit";
inline constexpr const char* kCacheDirectoryKey = "CacheDirectory";

inline constexpr const char* kDBServerNotSupported = "dbserver not supported by this operation.";
// Result code and result text of a download that did not succeed.
inline constexpr const char* kHTTPResultError = "HTTP %d: %s";
inline constexpr const char* kDownloadStalled = "No data received for %d seconds";

// A player waits for a download: a server that does not take the connection
// within the connect time-out, or sends nothing for the stall time-out, ends
// the download as failed.
inline constexpr int64_t kDownloadConnectTimeoutMs = 5000;
inline constexpr int64_t kDownloadStallTimeoutMs = 10000;
// Redirects followed before a download gives up.
inline constexpr long kDownloadMaxRedirects = 10;

// The change bit of the file manager's settings.
inline constexpr uint32_t cdFileManagerSettings = 0x1;

class IFileManager : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{EE0C18B4-F30D-4D36-A4E0-1CB89024D36F}");
    // Whether file items open their local files through the file manager.
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
    virtual TFileManagementOptions GetOptions() = 0;
    virtual void SetOptions(TFileManagementOptions iValue) = 0;
    // Kilobytes (1024 bytes): files up to this size are loaded into memory; 0 or less: never.
    virtual int32_t GetMemoryFileLimit() = 0;
    virtual void SetMemoryFileLimit(int32_t iValue) = 0;
    // A file name goes to CreateFileStream, an http:, https: or ftp: URL to
    // CreateURLStream; a "dbserver:" reference is refused.
    virtual TRef<IKorvandiStream> AutoCreateFileStream(const std::string& iURL) = 0;
    // The file itself, its memory copy or its cached copy; raises the file
    // system's error when it cannot be opened or copied.
    virtual TRef<IKorvandiStream> CreateFileStream(const std::string& iFilename) = 0;
    // A stream over the downloaded copy of the URL, shared by concurrent
    // requests for the same URL; only a successful answer (2xx, after
    // redirects) is kept.
    virtual TRef<IKorvandiStream> CreateURLStream(const std::string& iURL) = 0;
};

class TFileManager : public TUpdateObject, public IFileManager {
public:
    static const TClassInfo ClassInfo;
    explicit TFileManager(const TCreateArgs& iArgs);
    ~TFileManager() override;

    bool GetEnabled() override { return GetLocked(fEnabled); }
    void SetEnabled(bool iValue) override { SetChanged(fEnabled, iValue, cdFileManagerSettings); }
    TFileManagementOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TFileManagementOptions iValue) override {
        SetChanged(fOptions, iValue, cdFileManagerSettings);
    }
    int32_t GetMemoryFileLimit() override { return GetLocked(fMemoryFileLimit); }
    void SetMemoryFileLimit(int32_t iValue) override {
        SetChanged(fMemoryFileLimit, iValue, cdFileManagerSettings);
    }
    TRef<IKorvandiStream> AutoCreateFileStream(const std::string& iURL) override;
    TRef<IKorvandiStream> CreateFileStream(const std::string& iFilename) override;
    TRef<IKorvandiStream> CreateURLStream(const std::string& iURL) override;

    // The cache folder, with a trailing path delimiter.
    std::string GetCacheFolder() { return GetLocked(fCacheFolder); }
    // The number of memory-file streams open.
    int GetOpenMemoryFileCount();

protected:
    void AfterConstruction() override;
    // Whether the file lies on a network share; a seam for tests, which have none.
    virtual bool IsNetworkFile(const std::string& iFilename);

private:
    TRef<IKorvandiStream> CreateCachedFileStream(const std::string& iFilename);

    // Guarded by the object's lock.
    bool fEnabled = true;
    TFileManagementOptions fOptions{fmoCacheNetworkFiles};
    int32_t fMemoryFileLimit = 0;
    std::string fCacheFolder;
    TRef<TSharedMemoryFileStreamList> fMemoryFiles;
};

// Downloads iURL (http, https or ftp, following redirects) into the file
// iFilename, which is created or emptied. Raises EHTTPProtocolError for an
// answer other than 2xx and EHTTPError when the transfer fails, both with the
// text kHTTPResultError; the file may then hold part of the data.
void DownloadToFile(const std::string& iURL, const std::string& iFilename);

} // namespace korvandi
