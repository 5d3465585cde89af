/*
 * Serves the waveform values of one audio file from rows of peak chunks held in memory. Initialize
 * takes over the item, lets the cache fill in chunks and starts the thread. GetData answers from
 * the chunks there are and, where some are missing, leaves the level and a flag per missing chunk
 * for the thread and wakes it. The thread opens the file first, then fetches one flagged chunk at
 * a time from the cache or the decoder, and sends DATA_READY before it rests. State, rows and
 * request are shared by both sides under fLock.
 */
#include "audio/tools/peak_analyzer.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "audio/tools/peak_decoder.h"
#include "core/base/simple_thread.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/placeholders.h"
#include "platform/day_constants.h"

namespace korvandi {

namespace {

// The thread rests this long between passes unless it is woken.
constexpr uint64_t kIdleMs = 30000;
// 2^30 chunks of 4096 peaks is far beyond any display; deeper requests are refused.
constexpr int kMaxLevel = 30;

// Searching backwards from position 0 tests the start alone, without scanning the rest of the
// text.
bool StartsWith(const std::string& iText, const char* iPrefix) {
    return iText.rfind(iPrefix, 0) == 0;
}

// Last-write time as local TDateTime; 0 when there is no such file.
TDateTime FileDate(const std::string& iFileName) {
    struct stat info {};
    if (::stat(iFileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    std::tm local{};
    const time_t seconds = info.st_mtim.tv_sec;
    localtime_r(&seconds, &local);
    // Days from 1899-12-30 to the local date, by the civil-from-days rule.
    const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
    // January and February count as months of the year before, so a leap day ends its year. For
    // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 =
    // 0.
    const int m = local.tm_mon + 1;
    // Division truncates towards zero; taking 399 off negative years makes it round down instead.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t daysSince1970 = static_cast<int64_t>(era) * 146097 + doe - 719468;
    const double dayFraction =
        (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + info.st_mtim.tv_nsec * 1e-9) /
        kSecondsPerDay;
    return static_cast<double>(daysSince1970 + kUnixEpochDays) + dayFraction;
}

} // namespace

std::string PeakDataURL(const std::string& iFileName) {
    // HTTPS addresses are network streams as much as HTTP ones.
    if (StartsWith(iFileName, "http://") || StartsWith(iFileName, "https://")) return iFileName;
    return "file://" + iFileName;
}

const TClassInfo TBassPeakAnalyzer::ClassInfo = TClassInfo::Of<TBassPeakAnalyzer>("TBassPeakAnalyzer");

// The first module that offers the peak cache is used; without one fPeakCache stays null and
// chunks come from the decoder alone.
TBassPeakAnalyzer::TBassPeakAnalyzer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    if (TRef<IModuleList> modules = GetInstance()->GetModules())
        for (int i = 0; i < modules->GetCount() && !fPeakCache; ++i)
            fPeakCache = Supports<IGraphicalCueingModule>(TRef<IInterface>(modules->GetItem(i)));
    fThread = std::make_unique<TSimpleThread>(
        true, [this] { ThreadExecute(); }, "PeakAnalyzer", "TBassPeakAnalyzer");
}

TBassPeakAnalyzer::~TBassPeakAnalyzer() = default;

// A decode in progress ends early, because ComputeChunk gives the decoder the thread's Terminated
// as its stop test.
void TBassPeakAnalyzer::BeforeDestruction() {
    // The thread works on this object: it ends while the object is whole.
    fThread->TerminateAndWait();
    TUpdateObject::BeforeDestruction();
}

// The state is reset first, which makes the thread open the file on its next pass. An item of the
// wrong class raises before the stored item, name and URL are touched.
void TBassPeakAnalyzer::Initialize(const TRef<IPlaylistItem>& iItem) {
    {
        TWriteLock lock(*fLock);
        fState = pasUninitialized;
    }
    TRef<IFilePlaylistItem> item = Supports<IFilePlaylistItem>(TRef<IInterface>(iItem));
    if (!item)
        throw Exception(fmt::format(fmt::runtime(kInvalidItemClass), iItem ? iItem->GetObjectClassID() : ""));
    std::string fileName = item->GetFilename();
    if (iItem->GetOptions().Contains(pioExpandVariables))
        fileName = ExpandVariables(fileName, *GetInstance(), iItem.Get(), GetInstance()->FakeNow(), 0, {});
    const std::string url = PeakDataURL(fileName);
    // A network address has no file date; with 0, a cached chunk counts as fresh whatever its age.
    const TDateTime fileDate = StartsWith(url, "file://") ? FileDate(fileName) : 0;
    {
        TWriteLock lock(*fLock);
        fItem = item;
        fFileName = fileName;
        fURL = url;
        fFileDate = fileDate;
    }
    if (fPeakCache) fPeakCache->LoadPeakData(url, TRef<IPeakAnalyzer>(this), fileDate);
    // Started here rather than with the object: before this there is no file to open.
    fThread->Start();
}

TPeakAnalyzerState TBassPeakAnalyzer::GetState() {
    return GetLocked(fState);
}

std::string TBassPeakAnalyzer::GetURL() {
    return GetLocked(fURL);
}

// Maps each display value to a group of peaks at the coarsest level that still has a peak per
// value, and averages the group.
bool TBassPeakAnalyzer::GetData(TTimeValue iOffset, double iResolution, TSingleArray& ioData) {
    TRef<IFilePlaylistItem> item;
    TPeakAnalyzerState state;
    {
        TReadLock lock(*fLock);
        state = fState;
        item = fItem;
    }
    if (state == pasUninitialized || !item) {
        fThread->WakeUp();
        return false;
    }
    if (state == pasError) {
        // A file that failed gives full-scale values and true, as there is nothing left to wait
        // for.
        std::fill(ioData.begin(), ioData.end(), 1.0f);
        return true;
    }
    const double wanted = std::ceil(item->GetDuration() * iResolution);
    // Written as a negation so that NaN ends here too; ioData is left as it came.
    if (!(wanted >= 1)) return true;
    const int64_t P = static_cast<int64_t>(wanted);
    const int64_t start = static_cast<int64_t>(iResolution * iOffset);
    int level = 0;
    // 200 s at 50 values per second need P = 10000 values: 4096 and 8192 peaks are too few, so
    // level 2 with N = 16384 is taken, and f = 2 peaks go into each value.
    while ((static_cast<int64_t>(kPeaksPerChunk) << level) < P && level < kMaxLevel)
        ++level;
    const int64_t N = static_cast<int64_t>(kPeaksPerChunk) << level;
    const int64_t f = std::max<int64_t>(1, (N + P - 1) / P);

    std::vector<bool> missing(static_cast<size_t>(1) << level, false);
    int64_t current = -1;
    bool ok = true;
    TPeakData buffer{};
    for (size_t t = 0; t < ioData.size(); ++t) {
        const int64_t u = start + static_cast<int64_t>(t);
        // With P = 10000 and N = 16384, display value 5000 starts at peak 8192, the first of chunk
        // 2.
        const int64_t v = static_cast<int64_t>(static_cast<double>(u) / static_cast<double>(P) * N);
        // A value wholly outside the item gets an empty range and becomes 0.
        const int64_t first = std::max<int64_t>(v, 0);
        const int64_t last = std::min<int64_t>(v + f - 1, N - 1);
        double sum = 0;
        for (int64_t p = first; p <= last; ++p) {
            const int64_t chunk = p / kPeaksPerChunk;
            // Neighbouring values mostly share a chunk, so the buffer is refilled only when the
            // chunk changes.
            if (chunk != current) {
                const bool found = GetChunk(level, static_cast<int>(chunk), buffer);
                missing[static_cast<size_t>(chunk)] = !found;
                ok = ok && found;
                current = chunk;
            }
            sum += buffer[static_cast<size_t>(p % kPeaksPerChunk)];
        }
        ioData[t] = last >= first ? static_cast<float>(sum / static_cast<double>(f)) : 0.0f;
    }
    if (!ok) {
        {
            // The new request replaces the one before, so the thread works for the latest view
            // that lacked data.
            TWriteLock lock(*fLock);
            fRequestedLevel = level;
            fMissing = std::move(missing);
        }
        fThread->WakeUp();
    }
    return ok;
}

void TBassPeakAnalyzer::SetCacheData(int iLevel, int iIndex, const TPeakData& iData) {
    // Shifting tests the index against 2^iLevel: level 2 takes 0 to 3, while 4 >> 2 is 1 and
    // raises.
    if (iLevel < 0 || iLevel > kMaxLevel || iIndex < 0 || (static_cast<int64_t>(iIndex) >> iLevel) != 0)
        throw Exception(fmt::format("Invalid peak chunk {} of level {}", iIndex, iLevel));
    TUpdateBracket bracket(*this);
    EnsureLevels(iLevel);
    TChunk& slot = fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iIndex)];
    if (!slot) slot = std::make_unique<TPeakData>();
    *slot = iData;
}

// Row L gets 2^L empty slots, so reaching level 3 from nothing adds rows of 1, 2, 4 and 8. Adding
// a row may move the others, so references into fLevels must not outlive the lock.
void TBassPeakAnalyzer::EnsureLevels(int iLevel) {
    while (static_cast<int>(fLevels.size()) <= iLevel)
        fLevels.emplace_back(static_cast<size_t>(1) << fLevels.size());
}

bool TBassPeakAnalyzer::GetChunk(int iLevel, int iIndex, TPeakData& oValues) {
    {
        // Growing needs the write lock, reading does not. Rows are never removed, so this one is
        // still there when the read lock is taken.
        TWriteLock lock(*fLock);
        EnsureLevels(iLevel);
    }
    TReadLock lock(*fLock);
    const TChunk& own = fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iIndex)];
    if (own) {
        oValues = *own;
        return true;
    }
    bool result = true;
    for (int i = 0; i < kPeaksPerChunk; ++i) {
        const int64_t p = static_cast<int64_t>(iIndex) * kPeaksPerChunk + i;
        bool found = false;
        float value = PeakFromFiner(iLevel, p, found);
        if (!found) {
            result = false;
            value = PeakFromCoarser(iLevel - 1, p / 2);
        }
        oValues[static_cast<size_t>(i)] = value;
    }
    return result;
}

// Peak p covers peaks 2p and 2p + 1 one level finer: peak 5000 of level 1 is the mean of 10000 and
// 10001 of level 2. The descent ends at a stored chunk or past the last row, and both halves must
// be found.
float TBassPeakAnalyzer::PeakFromFiner(int iLevel, int64_t iPeak, bool& oFound) {
    if (iLevel >= static_cast<int>(fLevels.size())) {
        oFound = false;
        return 0;
    }
    const TChunk& chunk = fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iPeak / kPeaksPerChunk)];
    if (chunk) {
        oFound = true;
        return (*chunk)[static_cast<size_t>(iPeak % kPeaksPerChunk)];
    }
    bool foundA = false, foundB = false;
    const float a = PeakFromFiner(iLevel + 1, 2 * iPeak, foundA);
    const float b = PeakFromFiner(iLevel + 1, 2 * iPeak + 1, foundB);
    oFound = foundA && foundB;
    return (a + b) * 0.5f;
}

// Halves the peak number with each step up: for peak 10000 of level 2 it tries 5000 at level 1,
// then 2500 at level 0. Without any chunk on the way, or when called with level -1, the answer is
// 0.
float TBassPeakAnalyzer::PeakFromCoarser(int iLevel, int64_t iPeak) {
    for (; iLevel >= 0; --iLevel, iPeak /= 2) {
        if (iLevel >= static_cast<int>(fLevels.size())) continue;
        const TChunk& chunk =
            fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iPeak / kPeaksPerChunk)];
        if (chunk) return (*chunk)[static_cast<size_t>(iPeak % kPeaksPerChunk)];
    }
    return 0;
}

void TBassPeakAnalyzer::Open() {
    // The thread reads the item and the name without the lock: Initialize
    // runs once, before the views ask.
    fDecoder.reset();
    fDecoder = std::make_unique<TPeakDecoder>(fFileName);
    const TTimeValue seconds = fDecoder->GetDuration();
    fItem->SetDuration(seconds);
    // The state turns ready last, so GetData, which maps offsets by the item's duration, finds the
    // decoded length in place.
    TWriteLock lock(*fLock);
    fState = pasReady;
}

void TBassPeakAnalyzer::ThreadExecute() {
    bool announce = false;
    while (!fThread->Terminated()) {
        const TPeakAnalyzerState state = GetState();
        if (state == pasError) announce = true;
        if (state == pasUninitialized) {
            try {
                // Raised into the handler below, so a missing item ends in pasError just like a
                // file that cannot be opened.
                if (!GetLocked(fItem)) throw Exception("no item");
                Open();
            } catch (const std::exception&) {
                fDecoder.reset();
                TWriteLock lock(*fLock);
                fState = pasError;
            }
            announce = true;
        }
        if (GetState() == pasReady) {
            int level = 0;
            int picked = -1;
            {
                // The write lock is needed because rows may be added and flags cleared. A picked
                // chunk keeps its flag until a later pass finds its slot filled.
                TWriteLock lock(*fLock);
                level = fRequestedLevel;
                EnsureLevels(level);
                std::vector<TChunk>& slots = fLevels[static_cast<size_t>(level)];
                for (size_t i = 0; i < fMissing.size() && i < slots.size(); ++i) {
                    if (!fMissing[i]) continue;
                    if (slots[i]) {
                        fMissing[i] = false;
                    } else {
                        picked = static_cast<int>(i);
                        break;
                    }
                }
            }
            if (picked >= 0) {
                // Runs without the lock, so views can go on reading. The next pass then looks at
                // the request afresh and may follow a newer one.
                ComputeChunk(level, picked);
                announce = true;
                continue;
            }
        }
        if (announce) Notify(kMsgDataReady);
        fThread->Sleep(kIdleMs);
    }
}

void TBassPeakAnalyzer::ComputeChunk(int iLevel, int iIndex) {
    {
        TReadLock lock(*fLock);
        if (static_cast<int>(fLevels.size()) > iLevel &&
            fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iIndex)])
            return;
    }
    auto chunk = std::make_unique<TPeakData>();
    chunk->fill(0);
    if (!fPeakCache || !fPeakCache->ReadPeakChunk(fURL, iLevel, iIndex, fFileDate, *chunk))
        fDecoder->ComputeChunk(iLevel, iIndex, *chunk, [this] { return fThread->Terminated(); });
    // A stopped decode leaves a partly filled chunk, which must reach neither memory nor the
    // cache.
    if (fThread->Terminated()) return;

    TWriteLock lock(*fLock);
    EnsureLevels(iLevel);
    // For the duration test below, a 600 s item has chunks of 75 s at level 3.
    TChunk& slot = fLevels[static_cast<size_t>(iLevel)][static_cast<size_t>(iIndex)];
    slot = std::move(chunk);
    // Only chunks that span long enough are worth a place in the cache; the
    // finer levels live in memory only. A chunk read from the cache is
    // written back too, which refreshes its entry.
    if (fPeakCache &&
        (iLevel == 0 || fItem->GetDuration() / std::ldexp(1.0, iLevel) >= fPeakCache->GetCacheMinDuration()))
        fPeakCache->WritePeakChunk(fURL, iLevel, *slot, iIndex);
}

} // namespace korvandi
