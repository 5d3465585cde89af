#pragma once

// The module "Graphical Cueing": the command words of the cue and mix
// editors, and the waveform peak cache, an SQLite file ("peakdata.db" in the
// instance's data folder) in which the peak analyzers keep computed chunks so
// that a file is decoded only once.
//
// Every operation runs inside the module's update bracket, which serialises
// the analyzers' threads, the loads and the GUI's deletes; the connection is
// opened on first use and kept. Nothing is logged and no analyzer is called
// under the module's lock: the logger and the analyzers come before modules
// in the lock order.

#include <memory>
#include <string>
#include <string_view>

#include "audio/tools/peak_analyzer.h"
#include "core/object/module.h"

namespace korvandi {

class IStrings;

inline constexpr const char* kGraphicalCueingDescription = "Graphical Cueing";
inline constexpr const char* kPeakCacheFileName = "peakdata.db";
inline constexpr const char* kErrorReadingPeakData = "Error reading peak data for %s: %s";
inline constexpr const char* kErrorWritingPeakData = "Error writing peak data for %s: %s";
inline constexpr const char* kInvalidPeakDataSize = "Invalid peak data size: %d";

inline constexpr TTimeValue kDefaultCacheMinDuration = 120.0;
inline constexpr int kDefaultPeakCacheExpiryDays = 14;

// A chunk as it is stored: its 4096 floats little-endian, compressed in the
// zlib format at the default level, each 0x00 byte of that written as "%0"
// and each "%" as "%%".
std::string EncodePeakChunk(const TPeakData& iData);
// The reverse; raises "Invalid peak data size: %d" when the value does not
// inflate to exactly 16384 bytes, and the inflater's error when it does not
// inflate at all.
void DecodePeakChunk(std::string_view iValue, TPeakData& oData);

class TPeakCacheFile;

class TGraphicalCueingModule final : public TBaseModule, public virtual IGraphicalCueingModule {
public:
    static const TClassInfo ClassInfo;
    explicit TGraphicalCueingModule(const TCreateArgs& iArgs);
    ~TGraphicalCueingModule() override;

    std::string GetDescription() override;
    TRef<IStrings> GetCommandList() override;
    void Initialize() override;
    void Finalize() override;

    TTimeValue GetCacheMinDuration() override;
    void SetCacheMinDuration(TTimeValue iValue) override;
    bool ReadPeakChunk(const std::string& iURL, int iLevel, int iIndex, TDateTime iFileDate,
                       TPeakData& oData) override;
    void WritePeakChunk(const std::string& iURL, int iLevel, const TPeakData& iData, int iIndex) override;
    void DeletePeakData(const std::string& iURL) override;
    void LoadPeakData(const std::string& iURL, const TRef<IPeakAnalyzer>& iAnalyzer,
                      TDateTime iFileDate) override;

    // The cache file's full name.
    std::string GetCacheFileName();

private:
    // Inside the bracket: the open cache, opened (and its schema made) on first use.
    TPeakCacheFile& Cache();
    // Inside the bracket, after a failure: the next operation opens the file afresh.
    void DropCache();
    void Warn(const char* iPattern, const std::string& iURL, const std::string& iMessage);

    TTimeValue fCacheMinDuration = kDefaultCacheMinDuration;
    int fExpiryDays = kDefaultPeakCacheExpiryDays;
    // Local time of the last purge; 0 makes the first write of a run purge.
    TDateTime fLastPurge = 0;
    std::unique_ptr<TPeakCacheFile> fCache;
};

} // namespace korvandi
