#pragma once

// Automatic cueing: the cue-in of a file is its first sample above one level,
// the fade-out the last sample above a second level, the cue-out the last
// sample above a third. The module keeps the settings (category "autocue")
// and registers the engine, which the item model creates per use. The engine
// decodes on the calling thread, outside the item's update bracket, so
// readers of the item do not wait for the decoding; only writing the points
// happens under the bracket.

#include <array>
#include <cstdint>
#include <string>

#include "core/contracts/audio_contracts.h"
#include "core/object/module.h"

namespace korvandi {

inline constexpr const char* kAutoCueCategory = "autocue";
inline constexpr const char* kAutoCueModuleNotFound = "Module not found";
// Floats per read unless "AutoCueBufferSize" says otherwise.
inline constexpr int kDefaultAutoCueBufferSize = 262144;

class IAutoCueModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{8A733004-1270-40AB-92CF-BBAD4D1218A1}");
    virtual bool GetEnabled(TCuePositionType iType) = 0;
    virtual void SetEnabled(TCuePositionType iType, bool iValue) = 0;
    // Whole dB.
    virtual int GetThreshold(TCuePositionType iType) = 0;
    virtual void SetThreshold(TCuePositionType iType, int iValue) = 0;
    // Seconds from fade-out to cue-out at most; 0 for no limit.
    virtual TTimeValue GetMaxFadeLength() = 0;
    virtual void SetMaxFadeLength(TTimeValue iValue) = 0;
};

// What one analysis looks for; a level of 0 dB or more never matches a
// sample of a proper file, and -999 dB or less matches any non-zero sample.
struct TAutoCueSearch {
    bool CueIn = false;
    bool FadeOut = false;
    bool CueOut = false;
    int CueInThreshold = -200;
    int FadeOutThreshold = -30;
    int CueOutThreshold = -200;
    // Floats per read.
    int BufferSize = kDefaultAutoCueBufferSize;
};

// Seconds; 0 for a point not searched or not found.
struct TAutoCuePoints {
    TTimeValue CueIn = 0;
    TTimeValue FadeOut = 0;
    TTimeValue CueOut = 0;
};

// Decodes only what it must: forward from the start until the cue-in, and
// backward from the end in buffer-sized steps until the fade-out and cue-out.
// All channels count. Raises ESoundError when the file cannot be decoded.
TAutoCuePoints FindAutoCuePoints(const std::string& iFileName, const TAutoCueSearch& iSearch);

// The instance's auto cue module; raises "Module not found" without one.
TRef<IAutoCueModule> FindAutoCueModule(const TRef<IInstanceData>& iInstance);

class TAutoCueModule final : public TBaseModule, public virtual IAutoCueModule {
public:
    static const TClassInfo ClassInfo;
    explicit TAutoCueModule(const TCreateArgs& iArgs);

    std::string GetDescription() override;
    // Reads the settings and registers the engine. The configuration page
    // comes with the GUI.
    void Initialize() override;

    bool GetEnabled(TCuePositionType iType) override;
    void SetEnabled(TCuePositionType iType, bool iValue) override;
    int GetThreshold(TCuePositionType iType) override;
    void SetThreshold(TCuePositionType iType, int iValue) override;
    TTimeValue GetMaxFadeLength() override;
    void SetMaxFadeLength(TTimeValue iValue) override;

    // What the configuration page saves: the flags, thresholds and the
    // maximum fade length in whole seconds.
    void WriteConfig();

private:
    std::array<bool, EnumCount<TCuePositionType>> fEnabled{};
    std::array<int, EnumCount<TCuePositionType>> fThresholds{};
    TTimeValue fMaxFadeLength = 0;
};

class TBassAutoCueEngine final : public TInstanceObject, public virtual IAutoCueEngine {
public:
    static const TClassInfo ClassInfo;
    // Raises "Module not found" without the auto cue module.
    explicit TBassAutoCueEngine(const TCreateArgs& iArgs);

    void PerformAutoCue(const TRef<IFilePlaylistItem>& iItem) override;
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem, TCuePositionTypes iTypes) override;

private:
    TRef<IAutoCueModule> fModule;
    int fBufferSize = kDefaultAutoCueBufferSize;
};

} // namespace korvandi
