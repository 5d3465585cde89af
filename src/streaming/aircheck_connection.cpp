#include "streaming/aircheck_connection.h"

#include <fmt/printf.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "audio/tools/file_encoder_settings.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/placeholders.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// Seconds of audio a file that reached its end keeps for the next one while
// the connection's queue gets round to starting it.
constexpr int kCarrySeconds = 5;
// How often a file's name is checked to still lead to it: at most every
// tenth of a second of sound, before the block that follows.
constexpr int kNameChecksPerSecond = 10;

// The file a name leads to: its device and inode.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// What iName leads to now; nothing when it leads nowhere (removed, moved
// away, its folder gone). Other failures say nothing about the name.
std::optional<TFileIdentity> FileAt(const std::string& iName, bool& oUnknown) {
    struct stat info {};
    oUnknown = false;
    if (::stat(iName.c_str(), &info) == 0) return TFileIdentity{info.st_dev, info.st_ino};
    oUnknown = errno != ENOENT && errno != ENOTDIR;
    return std::nullopt;
}

} // namespace

// Writes the downmix into one file encoder, up to its limit; what comes after
// waits for the next file. Runs on the connection's pull thread. A file whose
// name no longer leads to it (removed, moved away, its folder gone or
// replaced) ends before the next block, which waits for the next file.
class TAircheckSink final : public IEncoderSink {
public:
    TAircheckSink(std::unique_ptr<TFileEncoder> iEncoder, TFrames iLimit, int iRate,
                  std::function<void()> iEnded)
        : fEncoder(std::move(iEncoder)), fLimit(iLimit), fEnded(std::move(iEnded)),
          fCheckEvery(std::max(iRate / kNameChecksPerSecond, 1)) {
        fCarry.reserve(static_cast<size_t>(kCarrySeconds) * static_cast<size_t>(iRate) * 2);
        // The encoder holds the file open, so its inode is not reused.
        bool unknown = false;
        fIdentity = FileAt(FileName(), unknown);
    }

    void Write(const float* iSamples, int iFrames) override {
        int taken = 0;
        if (!fDone && fUnchecked >= fCheckEvery) {
            fUnchecked = 0;
            if (NameLost()) {
                fLost = true;
                fDone = true;
                fEnded();
            }
        }
        if (!fDone) {
            taken = fLimit > 0 ? static_cast<int>(std::min<TFrames>(iFrames, fLimit - fWritten)) : iFrames;
            try {
                if (taken > 0) fEncoder->Write(iSamples, taken);
                fWritten += taken;
                fUnchecked += taken;
            } catch (const std::exception& e) {
                fError = e.what();
                fFailed = true;
                taken = iFrames;
            }
            if (fFailed || (fLimit > 0 && fWritten >= fLimit)) {
                fDone = true;
                fEnded();
            }
        }
        // Past the end: kept for the next file, as far as there is room.
        const size_t rest = static_cast<size_t>(iFrames - taken) * 2;
        const size_t room = fCarry.capacity() - fCarry.size();
        const size_t kept = std::min(rest, room);
        fCarry.insert(fCarry.end(), iSamples + 2 * taken, iSamples + 2 * taken + kept);
    }

    // Completes the file; raises when it cannot.
    void Stop() { fEncoder->Stop(); }
    bool Failed() const { return fFailed; }
    // Whether the file's name stopped leading to it.
    bool Lost() const { return fLost; }
    // Why a write failed (a full disk: "... No space left on device").
    const std::string& Error() const { return fError; }
    const std::vector<float>& Carry() const { return fCarry; }
    const std::string& FileName() const { return fEncoder->GetFileName(); }

private:
    bool NameLost() const {
        bool unknown = false;
        const std::optional<TFileIdentity> now = FileAt(FileName(), unknown);
        return !unknown && (!now || !fIdentity || *now != *fIdentity);
    }

    std::unique_ptr<TFileEncoder> fEncoder;
    const TFrames fLimit;
    std::function<void()> fEnded;
    const TFrames fCheckEvery;
    std::optional<TFileIdentity> fIdentity;
    TFrames fWritten = 0;
    TFrames fUnchecked = 0;
    bool fDone = false;
    bool fFailed = false;
    bool fLost = false;
    std::string fError;
    std::vector<float> fCarry;
};

const TClassInfo TAircheckEncoderConnection::ClassInfo =
    TClassInfo::Of<TAircheckEncoderConnection>("TAircheckEncoderConnection")
        .ClassID("Aircheck")
        .Description("File (Aircheck)")
        .TypeDescription("Encoder connection")
        .Queue(TQueueKind::qkDefault);

void TAircheckEncoderConnection::AfterConstruction() {
    TBaseEncoderConnection::AfterConstruction();
    fSettings = CreateObject<TBassFileEncoderSettings>(GetInstance());
    fDirectory = GetInstance()->GetRootFolder() + "Aircheck";
}

void TAircheckEncoderConnection::BeforeDestruction() {
    MarkDestroying();
    {
        TUpdateBracket bracket(*this);
        DoDisconnect();
    }
    TBaseEncoderConnection::BeforeDestruction();
}

TRef<IBassFileEncoderSettings> TAircheckEncoderConnection::GetEncoderSettings() {
    TReadLock lock(*GetLock());
    return fSettings;
}

std::string TAircheckEncoderConnection::GetFileName() {
    TReadLock lock(*GetLock());
    return fFile ? fFile->FileName() : std::string();
}

void TAircheckEncoderConnection::StartFile() {
    const TRef<IInstanceData> instance = GetInstance();
    const int rate = GetSamplerate();
    const uint64_t number = ++fFileNumber;
    const bool retry = fFailing;
    IMessageDispatcher* dispatcher = instance->GetMessageDispatcher();
    const TMessageHandle handle = GetMessageHandle();
    ReplaceSink([&](std::shared_ptr<IEncoderSink>) -> std::shared_ptr<IEncoderSink> {
        std::shared_ptr<TAircheckSink> previous = std::move(fFile);
        std::string path;
        try {
            if (rate <= 0) throw Exception("Error determining stream samplerate for " + fDirectory);
            std::string name =
                ExpandVariables(fFilenameFormat, *instance, nullptr, instance->FakeNow(), 0, "");
            std::replace(name.begin(), name.end(), '\\', '/');
            path = fDirectory;
            if (!path.empty() && path.back() != '/') path += '/';
            path += name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::unique_ptr<TFileEncoder> encoder =
                fSettings->SetupEncoder(TAudioFormat{rate, 2}, path, fSplitDuration);
            const TFrames limit = static_cast<TFrames>(fSplitDuration) * 60 * rate;
            auto sink = std::make_shared<TAircheckSink>(
                std::move(encoder), limit, rate, [dispatcher, handle, number] {
                    dispatcher->PostMessage(
                        handle, TBaseMessage::CreateWithData(kMsgAircheckEnd,
                                                             {TVariant(static_cast<int64_t>(number))}, 0));
                });
            if (previous) {
                const std::vector<float>& carry = previous->Carry();
                if (!carry.empty()) sink->Write(carry.data(), static_cast<int>(carry.size() / 2));
            }
            fFile = sink;
            fFileLost = false;
            fFileStartTick = TickCount();
            if (retry) {
                // Told, and shown connected, once its sound is seen on the disk.
                PostRetry(kRetryDelayMs);
            } else {
                SystemLog(lcInfo, fmt::sprintf(Translate(kEncodingInto), path));
                SetState(ecsConnected);
            }
            return sink;
        } catch (const std::exception& e) {
            fFileLost = false;
            if (retry || previous) {
                // A running recording goes on once its folder can be made
                // again: the disk that failed the last file may fail its
                // folder as well, and a folder taken away may be in the way.
                ReportFailure(e.what(), path);
                PostRetry(kRetryDelayMs);
                return nullptr;
            }
            SystemLogError(e.what());
            SetState(ecsError);
            return nullptr;
        }
    });
}

void TAircheckEncoderConnection::PostRetry(uint64_t iDelay) {
    GetInstance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), static_cast<int>(iDelay),
        TBaseMessage::CreateWithData(kMsgAircheckRetry, {TVariant(static_cast<int64_t>(fFileNumber))}, 0));
}

void TAircheckEncoderConnection::ReportFailure(const std::string& iError, const std::string& iFileName) {
    // The same failure of the next file differs only in the file's name.
    std::string cause = iError;
    if (!iFileName.empty())
        for (size_t at; (at = cause.find(iFileName)) != std::string::npos;)
            cause.erase(at, iFileName.size());
    SetState(ecsError);
    if (fFailing && cause == fFailure) return;
    fFailing = true;
    fFailure = cause;
    SystemLogError(iError);
}

void TAircheckEncoderConnection::HandleEncoderEnd(uint64_t iFile) {
    if (!fFile || iFile != fFileNumber) return;
    if (fFile->Lost()) {
        HandleFileLost();
        return;
    }
    if (!fFile->Failed()) {
        // The file reached its length; it keeps what comes after for the
        // next one, which follows with the very next frame.
        try {
            fFile->Stop();
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        }
        StartFile();
        return;
    }
    ReplaceSink([](std::shared_ptr<IEncoderSink>) { return std::shared_ptr<IEncoderSink>(); });
    const std::shared_ptr<TAircheckSink> file = std::move(fFile);
    const bool settled = !fFailing;
    const uint64_t ran = TickCount() - fFileStartTick;
    try {
        file->Stop();
    } catch (const std::exception&) {
        // A failed file cannot be completed either; its write error says why.
    }
    ReportFailure(file->Error(), file->FileName());
    // What a failing disk left of a file that never got going is no recording.
    std::error_code ignored;
    const std::filesystem::path name(file->FileName());
    if (std::filesystem::symlink_status(name, ignored).type() == std::filesystem::file_type::regular &&
        (!settled || std::filesystem::file_size(name, ignored) == 0))
        std::filesystem::remove(name, ignored);
    // Never more than one file a second, however fast each fails.
    if (ran >= kRetryDelayMs)
        StartFile();
    else
        PostRetry(kRetryDelayMs - ran);
}

void TAircheckEncoderConnection::HandleFileLost() {
    // Completed where it is now (a file moved away stays whole); it keeps
    // what comes meanwhile for the next file, which takes it first.
    fFileLost = true;
    const std::string name = fFile->FileName();
    try {
        fFile->Stop();
    } catch (const std::exception&) {
        // A file whose folder went away may not be completed; it is gone.
    }
    // Each loss is told, even one that follows another.
    fFailure.clear();
    ReportFailure(fmt::sprintf(Translate(kAircheckFileGone), name), name);
    // Never more than one file a second, however fast each goes.
    const uint64_t ran = TickCount() - fFileStartTick;
    if (ran >= kRetryDelayMs)
        StartFile();
    else
        PostRetry(kRetryDelayMs - ran);
}

void TAircheckEncoderConnection::HandleRetry(uint64_t iFile) {
    if (iFile != fFileNumber || !fFailing) return;
    if (!fFile || fFileLost) {
        StartFile();
        return;
    }
    // A file started after a failure is told once the disk takes its sound.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(fFile->FileName(), error);
    if (error || size == 0) {
        PostRetry(kRetryDelayMs);
        return;
    }
    fFailing = false;
    fFailure.clear();
    SystemLog(lcInfo, fmt::sprintf(Translate(kEncodingInto), fFile->FileName()));
    SetState(ecsConnected);
}

void TAircheckEncoderConnection::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseEncoderConnection::HandleMessage(iMessage);
    if (IsDestroying() || iMessage->GetDataCount() == 0) return;
    const std::string& type = iMessage->GetMessageType();
    if (type != kMsgAircheckEnd && type != kMsgAircheckRetry) return;
    const auto file = static_cast<uint64_t>(iMessage->GetData(0).AsInteger());
    TUpdateBracket bracket(*this);
    if (type == kMsgAircheckEnd)
        HandleEncoderEnd(file);
    else
        HandleRetry(file);
}

void TAircheckEncoderConnection::DoConnect() {
    fFailing = false;
    fFailure.clear();
    StartFile();
}

void TAircheckEncoderConnection::DoDisconnect() {
    std::shared_ptr<TAircheckSink> file;
    ReplaceSink([](std::shared_ptr<IEncoderSink>) { return std::shared_ptr<IEncoderSink>(); });
    file = std::move(fFile);
    fFileLost = false;
    ++fFileNumber;
    fFailing = false;
    fFailure.clear();
    if (!file) return;
    try {
        file->Stop();
    } catch (const std::exception& e) {
        SystemLogError(e.what());
    }
}

void TAircheckEncoderConnection::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseEncoderConnection::DoLoadConfig(iCategory, iSection);
    IConfiguration& c = Config();
    SetDirectory(c.ReadString(iCategory, iSection, "Directory", GetInstance()->GetRootFolder() + "Aircheck"));
    SetFilenameFormat(c.ReadString(iCategory, iSection, "FilenameFormat", "Aircheck-%Y-%M-%D-%h-%m-%s"));
    SetSplitDuration(c.ReadInteger(iCategory, iSection, "SplitDuration", 0));
    fSettings->LoadConfig(iCategory, iSection);
}

void TAircheckEncoderConnection::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseEncoderConnection::DoSaveConfig(iCategory, iSection);
    IConfiguration& c = Config();
    c.WriteString(iCategory, iSection, "Directory", fDirectory);
    c.WriteString(iCategory, iSection, "FilenameFormat", fFilenameFormat);
    c.WriteInteger(iCategory, iSection, "SplitDuration", fSplitDuration);
    fSettings->SaveConfig(iCategory, iSection);
}

} // namespace korvandi
