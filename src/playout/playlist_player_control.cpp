/*
 * Binds a player to a playlist position and loads its caption, colour, warning time, options and
 * item types from the configuration. Create makes the object with the lock it is given and then
 * runs Setup, which stores both indexes before LoadConfig builds the section name from them. The
 * device methods pass the same pair of indexes to the device configuration, so a player has to be
 * set up before it is asked for a device.
 */
#include "playout/playlist_player_control.h"

#include <fmt/printf.h>

#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/instance/audio_device_config.h"

namespace korvandi {

namespace {

inline constexpr const char* kKeyEOFWarning = "EOFWarning";
inline constexpr const char* kKeyName = "Name";
inline constexpr const char* kKeyColor = "Color";
inline constexpr const char* kKeyAutoLoadItemTypes = "AutoLoadItemTypes";

} // namespace

// Indexes count from 0, so the 26th player (25) is "Z" and the next one is "26". A negative index
// is also written as a number.
std::string DefaultPlayerName(int iPlayerIndex) {
    if (iPlayerIndex >= 0 && iPlayerIndex < 26) return std::string(1, static_cast<char>('A' + iPlayerIndex));
    return std::to_string(iPlayerIndex);
}

// The base class goes first because LoadConfig reads the player index back with GetIndex. Command
// IDs count from 1 but section names from 0: player 1 of playlist 0 is "PLAYER 1-2" and reads
// "Player0_1".
void TBaseOrdinaryPlayerControl::Setup(int iPlayerIndex, int iPlaylistIndex) {
    TPlayerControl::Setup(iPlayerIndex);
    TUpdateBracket bracket(*this);
    fKind = ptOrdinaryPlayer;
    fPlaylistIndex = iPlaylistIndex;
    fCommandOptionsMask = TPlayerControlOptions::All();
    fCommandID = fmt::sprintf(kPlayerCommandIDFormat, iPlaylistIndex + 1, iPlayerIndex + 1);
    LoadConfig();
}

void TBaseOrdinaryPlayerControl::LoadConfig() {
    const int player = GetIndex();
    // Set before the configuration is looked for, so that a player without one still has a caption
    // and no warning; its colour, options and item types then stay as they were.
    fCaption = DefaultPlayerName(player);
    fEOFWarning = 0;
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    if (!config) return;
    const std::string section = fmt::sprintf(kPlayerSectionFormat, fPlaylistIndex, player);
    fEOFWarning = config->ReadInteger(ccMain, section, kKeyEOFWarning, 0);
    fCaption = config->ReadString(ccMain, section, kKeyName, fCaption);
    fColor = config->ReadColor(ccMain, section, kKeyColor, 255);
    fOptions = ReadPlayerControlOptions(*config, ccMain, section, kDefaultPlayerControlOptions);
    fAutoLoadItemTypes =
        ReadPlaylistItemTypes(*config, ccMain, section, kDefaultAutoLoadItemTypes, kKeyAutoLoadItemTypes);
}

TRef<IAudioDevice> TBaseOrdinaryPlayerControl::GetDevice(bool iPFL) {
    return DeviceConfigOf(*GetInstance())->BuildDevice(ptOrdinaryPlayer, fPlaylistIndex, GetIndex(), 0, iPFL);
}

TRef<IAudioDeviceList> TBaseOrdinaryPlayerControl::GetRegionDevices(bool iPFL) {
    return DeviceConfigOf(*GetInstance())
        ->BuildRegionDevices(ptOrdinaryPlayer, fPlaylistIndex, GetIndex(), iPFL);
}

const TClassInfo TOrdinaryPlayerControl::ClassInfo =
    TClassInfo::Of<TOrdinaryPlayerControl>("TOrdinaryPlayerControl").Queue(TQueueKind::qkDefault);

TRef<TOrdinaryPlayerControl> TOrdinaryPlayerControl::Create(const TRef<IInstanceData>& iInstance,
                                                            TRef<IMutex> iLock, int iPlayerIndex,
                                                            int iPlaylistIndex) {
    TRef<TOrdinaryPlayerControl> player =
        CreateObjectWithLock<TOrdinaryPlayerControl>(iInstance, std::move(iLock));
    player->Setup(iPlayerIndex, iPlaylistIndex);
    return player;
}

} // namespace korvandi
