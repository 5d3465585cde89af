/*
 * Keeps the format, bit rate, stereo mode and extra options of an output file and turns them into
 * a summary line, an external command line or a running encoder. The command line and the encoder
 * setup split the same option text with SplitEncoderOptions. Format and mode values serve directly
 * as indexes into the text tables, so the tables must follow the order of the enums. Loading goes
 * through the setters, so changes are flagged; saving writes the matching table texts.
 */
#include "audio/tools/file_encoder_settings.h"

#include <fmt/format.h>

#include <filesystem>

#include "audio/bass_audio.h"
#include "audio/sound/sound_error.h"
#include "audio/tools/encoder_options.h"
#include "audio/tools/file_encoders.h"
#include "core/config/configuration.h"

namespace korvandi {

// Indexed by the mode's value, in step with kModeSummaries and kLameModeArguments rather than with
// the enum's names. Value 2, esmLRStereo, is stored as "lrstereo" but reads "MS stereo" here and
// passes "f" to lame; value 3 reads "LR stereo" and passes "s".
const char* const kStereoModeTexts[5] = {"mono", "joint stereo", "MS stereo", "LR stereo", "dual mono"};

namespace {

constexpr const char* kFormatKey = "Format";
constexpr const char* kBitrateKey = "Bitrate";
constexpr const char* kModeKey = "Mode";
constexpr const char* kEncoderOptionsKey = "EncoderOptions";

// Indexed by TEncoderFileFormat. These texts are what configurations contain, so changing one
// would make stored settings load as MP3.
constexpr const char* kFormatValues[] = {"mp3", "ogg", "wav16", "wav32"};
// Stored "Mode" values; the three modes after stereo came later, and older
// readers keep their value when they meet one of them.
constexpr const char* kModeValues[] = {"mono", "stereo", "lrstereo", "msstereo", "dualmono"};

// The argument of lame's "-m" for each mode.
constexpr const char* kLameModeArguments[] = {"m -a", "j", "f", "s", "d"};
// The mode in the summary line; it names what the encoder does, as the
// dialog's list does.
constexpr const char* kModeSummaries[] = {"mono", "joint stereo", "MS stereo", "LR stereo", "dual mono"};

constexpr const char* kLameProgram = "lame";
constexpr const char* kOggEncProgram = "oggenc";

constexpr const char* kSummaryMP3 = "MP3, {} kbps, {}";
constexpr const char* kSummaryOggVorbis = "Ogg Vorbis, {} kbps, {}";
constexpr const char* kSummaryWAV16 = "WAV (linear PCM, 16 bit)";
constexpr const char* kSummaryWAV32 = "WAV (linear PCM, 32 bit)";

void Append(std::vector<std::string>& ioTo, const std::vector<std::string>& iFrom) {
    ioTo.insert(ioTo.end(), iFrom.begin(), iFrom.end());
}

} // namespace

const TClassInfo TBassFileEncoderSettings::ClassInfo =
    TClassInfo::Of<TBassFileEncoderSettings>("TBassFileEncoderSettings");

std::string TBassFileEncoderSettings::GetExtension() {
    switch (GetAudioFormat()) {
    case effMP3:
        return "mp3";
    case effOggVorbis:
        return "ogg";
    default:
        return "wav";
    }
}

void TBassFileEncoderSettings::Assign(const TRef<IBassFileEncoderSettings>& iValue) {
    // Read the source first: it may share our lock, never the other way round.
    const TEncoderFileFormat format = iValue->GetAudioFormat();
    const int32_t bitrate = iValue->GetBitrate();
    const TEncoderStereoMode mode = iValue->GetMode();
    const std::string options = iValue->GetEncoderOptions();
    BeginUpdate();
    fAudioFormat = format;
    fBitrate = bitrate;
    fMode = mode;
    fEncoderOptions = options;
    // Marks everything as changed even when the copied values equal the old ones.
    AddChangeFlags(~0u);
    EndUpdate();
}

std::string TBassFileEncoderSettings::GetSummary() {
    TReadLock lock(*fLock);
    // A value beyond the last mode is shown as stereo, which keeps the index inside the table.
    const int mode = fMode <= esmDualMono ? fMode : esmStereo;
    switch (fAudioFormat) {
    case effMP3:
        return fmt::format(fmt::runtime(kSummaryMP3), fBitrate, kModeSummaries[mode]);
    // The stereo text comes from kModeValues because the summary table says "joint stereo" for
    // that mode. Every mode but mono therefore reads, for example, "Ogg Vorbis, 128 kbps, stereo".
    case effOggVorbis:
        // Ogg Vorbis knows only mono and stereo.
        return fmt::format(fmt::runtime(kSummaryOggVorbis), fBitrate,
                           fMode == esmMono ? kModeSummaries[esmMono] : kModeValues[esmStereo]);
    case effWAV16:
        return kSummaryWAV16;
    case effWAV32:
        return kSummaryWAV32;
    }
    return {};
}

// The default settings at 44100 Hz with file out.mp3 give: lame -m j -s 44100 -b 128 - out.mp3.
// The lone "-" makes the program read standard input. WAV matches neither branch and leaves the
// list empty.
std::vector<std::string> TBassFileEncoderSettings::GetEncoderCommandLine(int iSampleRate,
                                                                         const std::string& iFileName) {
    TReadLock lock(*fLock);
    std::vector<std::string> result;
    const std::vector<std::string> options = SplitEncoderOptions(fEncoderOptions);
    if (fAudioFormat == effMP3) {
        result = {kLameProgram, "-m"};
        // The table entry is split because mono's "m -a" has to become two arguments.
        Append(result, SplitEncoderOptions(kLameModeArguments[fMode <= esmDualMono ? fMode : esmStereo]));
        Append(result, {"-s", std::to_string(iSampleRate), "-b", std::to_string(fBitrate)});
        // The user's options follow the generated ones, so that a repeated option can override
        // them.
        Append(result, options);
        Append(result, {"-", iFileName});
    } else if (fAudioFormat == effOggVorbis) {
        result = {kOggEncProgram};
        if (fMode == esmMono) result.push_back("--downmix");
        Append(result, {"-b", std::to_string(fBitrate)});
        Append(result, options);
        Append(result, {"-o", iFileName, "-"});
    }
    return result;
}

std::unique_ptr<TFileEncoder>
TBassFileEncoderSettings::SetupEncoder(TAudioFormat iStream, std::string& ioFileName, TTimeValue iLimit) {
    TReadLock lock(*fLock);
    // Changes the caller's string, so the caller learns the final name: "mix" becomes "mix.mp3". A
    // name like "take.1" counts as having an extension and stays as it is.
    if (!std::filesystem::path(ioFileName).has_extension()) ioFileName += "." + GetExtension();
    // Checked before any encoder is created; the limit computed below also relies on a positive
    // rate and channel count.
    if (iStream.SampleRate <= 0 || iStream.Channels < 1 || iStream.Channels > kMaxChannels)
        throw Exception(fmt::format(fmt::runtime(kErrorDeterminingSamplerate), ioFileName));

    TEncoderSetup setup;
    setup.Stream = iStream;
    setup.FileName = ioFileName;
    setup.Bitrate = fBitrate;
    setup.Mode = fMode;
    setup.Options = SplitEncoderOptions(fEncoderOptions);
    // The limit counts minutes of the stream. It is kept as the byte count of
    // the samples the encoder takes (two bytes each when they are converted
    // to 16 bits), in 64 bits: long WAV recordings pass 4 GiB.
    const bool sixteenBit = fAudioFormat != effWAV32;
    if (iLimit > 0) {
        // One minute of 44100 Hz stereo gives 60 * 44100 = 2,646,000 frames. Times 2 channels and
        // 4 bytes, halved for 16 bits, that is 10,584,000 bytes; 32-bit WAV gets 21,168,000. Zero
        // or a negative limit skips this block.
        setup.FrameLimit = 60 * static_cast<TFrames>(iLimit * iStream.SampleRate);
        setup.ByteLimit =
            static_cast<uint64_t>(setup.FrameLimit) * iStream.Channels * 4 / (sixteenBit ? 2 : 1);
    }
    try {
        switch (fAudioFormat) {
        case effMP3:
            return CreateMP3Encoder(setup);
        case effOggVorbis:
            return CreateOggVorbisEncoder(setup);
        case effWAV16:
            return CreateWaveEncoder(setup, 16);
        case effWAV32:
            return CreateWaveEncoder(setup, 32);
        }
    } catch (const std::exception& e) {
        // Whatever a creator raises leaves here as one Exception naming the file and the cause.
        throw Exception(
            fmt::format(fmt::runtime(kErrorStartingEncoder), ioFileName, BassErrorText(e, secCreate)));
    }
    // Reached only when fAudioFormat holds none of the four enum values. It lies outside the try,
    // so the text is not wrapped as a start error.
    throw Exception(kUnhandledFormat);
}

void TBassFileEncoderSettings::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    const std::string format = config.ReadString(iCategory, iSection, kFormatKey, "");
    // A missing or unknown format text loads as MP3, whatever was set before.
    TEncoderFileFormat audioFormat = effMP3;
    for (int i = 0; i < 4; ++i)
        if (format == kFormatValues[i]) audioFormat = static_cast<TEncoderFileFormat>(i);
    SetAudioFormat(audioFormat);
    // The current bit rate is the default, so a missing key leaves it unchanged.
    SetBitrate(config.ReadInteger(iCategory, iSection, kBitrateKey, fBitrate));
    // A missing or unknown text matches nothing in the loop and leaves the current mode.
    const std::string mode = config.ReadString(iCategory, iSection, kModeKey, "");
    for (int i = 0; i <= esmDualMono; ++i)
        if (mode == kModeValues[i]) SetMode(static_cast<TEncoderStereoMode>(i));
    SetEncoderOptions(config.ReadString(iCategory, iSection, kEncoderOptionsKey, ""));
}

void TBassFileEncoderSettings::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // A value outside the enum is written as entry 0, "mp3", instead of reading past the table.
    config.WriteString(iCategory, iSection, kFormatKey,
                       kFormatValues[fAudioFormat <= effWAV32 ? fAudioFormat : 0]);
    config.WriteInteger(iCategory, iSection, kBitrateKey, fBitrate);
    // Unlike the format, a mode outside the table is not written at all.
    if (fMode <= esmDualMono) config.WriteString(iCategory, iSection, kModeKey, kModeValues[fMode]);
    config.WriteString(iCategory, iSection, kEncoderOptionsKey, fEncoderOptions);
}

} // namespace korvandi
