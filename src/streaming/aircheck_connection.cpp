#include "streaming/aircheck_connection.h"

#include <fmt/printf.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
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

} // namespace

// Writes the downmix into one file encoder, up to its limit; what comes after
// waits for the next file. Runs on the connection's pull thread.
class TAircheckSink final : public IEncoderSink {
public:
    TAircheckSink(std::unique_ptr<TFileEncoder> iEncoder, TFrames iLimit, int iRate,
                  std::function<void()> iEnded)
        : fEncoder(std::move(iEncoder)), fLimit(iLimit), fEnded(std::move(iEnded)) {
        fCarry.reserve(static_cast<size_t>(kCarrySeconds) * static_cast<size_t>(iRate) * 2);
    }

    void Write(const float* iSamples, int iFrames) override {
        int taken = 0;
        if (!fDone) {
            taken = fLimit > 0 ? static_cast<int>(std::min<TFrames>(iFrames, fLimit - fWritten)) : iFrames;
            try {
                if (taken > 0) fEncoder->Write(iSamples, taken);
                fWritten += taken;
            } catch (const std::exception&) {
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
    const std::vector<float>& Carry() const { return fCarry; }
    const std::string& FileName() const { return fEncoder->GetFileName(); }

private:
    std::unique_ptr<TFileEncoder> fEncoder;
    const TFrames fLimit;
    std::function<void()> fEnded;
    TFrames fWritten = 0;
    bool fDone = false;
    bool fFailed = false;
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
    IMessageDispatcher* dispatcher = instance->GetMessageDispatcher();
    const TMessageHandle handle = GetMessageHandle();
    ReplaceSink([&](std::shared_ptr<IEncoderSink>) -> std::shared_ptr<IEncoderSink> {
        std::shared_ptr<TAircheckSink> previous = std::move(fFile);
        try {
            if (rate <= 0) throw Exception("Error determining stream samplerate for " + fDirectory);
            std::string name =
                ExpandVariables(fFilenameFormat, *instance, nullptr, instance->FakeNow(), 0, "");
            std::replace(name.begin(), name.end(), '\\', '/');
            std::string path = fDirectory;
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
            fFileStartTick = TickCount();
            SystemLog(lcInfo, fmt::sprintf(Translate(kEncodingInto), path));
            SetState(ecsConnected);
            return sink;
        } catch (const std::exception& e) {
            SystemLogError(e.what());
            SetState(ecsError);
            return nullptr;
        }
    });
}

void TAircheckEncoderConnection::HandleEncoderEnd(uint64_t iFile) {
    if (!fFile || iFile != fFileNumber) return;
    const bool failed = fFile->Failed();
    const bool alive = !failed && TickCount() - fFileStartTick >= 1000;
    try {
        fFile->Stop();
    } catch (const std::exception& e) {
        // A failed encoder cannot complete its file either; its end is the one error.
        if (!failed) SystemLogError(e.what());
    }
    if (alive) {
        StartFile();
        return;
    }
    ReplaceSink([](std::shared_ptr<IEncoderSink>) { return std::shared_ptr<IEncoderSink>(); });
    fFile.reset();
    SystemLogError(Translate(kAircheckEncoderDied));
}

void TAircheckEncoderConnection::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseEncoderConnection::HandleMessage(iMessage);
    if (IsDestroying()) return;
    if (iMessage->GetMessageType() == kMsgAircheckEnd && iMessage->GetDataCount() > 0)
        HandleEncoderEnd(static_cast<uint64_t>(iMessage->GetData(0).AsInteger()));
}

void TAircheckEncoderConnection::DoConnect() {
    StartFile();
}

void TAircheckEncoderConnection::DoDisconnect() {
    std::shared_ptr<TAircheckSink> file;
    ReplaceSink([](std::shared_ptr<IEncoderSink>) { return std::shared_ptr<IEncoderSink>(); });
    file = std::move(fFile);
    ++fFileNumber;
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
