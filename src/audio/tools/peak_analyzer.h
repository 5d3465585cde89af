#pragma once

// The waveform of one file item for the waveform views. The file is decoded
// lazily on a thread of the analyzer's own, one chunk of 4096 peaks at a
// time, at levels whose resolution doubles from one to the next (level L cuts
// the item into 2^L chunks). What is computed stays in memory and, when the
// peak cache module is loaded, in the cache, so a file is decoded only once.
// Views ask with GetData, which never decodes: it answers from what is there
// (finer or coarser data standing in for missing peaks) and asks the thread
// for the rest, which announces "DATA_READY" when it is done.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/enums_player.h"
#include "core/object/module.h"
#include "core/object/module.h"
#include "core/object/update_object.h"

namespace korvandi {

class IPlaylistItem;
class IFilePlaylistItem;
class TSimpleThread;
class TPeakDecoder;

// TPeakAnalyzerState comes from core/base/enums_player.h.

inline constexpr int kPeaksPerChunk = 4096;
// The peaks of one chunk.
using TPeakData = std::array<float, kPeaksPerChunk>;
using TSingleArray = std::vector<float>;

inline constexpr const char* kMsgDataReady = "DATA_READY";
inline constexpr const char* kInvalidItemClass = "BassPeakAnalyzer: Invalid item class: {}";

class IPeakAnalyzer : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{1793D83B-F6FD-4C4D-B292-2D87FF06950D}");
    // Takes the item's file, its placeholders expanded when the item has
    // pioExpandVariables; raises for an item that is not a file item.
    virtual void Initialize(const TRef<IPlaylistItem>& iItem) = 0;
    virtual TPeakAnalyzerState GetState() = 0;
    // "file://" and the file name, or the name itself for an HTTP(S) URL.
    virtual std::string GetURL() = 0;
    // Fills every element of ioData with the display values of the stretch
    // from iOffset seconds on, at iResolution values per second. False when
    // some values are stand-ins: the thread then computes the rest.
    virtual bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& ioData) = 0;
    // A chunk from the cache; iIndex lies below 2^iLevel.
    virtual void SetCacheData(int iLevel, int iIndex, const TPeakData& iData) = 0;
};

// The waveform peak cache, kept by the graphical cueing module.
class IGraphicalCueingModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{E246851E-198F-4CBB-8CF1-844E25814553}");
    virtual TTimeValue GetCacheMinDuration() = 0;
    virtual void SetCacheMinDuration(TTimeValue iValue) = 0;
    // The chunk if the cache holds it fresh (stored at or after iFileDate).
    virtual bool ReadPeakChunk(const std::string& iURL, int iLevel, int iIndex, TDateTime iFileDate,
                               TPeakData& oData) = 0;
    virtual void WritePeakChunk(const std::string& iURL, int iLevel, const TPeakData& iData, int iIndex) = 0;
    virtual void DeletePeakData(const std::string& iURL) = 0;
    // Hands every fresh chunk of the URL to the analyzer (SetCacheData).
    virtual void LoadPeakData(const std::string& iURL, const TRef<IPeakAnalyzer>& iAnalyzer,
                              TDateTime iFileDate) = 0;
};

// The URL an analyzer files a name under: network addresses stay as they
// are, anything else is a file.
std::string PeakDataURL(const std::string& iFileName);

class TBassPeakAnalyzer : public TUpdateObject, public virtual IPeakAnalyzer {
public:
    static const TClassInfo ClassInfo;
    explicit TBassPeakAnalyzer(const TCreateArgs& iArgs);
    ~TBassPeakAnalyzer() override;

    void Initialize(const TRef<IPlaylistItem>& iItem) override;
    TPeakAnalyzerState GetState() override;
    std::string GetURL() override;
    bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& ioData) override;
    void SetCacheData(int iLevel, int iIndex, const TPeakData& iData) override;

protected:
    void BeforeDestruction() override;

private:
    using TChunk = std::unique_ptr<TPeakData>;

    void ThreadExecute();
    // Opens the file and learns its length; raises on failure.
    void Open();
    void ComputeChunk(int iLevel, int iIndex);
    bool GetChunk(int iLevel, int iIndex, TPeakData& oValues);
    float PeakFromFiner(int iLevel, int64_t iPeak, bool& oFound);
    float PeakFromCoarser(int iLevel, int64_t iPeak);
    // Under the write lock.
    void EnsureLevels(int iLevel);

    TPeakAnalyzerState fState = pasUninitialized;
    TRef<IFilePlaylistItem> fItem;
    std::string fFileName;
    std::string fURL;
    TDateTime fFileDate = 0;
    TRef<IGraphicalCueingModule> fPeakCache;
    // Only the thread touches the decoder.
    std::unique_ptr<TPeakDecoder> fDecoder;
    std::vector<std::vector<TChunk>> fLevels;
    int fRequestedLevel = 0;
    std::vector<bool> fMissing;
    std::unique_ptr<TSimpleThread> fThread;
};

} // namespace korvandi
