/*
 * Maps each player output (type, parent, index, region, on-air or PFL) to an audio device and
 * falls back to the instance's first device when none is mapped. The mappings are a sorted vector
 * searched by binary search under the object's lock. LoadConfig fills it by parsing section names
 * and matching stored ids against the devices present; SaveConfig writes it back under the same
 * names. An entry without a device means "delete this key on save", while no entry at all means
 * "leave the stored key alone".
 */
#include "core/instance/audio_device_config.h"

#include <algorithm>
#include <tuple>

#include "core/base/errors.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"

namespace korvandi {

const TClassInfo TAudioDeviceConfig::ClassInfo = TClassInfo::Of<TAudioDeviceConfig>("TAudioDeviceConfig");

namespace {

// Player type, parent index, index, region, PFL; anchored, so that a section
// with more around the name ("Player_0_0_0 old") does not stand in for it.
constexpr const char* kSectionNamePattern = "^(\\S+)_(\\S+)_(\\S+)_(\\S+)$";
constexpr const char* kNoIndex = "x";
constexpr int kNoIndexValue = -1;

// The sort key of fEntries: every field but the device, compared from left to right. False sorts
// before true, so an on-air entry precedes its PFL twin.
auto KeyOf(const TDeviceConfigEntry& iEntry) {
    return std::make_tuple(iEntry.PlayerType, iEntry.ParentIndex, iEntry.Index, iEntry.Region, iEntry.PFL);
}

// Where the entry with the keys of iKey stands or would stand, and whether it is there.
std::pair<std::vector<TDeviceConfigEntry>::iterator, bool>
FindEntry(std::vector<TDeviceConfigEntry>& iEntries, const TDeviceConfigEntry& iKey) {
    // Needs the vector sorted by KeyOf and the caller holding the lock while it uses the iterator.
    // With regions 0 and 2 mapped for a player, a search for region 1 returns the entry of region
    // 2 and false; inserting there keeps the order.
    const auto found = std::lower_bound(iEntries.begin(), iEntries.end(), iKey,
                                        [](const auto& a, const auto& b) { return KeyOf(a) < KeyOf(b); });
    return {found, found != iEntries.end() && KeyOf(*found) == KeyOf(iKey)};
}

std::string IndexText(int32_t iIndex) {
    return iIndex < 0 ? std::string(kNoIndex) : std::to_string(iIndex);
}

std::string SectionName(const TDeviceConfigEntry& iEntry) {
    // PFL is not part of the name: both outputs of a player share the section and differ by key.
    // Parent 0, index 1, region 2 end the name in "_0_1_2"; LoadConfig must be able to parse
    // whatever is built here.
    return PlayerTypeToStr(iEntry.PlayerType) + "_" + IndexText(iEntry.ParentIndex) + "_" +
           IndexText(iEntry.Index) + "_" + std::to_string(iEntry.Region);
}

int32_t IndexOfText(const std::string& iText) {
    int32_t result;
    // Reads the "x" of IndexText back as -1; other text that is no number gives -1 as well.
    return TryStrToInt(iText, result) ? result : kNoIndexValue;
}

uint8_t RegionOfText(const std::string& iText) {
    int32_t result;
    // The range is checked before the cast, as 257 would otherwise wrap to region 1. Out of range
    // or unreadable text counts as region 0, the main output.
    return TryStrToInt(iText, result) && result >= 0 && result <= 255 ? static_cast<uint8_t>(result) : 0;
}

// The first device of the list with exactly this id, or null.
TRef<IAudioDevice> FindDevice(const TRef<IAudioDeviceList>& iDevices, const std::string& iID) {
    // An empty id returns before the list is touched, so a section without a device for this
    // output does not cause the devices to be read.
    if (!iDevices || iID.empty()) return nullptr;
    // Held over the whole loop so that the count and the indexes refer to the same state of the
    // list.
    TReadBracket bracket(*iDevices);
    for (int i = 0; i < iDevices->GetCount(); ++i) {
        TRef<IAudioDevice> device = iDevices->GetItem(i);
        if (device && device->GetID() == iID) return device;
    }
    return nullptr;
}

} // namespace

TRef<IAudioDevice> TAudioDeviceConfig::GetDevice(TPlayerType iPlayerType, int32_t iParentIndex,
                                                 int32_t iIndex, uint8_t iRegion, bool iPFL) {
    const TDeviceConfigEntry key{iPlayerType, iParentIndex, iIndex, iRegion, iPFL, nullptr};
    TReadLock lock(*fLock);
    const auto [found, exists] = FindEntry(fEntries, key);
    // An entry whose mapping was removed holds a null device, so callers see the same result as
    // for no entry.
    return exists ? found->Device : nullptr;
}

void TAudioDeviceConfig::SetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                   uint8_t iRegion, bool iPFL, const TRef<IAudioDevice>& iDevice) {
    TDeviceConfigEntry entry{iPlayerType, iParentIndex, iIndex, iRegion, iPFL, iDevice};
    TWriteLock lock(*fLock);
    // Search and insertion share one write lock; the position found would be worthless if another
    // thread could insert in between.
    const auto [found, exists] = FindEntry(fEntries, entry);
    // A removed mapping stays as an entry without device until the next
    // load, so that its key goes on save.
    if (exists)
        found->Device = iDevice;
    else
        fEntries.insert(found, std::move(entry));
}

TRef<IAudioDevice> TAudioDeviceConfig::BuildDevice(TPlayerType iPlayerType, int32_t iParentIndex,
                                                   int32_t iIndex, uint8_t iRegion, bool iPFL) {
    // GetDevice has released its lock by the time the fallback runs, so the device list is not
    // opened under the mapping's lock.
    if (TRef<IAudioDevice> device = GetDevice(iPlayerType, iParentIndex, iIndex, iRegion, iPFL))
        return device;
    if (TRef<IAudioDeviceList> devices = GetInstance()->GetAudioDevices()) {
        TReadBracket bracket(*devices);
        if (devices->GetCount() > 0) return devices->GetItem(0);
    }
    throw EMessage(Translate(kNoAudioDevices));
}

TRef<IAudioDeviceConfig> DeviceConfigOf(IInstanceData& iInstance) {
    // The local reference keeps the configuration alive for the caller even if the instance drops
    // its own meanwhile.
    TRef<IAudioDeviceConfig> config = iInstance.GetDeviceConfig();
    if (!config) throw EMessage(Translate(kNoAudioDevices));
    return config;
}

TRef<IAudioDeviceList> TAudioDeviceConfig::BuildRegionDevices(TPlayerType iPlayerType, int32_t iParentIndex,
                                                              int32_t iIndex, bool iPFL) {
    TRef<IAudioDeviceList> result = CreateObject<TAudioDeviceList>(GetInstance());
    const TRef<IStrings> regions = GetInstance()->GetRegions();
    // The count includes entry 0, the common region: a count of 3 gives devices for regions 1 and
    // 2. A count of 0 or 1 gives an empty list and raises nothing, even without any audio device.
    const int count = regions ? regions->GetCount() : 0;
    // Regions are numbered by a byte.
    for (int region = 1; region < count && region <= 255; ++region)
        result->Add(BuildDevice(iPlayerType, iParentIndex, iIndex, static_cast<uint8_t>(region), iPFL));
    return result;
}

void TAudioDeviceConfig::LoadConfig() {
    {
        // Locked for the clearing only, since SetDevice below takes the lock itself for each
        // mapping. Clearing also drops the entries of removed mappings, so a removal not saved
        // before a load is forgotten and its stored key stays.
        TWriteLock lock(*fLock);
        fEntries.clear();
    }
    IConfiguration& config = ConfigOf(*GetInstance());
    const TRef<IAudioDeviceList> devices = GetInstance()->GetAudioDevices();
    TKorvandiRegExpr name(kSectionNamePattern);
    // The devices are brought in by the first look for a mapped one, not before.
    for (const std::string& section : config.GetSections(kDevicesCategory)) {
        if (!name.Exec(section)) continue;
        // The first group is greedy, so a type name with underscores stays whole: "A_B_0_1_0"
        // splits into "A_B", 0, 1 and 0. Sections with an unknown type are skipped and stay in the
        // configuration.
        const auto playerType = FindEnumByName<TPlayerType>(name.Match(1));
        if (!playerType) continue;
        const int32_t parentIndex = IndexOfText(name.Match(2));
        const int32_t index = IndexOfText(name.Match(3));
        const uint8_t region = RegionOfText(name.Match(4));
        for (const bool pfl : {false, true}) {
            const std::string id =
                config.ReadString(kDevicesCategory, section, pfl ? kPFLDeviceKey : kPlaybackDeviceKey, "");
            // A device missing today leaves the output unmapped, its key kept.
            if (TRef<IAudioDevice> device = FindDevice(devices, id))
                SetDevice(*playerType, parentIndex, index, region, pfl, device);
        }
    }
}

void TAudioDeviceConfig::SaveConfig() {
    IConfiguration& config = ConfigOf(*GetInstance());
    // Held for the whole save, so the stored mappings come from one state; SetDevice waits until
    // it is done.
    TReadLock lock(*fLock);
    for (const TDeviceConfigEntry& entry : fEntries) {
        const char* key = entry.PFL ? kPFLDeviceKey : kPlaybackDeviceKey;
        if (entry.Device)
            config.WriteString(kDevicesCategory, SectionName(entry), key, entry.Device->GetID());
        else
            config.DeleteKey(kDevicesCategory, SectionName(entry), key);
    }
}

} // namespace korvandi
