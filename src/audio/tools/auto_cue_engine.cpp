/*
 * Finds where a sound file starts, fades and ends by comparing its decoded samples with levels,
 * and stores the times in a playlist item. The module loads and saves the settings and registers
 * the engine with the factory. The engine looks the module up while it is constructed, so the
 * module must be in the instance's list by then. Each run copies the module's settings into a
 * search, has FindAutoCuePoints decode the file, and writes the points to the item.
 */
#include "audio/tools/auto_cue_engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/bass_audio.h"
#include "audio/sound/decoder.h"
#include "audio/sound/sound_error.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"

namespace korvandi {

const TClassInfo TAutoCueModule::ClassInfo = TClassInfo::Of<TAutoCueModule>("TAutoCueModule");
const TClassInfo TBassAutoCueEngine::ClassInfo = TClassInfo::Of<TBassAutoCueEngine>("TBassAutoCueEngine");

namespace {

constexpr const char* kDescription = "Auto Cue";
constexpr const char* kEnabledSection = "Enabled";
constexpr const char* kThresholdSection = "Threshold";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kMaxFadeLengthKey = "MaxFadeLength";
constexpr const char* kBufferSizeKey = "AutoCueBufferSize";
constexpr const char* kSetPosKey = "SetPos";
// The setters share this one flag, so it does not tell which setting changed.
constexpr uint32_t kSettingsChanged = 1;

struct TSearchedType {
    TCuePositionType Type;
    const char* Key;
    int DefaultThreshold;
};
// Drives the defaults, the loading and the saving alike. A cue type without a row here is neither
// read from nor written to the configuration.
constexpr TSearchedType kSearched[] = {
    {ptCueIn, "CueIn", -200},
    {ptFadeOut, "FadeOut", -30},
    {ptCueOut, "CueOut", -200},
};

// The last sample above a level, as the time just after it.
struct TLastAbove {
    // While this is false the point never counts as pending, so it cannot keep the search going.
    bool Searched = false;
    // Linear amplitude, compared with the absolute value of a sample.
    float Level = 0;
    bool Found = false;
    int64_t After = 0; // samples (all channels) up to and including it
};

// A position in samples of all channels, in seconds.
TTimeValue SampleTime(int64_t iSample, TAudioFormat iFormat) {
    // Dividing by the channels too turns the interleaved count into time: 88200 samples at 44100
    // Hz in stereo give 1 second.
    return static_cast<double>(iSample) / (static_cast<double>(iFormat.SampleRate) * iFormat.Channels);
}


} // namespace

// ---- Analysis -------------------------------------------------------------

TAutoCuePoints FindAutoCuePoints(const std::string& iFileName, const TAutoCueSearch& iSearch) {
    TAutoCuePoints points;
    if (!iSearch.CueIn && !iSearch.FadeOut && !iSearch.CueOut) return points;

    std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(iFileName);
    const TAudioFormat format = decoder->Format();
    const int channels = format.Channels;
    // The setting counts floats, the decoder frames: 262144 floats in stereo are 131072 frames. At
    // least one frame is read, even when the setting is smaller than the number of channels.
    const int framesPerRead = std::max(1, iSearch.BufferSize / channels);
    std::vector<float> buffer(static_cast<size_t>(framesPerRead) * channels);

    if (iSearch.CueIn) {
        const float level = DBToLinear(static_cast<float>(iSearch.CueInThreshold));
        int64_t sample = 0;
        bool found = false;
        // Leaving the inner loop skips the increment, so sample keeps the index of the match
        // itself: a hit at s = 5 in the second read, after a full one of 262144 floats, gives
        // 262149. A file that never exceeds the level is read to its end and leaves the cue-in at
        // 0.
        while (!found) {
            const int got = decoder->Read(buffer.data(), framesPerRead) * channels;
            if (got == 0) break;
            for (int s = 0; s < got; ++s, ++sample)
                if (std::fabs(buffer[static_cast<size_t>(s)]) > level) {
                    points.CueIn = SampleTime(sample, format);
                    found = true;
                    break;
                }
        }
    }

    // The two points share one pass over the end of the file, each with its own level.
    TLastAbove fade{iSearch.FadeOut, DBToLinear(static_cast<float>(iSearch.FadeOutThreshold))};
    TLastAbove cue{iSearch.CueOut, DBToLinear(static_cast<float>(iSearch.CueOutThreshold))};
    auto pending = [&] { return (fade.Searched && !fade.Found) || (cue.Searched && !cue.Found); };
    if (pending()) {
        TFrames length = decoder->Length();
        // A file that does not tell its length is read to its end in one go.
        if (length == kNoFrame) length = 0;
        // The last step reads on to wherever decoding really ends: a length
        // taken from the headers may be short of the data.
        TFrames start = std::max<TFrames>(length - framesPerRead, 0);
        // The cue-in search has moved the decoder, hence the seek even to frame 0. For 1000000
        // frames and reads of 131072, start is 868928. When the seek is refused, a new decoder
        // takes the place of the moved one.
        if (decoder->Position() != start && !decoder->Seek(start)) decoder = TDecoder::OpenFile(iFileName);
        // The count below must begin where the decoder really stands, or all times found would be
        // shifted.
        if (decoder->Position() != start) start = decoder->Position();
        int64_t sample = start * channels;
        // Reads forward, so each later match replaces the one before and the last one remains.
        for (;;) {
            const int got = decoder->Read(buffer.data(), framesPerRead) * channels;
            if (got == 0) break;
            for (int s = 0; s < got; ++s) {
                // Counted before the comparison, so that the stored position lies just after the
                // matching sample.
                ++sample;
                const float x = std::fabs(buffer[static_cast<size_t>(s)]);
                if (fade.Searched && x > fade.Level) fade = {true, fade.Level, true, sample};
                if (cue.Searched && x > cue.Level) cue = {true, cue.Level, true, sample};
            }
        }
        // The steps before it walk back from the end of each step.
        TFrames end = start;
        // Runs only while a point is missing, which spares decoding the middle of most files. With
        // start at 868928 the first step covers frames 737856 to 868928. A refused seek or an
        // empty read ends the walk, and a point not found by then stays 0.
        while (pending() && end > 0) {
            const TFrames from = std::max<TFrames>(end - framesPerRead, 0);
            if (!decoder->Seek(from)) break;
            // The step at the front of the file may be shorter: with end at 50000, from is 0 and
            // 50000 frames are read. Reading a full buffer would go over samples already searched.
            const int frames = static_cast<int>(end - from);
            const int got = decoder->Read(buffer.data(), frames) * channels;
            if (got == 0) break;
            // Goes from the last sample down, so the first match is the latest in the file; the
            // Found checks keep earlier samples from replacing it.
            for (int s = got - 1; s >= 0 && pending(); --s) {
                const float x = std::fabs(buffer[static_cast<size_t>(s)]);
                // Same meaning as sample in the forward loop: from = 1000 in stereo and s = 5 give
                // 2006.
                const int64_t after = from * channels + s + 1;
                if (fade.Searched && !fade.Found && x > fade.Level) fade = {true, fade.Level, true, after};
                if (cue.Searched && !cue.Found && x > cue.Level) cue = {true, cue.Level, true, after};
            }
            end = from;
        }
    }
    if (fade.Found) points.FadeOut = SampleTime(fade.After, format);
    if (cue.Found) points.CueOut = SampleTime(cue.After, format);
    return points;
}

// ---- Module ---------------------------------------------------------------

TRef<IAutoCueModule> FindAutoCueModule(const TRef<IInstanceData>& iInstance) {
    // The first module in the list that answers the interface wins; an instance without a list
    // ends in the same exception as one without the module.
    if (TRef<IModuleList> modules = iInstance->GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (auto module = Supports<IAutoCueModule>(TRef<IInterface>(modules->GetItem(i)))) return module;
    throw Exception(kAutoCueModuleNotFound);
}

TAutoCueModule::TAutoCueModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {
    // Covers all cue types, including those the table does not name.
    fEnabled.fill(true);
    for (const TSearchedType& each : kSearched)
        fThresholds[each.Type] = each.DefaultThreshold;
}

std::string TAutoCueModule::GetDescription() {
    return Translate(kDescription);
}

// Without a configuration the constructor's defaults stay in force. The engine's class is
// registered last, when the settings have been read.
void TAutoCueModule::Initialize() {
    TBaseModule::Initialize();
    if (TRef<IConfiguration> config = GetInstance()->GetConfig()) {
        BeginUpdate();
        for (const TSearchedType& each : kSearched) {
            fEnabled[each.Type] = config->ReadOnOff(kAutoCueCategory, kEnabledSection, each.Key, true);
            // Stored as text; whole dB count.
            const std::string text = config->ReadString(kAutoCueCategory, kThresholdSection, each.Key,
                                                        std::to_string(each.DefaultThreshold));
            const double value = StrToFloatSafe(text, each.DefaultThreshold);
            // Cuts toward zero, so "-45.9" becomes -45. The clamp comes before the cast because
            // converting a double outside the range of int is undefined.
            fThresholds[each.Type] = static_cast<int>(std::clamp(std::trunc(value), -1.0e6, 1.0e6));
        }
        fMaxFadeLength = config->ReadInteger(kAutoCueCategory, kOptionsSection, kMaxFadeLengthKey, 0);
        EndUpdate();
    }
    if (IFactory* factory = GetInstance()->GetFactory())
        factory->RegisterClass(IAutoCueEngine::IID, TBassAutoCueEngine::ClassInfo.GetFactoryClass(), 0);
}

bool TAutoCueModule::GetEnabled(TCuePositionType iType) {
    return GetLocked(fEnabled[iType]);
}
void TAutoCueModule::SetEnabled(TCuePositionType iType, bool iValue) {
    SetChanged(fEnabled[iType], iValue, kSettingsChanged);
}
int TAutoCueModule::GetThreshold(TCuePositionType iType) {
    return GetLocked(fThresholds[iType]);
}
void TAutoCueModule::SetThreshold(TCuePositionType iType, int iValue) {
    SetChanged(fThresholds[iType], iValue, kSettingsChanged);
}
TTimeValue TAutoCueModule::GetMaxFadeLength() {
    return GetLocked(fMaxFadeLength);
}
void TAutoCueModule::SetMaxFadeLength(TTimeValue iValue) {
    SetChanged(fMaxFadeLength, iValue, kSettingsChanged);
}

// Goes through the getters one value at a time, so a setter running meanwhile can leave a mix of
// old and new settings.
void TAutoCueModule::WriteConfig() {
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    if (!config) return;
    for (const TSearchedType& each : kSearched) {
        config->WriteOnOff(kAutoCueCategory, kEnabledSection, each.Key, GetEnabled(each.Type));
        config->WriteInteger(kAutoCueCategory, kThresholdSection, each.Key, GetThreshold(each.Type));
    }
    // The fraction is dropped: 2.9 seconds are stored as 2 and come back as 2 at the next
    // Initialize.
    config->WriteInteger(kAutoCueCategory, kOptionsSection, kMaxFadeLengthKey,
                         static_cast<int32_t>(std::trunc(GetMaxFadeLength())));
}

// ---- Engine ---------------------------------------------------------------

TBassAutoCueEngine::TBassAutoCueEngine(const TCreateArgs& iArgs)
    : TInstanceObject(iArgs), fModule(FindAutoCueModule(GetInstance())) {
    // The buffer size is read once per engine, whereas the flags, thresholds and fade limit are
    // asked from the module at every run.
    if (TRef<IConfiguration> config = GetInstance()->GetConfig()) {
        const int size =
            config->ReadInteger(kAutoCueCategory, kOptionsSection, kBufferSizeKey, kDefaultAutoCueBufferSize);
        // No buffer would read nothing and find nothing: such a value keeps the default.
        if (size > 0) fBufferSize = size;
        // Our decoder always positions exactly, so "SetPos" needs no prescan
        // and changes nothing here.
    }
}

void TBassAutoCueEngine::PerformAutoCue(const TRef<IFilePlaylistItem>& iItem) {
    PerformAutoCueSelective(iItem, {ptCueIn, ptFadeOut, ptCueOut});
}

void TBassAutoCueEngine::PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem,
                                                 TCuePositionTypes iTypes) {
    TAutoCueSearch search;
    search.BufferSize = fBufferSize;
    // A point is searched only if the caller asks for it and the module has it enabled.
    search.CueIn = iTypes.Contains(ptCueIn) && fModule->GetEnabled(ptCueIn);
    search.FadeOut = iTypes.Contains(ptFadeOut) && fModule->GetEnabled(ptFadeOut);
    search.CueOut = iTypes.Contains(ptCueOut) && fModule->GetEnabled(ptCueOut);
    search.CueInThreshold = fModule->GetThreshold(ptCueIn);
    search.FadeOutThreshold = fModule->GetThreshold(ptFadeOut);
    search.CueOutThreshold = fModule->GetThreshold(ptCueOut);
    // Taken before decoding, so a change made meanwhile does not affect this run. With a limit of
    // 5, a fade-out at 200 and a cue-out at 212 give a cue-out at 205.
    const TTimeValue maxFade = fModule->GetMaxFadeLength();

    // Decoding takes a while: the item stays free for its readers meanwhile.
    TAutoCuePoints points;
    if (search.CueIn || search.FadeOut || search.CueOut) {
        try {
            points = FindAutoCuePoints(iItem->GetFilename(), search);
        } catch (const Exception& e) {
            // Thrown before the item is touched, so a file that cannot be decoded leaves its old
            // cue points in place.
            throw BassOpenError(e, secFileOpen);
        }
    }
    // Only a fade-out that was found limits the cue-out: a file that never
    // gets loud enough would otherwise end after the maximum fade length.
    if (search.FadeOut && search.CueOut && maxFade > 0 && points.FadeOut > 0 &&
        points.CueOut - points.FadeOut > maxFade)
        points.CueOut = points.FadeOut + maxFade;

    iItem->BeginUpdate();
    try {
        // Decided by what the caller asked for, not by what was searched: a requested point that
        // is disabled or not found is set to 0, while one not requested keeps its value.
        if (iTypes.Contains(ptCueIn)) iItem->SetCuePosition(ptCueIn, points.CueIn);
        if (iTypes.Contains(ptFadeOut)) iItem->SetCuePosition(ptFadeOut, points.FadeOut);
        if (iTypes.Contains(ptCueOut)) iItem->SetCuePosition(ptCueOut, points.CueOut);
    } catch (...) {
        // Every BeginUpdate needs its EndUpdate, also when setting a position throws.
        iItem->EndUpdate();
        throw;
    }
    iItem->EndUpdate();
}

} // namespace korvandi
