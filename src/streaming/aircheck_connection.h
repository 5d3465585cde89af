#pragma once

// Aircheck recording: an encoder connection that records its downmix into
// files with the program's file encoder settings, named from a date-and-time
// template. With a split duration each file ends after that many minutes of
// audio and the next one starts with the very next frame, so consecutive
// files join to the exact signal. An encoder that fails within a second of
// its start counts as dead and is not restarted.

#include <memory>
#include <string>

#include "audio/tools/file_encoder_settings.h"
#include "streaming/encoder_connection.h"

namespace korvandi {

class TAircheckSink;

inline constexpr const char* kMsgAircheckEnd = "AIRCHECK_ENCODER_END";
inline constexpr const char* kEncodingInto = "Encoding into %s";
inline constexpr const char* kAircheckEncoderDied = "Aircheck: Encoder process died";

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

    std::string fDirectory;
    std::string fFilenameFormat = "Aircheck-%Y-%M-%D-%h-%m-%s";
    int32_t fSplitDuration = 0;
    TRef<IBassFileEncoderSettings> fSettings;
    std::shared_ptr<TAircheckSink> fFile;
    uint64_t fFileNumber = 0;
    uint64_t fFileStartTick = 0;
};

} // namespace korvandi
