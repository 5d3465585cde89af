#include "core/instance/file_manager.h"

#include <curl/curl.h>
#include <fmt/printf.h>

#include <exception>
#include <filesystem>
#include <memory>

#include "core/base/http_client_settings.h"
#include "core/base/shared_memory.h"
#include "core/base/system_log.h"
#include "core/base/temp_file.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/instance_data.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

// The extension of a file name with its dot, or nothing.
std::string FileExtension(const std::string& iFilename) {
    const size_t pos = iFilename.find_last_of(".\\/:");
    return pos != std::string::npos && iFilename[pos] == '.' ? iFilename.substr(pos) : std::string();
}

void CheckFileSystem(const std::error_code& iError) {
    if (iError) throw EOSError(iError.value(), iError.message());
}

// A finished copy is a plain file of ours, dated now: the source's
// permissions (read-only, say) do not carry over.
void MarkCopyFinished(const std::string& iFilename) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(iFilename,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    error);
    CheckFileSystem(error);
    fs::last_write_time(iFilename, fs::file_time_type::clock::now(), error);
    CheckFileSystem(error);
}

// Runs the writer of a new temporary file: on success the file is ready; on
// failure the error goes to the system log, the file is marked failed (its
// waiting readers give up) and the error passes on.
template <class TWrite> void WriteTempFile(ITempFile& iFile, TWrite&& iWrite) {
    try {
        iWrite(iFile.GetFilename());
        MarkCopyFinished(iFile.GetFilename());
        iFile.SetState(tfsReady);
    } catch (const std::exception& e) {
        SystemLogError(e.what());
        iFile.SetState(tfsFailed);
        throw;
    } catch (...) {
        iFile.SetState(tfsFailed);
        throw;
    }
}

TRef<IKorvandiStream> OpenTempFileStream(const TRef<ITempFile>& iFile) {
    return TKorvandiStreamAdapter::Create(
        std::make_unique<TTempFileStream>(iFile, fmOpenRead | fmShareDenyNone));
}

// ---- Downloads -------------------------------------------------------------

void InitCurl() {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialized)
        throw EHTTPError(fmt::sprintf(kHTTPResultError, 0, "HTTP client could not be initialized"));
}

// One transfer into a file. Time is read through the process clock, so a
// stalled server is detected the same way under a test's virtual clock.
class TDownload {
public:
    TDownload(const std::string& iFilename) : fFile(iFilename, fmCreate) {}

    void Run(const std::string& iURL) {
        InitCurl();
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
            throw EHTTPError(fmt::sprintf(kHTTPResultError, 0, "HTTP client could not be initialized"));
        CURL* c = curl.get();
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, iURL.c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        // Only the schemes the file manager hands over, also after a redirect:
        // a URL never reads a local file.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, kDownloadMaxRedirects);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kDownloadConnectTimeoutMs));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TDownload::OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TDownload::OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TDownload::OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        fCurl = c;
        fLastDataTick = TickCount();
        const CURLcode result = curl_easy_perform(c);
        if (fFailure) std::rethrow_exception(fFailure);

        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        if (IsHTTP(c) && code != 0 && !IsSuccess(code)) {
            const std::string text = fStatusText.empty() ? "Request failed" : fStatusText;
            throw EHTTPProtocolError(static_cast<int32_t>(code), fmt::sprintf(kHTTPResultError, code, text));
        }
        if (fStalled)
            throw EHTTPError(fmt::sprintf(kHTTPResultError, 0,
                                          fmt::sprintf(kDownloadStalled, kDownloadStallTimeoutMs / 1000)));
        if (result != CURLE_OK)
            throw EHTTPError(
                fmt::sprintf(kHTTPResultError, 0, error[0] ? error : curl_easy_strerror(result)));
    }

private:
    static bool IsSuccess(long iCode) { return iCode >= 200 && iCode <= 299; }
    static bool IsHTTP(CURL* iCurl) {
        const char* scheme = nullptr;
        curl_easy_getinfo(iCurl, CURLINFO_SCHEME, &scheme);
        return scheme && StartsTextIgnoreCase(scheme, "http");
    }

    // Each status line starts a new answer (a redirect, or "100 Continue");
    // the reason phrase of the last one is kept.
    static size_t OnHeader(char* iData, size_t iSize, size_t iCount, void* iSelf) {
        auto& self = *static_cast<TDownload*>(iSelf);
        const size_t length = iSize * iCount;
        self.fLastDataTick = TickCount();
        std::string_view line(iData, length);
        if (line.starts_with("HTTP/")) {
            // "HTTP/1.1 404 Not Found": the text after the code.
            const size_t codeStart = line.find(' ');
            const size_t textStart = codeStart == line.npos ? line.npos : line.find(' ', codeStart + 1);
            std::string_view text = textStart == line.npos ? std::string_view() : line.substr(textStart + 1);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.remove_suffix(1);
            self.fStatusText = text;
        }
        return length;
    }

    static size_t OnData(char* iData, size_t iSize, size_t iCount, void* iSelf) {
        auto& self = *static_cast<TDownload*>(iSelf);
        const size_t length = iSize * iCount;
        self.fLastDataTick = TickCount();
        // The body of an error answer never reaches the file.
        long code = 0;
        curl_easy_getinfo(self.fCurl, CURLINFO_RESPONSE_CODE, &code);
        if (IsHTTP(self.fCurl) && !IsSuccess(code)) return 0;
        try {
            size_t done = 0;
            while (done < length) {
                const int32_t chunk = static_cast<int32_t>(std::min<size_t>(length - done, INT32_MAX));
                if (self.fFile.Write(iData + done, chunk) != chunk) throw EStreamError("Stream write error");
                done += static_cast<size_t>(chunk);
            }
        } catch (...) {
            // Exceptions do not cross libcurl: kept and raised after the transfer.
            self.fFailure = std::current_exception();
            return 0;
        }
        return length;
    }

    static int OnProgress(void* iSelf, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& self = *static_cast<TDownload*>(iSelf);
        if (TickCount() - self.fLastDataTick < static_cast<uint64_t>(kDownloadStallTimeoutMs)) return 0;
        self.fStalled = true;
        return 1;
    }

    TFileStream fFile;
    CURL* fCurl = nullptr;
    uint64_t fLastDataTick = 0;
    bool fStalled = false;
    std::string fStatusText;
    std::exception_ptr fFailure;
};

} // namespace

void DownloadToFile(const std::string& iURL, const std::string& iFilename) {
    TDownload(iFilename).Run(iURL);
}

// ---- The file manager ------------------------------------------------------

const TClassInfo TFileManager::ClassInfo =
    TClassInfo::Of<TFileManager>("TFileManager").Description("File manager");

TFileManager::TFileManager(const TCreateArgs& iArgs)
    : TUpdateObject(iArgs), fMemoryFiles(MakeRef<TSharedMemoryFileStreamList>(GetLock())) {}

TFileManager::~TFileManager() = default;

void TFileManager::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    std::string cacheFolder;
    if (TRef<IConfiguration> config = GetInstance()->GetConfig()) {
        IConfiguration& c = *config;
        fEnabled = c.ReadOnOff(ccMain, kFileManagementSection, kFileManagementEnabledKey, true);
        fOptions = ReadFileManagementOptions(c, ccMain, kFileManagementSection, {fmoCacheNetworkFiles});
        fMemoryFileLimit = c.ReadInteger(ccMain, kFileManagementSection, kMemoryFileLimitKey, 0);
        cacheFolder = c.ReadString(ccMain, kFileManagementSection, kCacheDirectoryKey, "");
    }
    fCacheFolder = IncludeTrailingPathDelimiter(cacheFolder.empty() ? GetTempFolder() : cacheFolder);
}

int TFileManager::GetOpenMemoryFileCount() {
    return fMemoryFiles->Count();
}

bool TFileManager::IsNetworkFile(const std::string& iFilename) {
    return IsUNCPath(iFilename);
}

TRef<IKorvandiStream> TFileManager::AutoCreateFileStream(const std::string& iURL) {
    switch (GetURLKind(iURL)) {
    case 1:
        return CreateURLStream(iURL);
    case 2:
        throw Exception(kDBServerNotSupported);
    default:
        return CreateFileStream(iURL);
    }
}

TRef<IKorvandiStream> TFileManager::CreateFileStream(const std::string& iFilename) {
    // One update: a network copy holds off every other open meanwhile.
    BeginUpdate();
    try {
        TRef<IKorvandiStream> stream;
        if (TRef<TSharedMemoryFile> shared = fMemoryFiles->FindFile(iFilename)) {
            stream = TKorvandiStreamAdapter::Create(
                std::make_unique<TSharedMemoryFileStream>(shared, fMemoryFiles));
        } else {
            const uint16_t share = fOptions.Contains(fmoLockFiles) ? fmShareDenyWrite : fmShareDenyNone;
            auto file = std::make_unique<TFileStream>(iFilename, fmOpenRead | share);
            const int64_t size = file->GetSize();
            // A block beyond 2 GiB cannot be read as a memory stream: such a
            // file is played from disk whatever the limit.
            if (fMemoryFileLimit >= 1 && size <= int64_t(fMemoryFileLimit) * 1024 && size <= INT32_MAX) {
                auto memory = MakeRef<TSharedMemoryFile>(*file);
                file.reset();
                stream = TKorvandiStreamAdapter::Create(
                    std::make_unique<TSharedMemoryFileStream>(memory, fMemoryFiles));
            } else if (fOptions.Contains(fmoCacheNetworkFiles) && IsNetworkFile(iFilename)) {
                file.reset();
                stream = CreateCachedFileStream(iFilename);
            } else {
                stream = TKorvandiStreamAdapter::Create(std::move(file));
            }
        }
        EndUpdate();
        return stream;
    } catch (...) {
        EndUpdate();
        throw;
    }
}

TRef<IKorvandiStream> TFileManager::CreateCachedFileStream(const std::string& iFilename) {
    TRef<ITempFile> copy;
    if (!GetOrCreateTempFile(iFilename, fCacheFolder, FileExtension(iFilename), copy)) {
        // The cache folder is not created here: a missing one fails the copy.
        WriteTempFile(*copy, [&](const std::string& iCopy) { CopyFileChecked(iFilename, iCopy, false); });
    }
    return OpenTempFileStream(copy);
}

TRef<IKorvandiStream> TFileManager::CreateURLStream(const std::string& iURL) {
    // No lock of the file manager: concurrent requests for one URL share one
    // download through the temporary file register.
    TRef<ITempFile> copy;
    if (!GetOrCreateTempFile(iURL, GetCacheFolder(), "", copy)) {
        WriteTempFile(*copy, [&](const std::string& iCopy) {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(iCopy).parent_path(), error);
            CheckFileSystem(error);
            DownloadToFile(iURL, iCopy);
        });
    }
    return OpenTempFileStream(copy);
}

} // namespace korvandi
