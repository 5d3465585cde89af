#pragma once

// The output file format of a mixdown: MP3, Ogg Vorbis or WAV, with bit rate,
// stereo mode and extra encoder options. The settings store themselves, sum
// themselves up in one line and start an encoder for a stream of a given
// format. Everything is encoded in this process (LAME, libvorbisenc, our own
// WAV writer); the command lines of the external encoders that the options
// were written for are still built, as argument lists, for display and logs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/sound_types.h"
#include "core/config/config_object.h"

namespace korvandi {

enum TEncoderFileFormat : uint8_t { effMP3, effOggVorbis, effWAV16, effWAV32 };
enum TEncoderStereoMode : uint8_t { esmMono, esmStereo, esmLRStereo, esmMSStereo, esmDualMono };

inline constexpr const char* kErrorDeterminingSamplerate = "Error determining stream samplerate for {}";
inline constexpr const char* kErrorStartingEncoder = "Error starting encoder for {}: {}";
inline constexpr const char* kUnhandledFormat = "Unhandled format";

// The texts of the MP3 dialog's stereo modes, in value order.
extern const char* const kStereoModeTexts[5];
// The bit rates both dialog lists offer, kbit/s.
inline constexpr int kEncoderBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// A running file encoder: the caller hands it every block it pulls from the
// stream. Data past the byte limit is dropped; Stop completes the file.
class TFileEncoder {
public:
    virtual ~TFileEncoder() = default;
    // Interleaved frames in the stream's format.
    virtual void Write(const float* iSamples, int iFrames) = 0;
    // Flushes the encoder and closes the file; raises when it cannot.
    virtual void Stop() = 0;
    // Bytes of sample data (in the encoder's input sample size) the encoder
    // takes at most; 0 for no limit.
    virtual uint64_t GetByteLimit() const = 0;
    virtual const std::string& GetFileName() const = 0;
};

class IBassFileEncoderSettings : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{F2F36A64-1692-4AC5-BF8E-122F901C75A6}");
    virtual TEncoderFileFormat GetAudioFormat() = 0;
    virtual void SetAudioFormat(TEncoderFileFormat iValue) = 0;
    virtual int32_t GetBitrate() = 0;
    virtual void SetBitrate(int32_t iValue) = 0;
    virtual TEncoderStereoMode GetMode() = 0;
    virtual void SetMode(TEncoderStereoMode iValue) = 0;
    virtual std::string GetEncoderOptions() = 0;
    virtual void SetEncoderOptions(const std::string& iValue) = 0;
    // Without a dot: "mp3", "ogg" or "wav".
    virtual std::string GetExtension() = 0;
    virtual void Assign(const TRef<IBassFileEncoderSettings>& iValue) = 0;
    virtual std::string GetSummary() = 0;
    // The external encoder's program and arguments for a stream of that
    // sample rate; the file name is one argument of its own. Empty for WAV.
    virtual std::vector<std::string> GetEncoderCommandLine(int iSampleRate, const std::string& iFileName) = 0;
    // Starts encoding a stream of format iStream into ioFileName, which gets
    // the format's extension when it has none. iLimit counts minutes; 0 is
    // no limit.
    virtual std::unique_ptr<TFileEncoder> SetupEncoder(TAudioFormat iStream, std::string& ioFileName,
                                                       TTimeValue iLimit) = 0;
};

class TBassFileEncoderSettings : public TConfigObject, public virtual IBassFileEncoderSettings {
public:
    static const TClassInfo ClassInfo;
    explicit TBassFileEncoderSettings(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}

    TEncoderFileFormat GetAudioFormat() override { return GetLocked(fAudioFormat); }
    void SetAudioFormat(TEncoderFileFormat iValue) override { SetAll(fAudioFormat, iValue); }
    int32_t GetBitrate() override { return GetLocked(fBitrate); }
    void SetBitrate(int32_t iValue) override { SetAll(fBitrate, iValue); }
    TEncoderStereoMode GetMode() override { return GetLocked(fMode); }
    void SetMode(TEncoderStereoMode iValue) override { SetAll(fMode, iValue); }
    std::string GetEncoderOptions() override { return GetLocked(fEncoderOptions); }
    void SetEncoderOptions(const std::string& iValue) override { SetAll(fEncoderOptions, iValue); }
    std::string GetExtension() override;
    void Assign(const TRef<IBassFileEncoderSettings>& iValue) override;
    std::string GetSummary() override;
    std::vector<std::string> GetEncoderCommandLine(int iSampleRate, const std::string& iFileName) override;
    std::unique_ptr<TFileEncoder> SetupEncoder(TAudioFormat iStream, std::string& ioFileName,
                                               TTimeValue iLimit) override;

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    // Every setting change marks all change flags.
    template <class T> void SetAll(T& ioField, const T& iValue) { SetChanged(ioField, iValue, ~0u); }

    TEncoderFileFormat fAudioFormat = effMP3;
    int32_t fBitrate = 128;
    TEncoderStereoMode fMode = esmStereo;
    std::string fEncoderOptions;
};

} // namespace korvandi
