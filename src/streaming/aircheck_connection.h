#pragma once

// Aircheck recording: an encoder connection that records its downmix into
// files with the program's file encoder settings, named from a date-and-time
// template. With a split duration each file ends after that many minutes of
// audio and the next one starts with the very next frame, so consecutive
// files join to the exact signal. A file that cannot be written (a full disk)
// ends with its reason in the log, and the next file follows, never more than
// one a second: recording goes on by itself once the disk takes data again.
// A file whose name no longer leads to it (removed, moved away, its folder
// removed or replaced) is noticed within a tenth of a second of sound and
// ends the same way; the sound from then on goes into the next file, in a
// folder made anew. While a recording fails its state is ecsError.

#include <memory>
#include <string>

#include "audio/tools/file_encoder_settings.h"
#include "streaming/encoder_connection.h"

namespace korvandi {

class TAircheckSink;

inline constexpr const char* kMsgAircheckEnd = "AIRCHECK_ENCODER_END";
inline constexpr const char* kEncodingInto = "Encoding into %s";
inline constexpr const char* kMsgAircheckRetry = "AIRCHECK_RETRY";
inline constexpr const char* kAircheckFileGone = "The recording file \"%s\" was removed or moved away";

class IAircheckEncoderConnection : public virtual IEncoderConnection {
public:
    static constexpr TGUID IID = GUID("{5DB3EEFC-A63E-42D3-9CD6-2C11C3528DB9}");
    virtual std::string GetDirectory() = 0;
    virtual void SetDirectory(const std::string& iValue) = 0;
    virtual std::string GetFilenameFormat() = 0;
    virtual void SetFilenameFormat(const std::string& iValue) = 0;
    virtual int32_t GetSplitDuration() = 0;
    virtual void SetSplitDuration(int32_t iValue) = 0;
    virtual TRef<IBassFileEncoderSettings> GetEncoderSettings() = 0;
};

class TAircheckEncoderConnection final : public TBaseEncoderConnection,
                                         public virtual IAircheckEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TAircheckEncoderConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}

    std::string GetDirectory() override { return GetLocked(fDirectory); }
    void SetDirectory(const std::string& iValue) override {
        SetChanged(fDirectory, iValue, cdECServer | cdECRestart);
    }
    std::string GetFilenameFormat() override { return GetLocked(fFilenameFormat); }
    void SetFilenameFormat(const std::string& iValue) override {
        SetChanged(fFilenameFormat, iValue, cdECServer | cdECRestart);
    }
    int32_t GetSplitDuration() override { return GetLocked(fSplitDuration); }
    void SetSplitDuration(int32_t iValue) override { SetChanged(fSplitDuration, iValue, cdECSplitDuration); }
    TRef<IBassFileEncoderSettings> GetEncoderSettings() override;

    // The file being written; empty when none.
    std::string GetFileName();

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoConnect() override;
    void DoDisconnect() override;

private:
    // Inside the bracket. The new file takes what the ended one left over.
    void StartFile();
    void HandleEncoderEnd(uint64_t iFile);
    // The file's name no longer leads to it: reports it and starts the next.
    void HandleFileLost();
    // After a failure: starts the next file, or tells the one started once
    // the disk takes its sound.
    void HandleRetry(uint64_t iFile);
    // A retry of the current file number after iDelay milliseconds.
    void PostRetry(uint64_t iDelay);
    // Logs a failure unless it repeats the one before (the file's name aside).
    void ReportFailure(const std::string& iError, const std::string& iFileName);

    // The least time from one file's start to the next after a failure.
    static constexpr uint64_t kRetryDelayMs = 1000;

    std::string fDirectory;
    std::string fFilenameFormat = "Aircheck-%Y-%M-%D-%h-%m-%s";
    int32_t fSplitDuration = 0;
    TRef<IBassFileEncoderSettings> fSettings;
    std::shared_ptr<TAircheckSink> fFile;
    // fFile's name no longer leads to it: it only keeps the sound for the next.
    bool fFileLost = false;
    uint64_t fFileNumber = 0;
    uint64_t fFileStartTick = 0;
    // Since a write failed and until a file is seen to take data again: the
    // files started meanwhile are logged only once they work.
    bool fFailing = false;
    std::string fFailure;
};

} // namespace korvandi
