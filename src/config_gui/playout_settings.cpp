/*
 * Loads the playlist and player records from the configuration and writes them back. A record is
 * split between the main category and "gui", under the same section name in both.
 * ReadPlayoutSettings and WritePlayoutSettings walk the playlists, and each playlist walks its
 * players through a matching pair of read and write functions. The two directions must agree on
 * category, section and key, or a saved value reads back as its default. Reading covers the full
 * arrays, while writing stops at the counts.
 */
#include "config_gui/playout_settings.h"

#include <fmt/printf.h>

#include <algorithm>

#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "playout/playback_engine.h"

namespace korvandi {

namespace {

// The windows' category.
inline constexpr std::string_view ccGUI = "gui";
// The control bar has a section of its own, numbered by the playlist's index from 0, and is not
// kept in the playlist's section.
inline constexpr const char* kControlBarSectionFormat = "ControlBar%d";

inline constexpr const char* kKeyPlayerCount = "PlayerCount";
inline constexpr const char* kKeyMaxHistoryCount = "MaxHistoryCount";
inline constexpr const char* kKeyName = "Name";
inline constexpr const char* kKeyColor = "Color";
inline constexpr const char* kKeyEOFWarning = "EOFWarning";
inline constexpr const char* kKeyClickCommand = "ClickCommand";
inline constexpr const char* kKeyDisplayMode = "DisplayMode";
inline constexpr const char* kKeyTimeFormatRemain = "TimeFormatRemain";
inline constexpr const char* kKeyTimeFormatElapsed = "TimeFormatElapsed";
inline constexpr const char* kKeyTimeFormatRamp = "TimeFormatRamp";
inline constexpr const char* kKeyAutoLoadItemTypes = "AutoLoadItemTypes";

// The playlist's text keys in the order they are written.
struct TPlaylistTextKey {
    const char* Key;
    std::string TPlaylistSettings::*Field;
};
// The order matters: ReadPlaylist walks the table from the top and takes the overlay fallbacks
// from TimeFormatRamp and TimeFormatDuration, so these two must stay ahead of the overlay rows.
// Reading and writing both go through the table, so a new text value needs only its field and a
// row.
constexpr TPlaylistTextKey kPlaylistTextKeys[] = {
    {"BacktimingPrefixFixed", &TPlaylistSettings::BacktimingPrefixFixed},
    {"BacktimingPrefixFixedSoft", &TPlaylistSettings::BacktimingPrefixFixedSoft},
    {"BacktimingPrefixAbsolute", &TPlaylistSettings::BacktimingPrefixAbsolute},
    {"BacktimingPrefixRelative", &TPlaylistSettings::BacktimingPrefixRelative},
    {"TimeFormatDuration", &TPlaylistSettings::TimeFormatDuration},
    {"TimeFormatRamp", &TPlaylistSettings::TimeFormatRamp},
    {"TimeFormatRampOverlay", &TPlaylistSettings::TimeFormatRampOverlay},
    {"TimeFormatEOFWarningOverlay", &TPlaylistSettings::TimeFormatEOFWarningOverlay},
};

TPlayerSettings ReadPlayer(IConfiguration& iConfig, int iPlaylist, int iPlayer) {
    const std::string section = fmt::sprintf(kPlayerSectionFormat, iPlaylist, iPlayer);
    const TPlayerSettings defaults;
    TPlayerSettings player;
    // The default name depends on the player's index, so it comes from DefaultPlayerName and not
    // from the default record as the other fallbacks do.
    player.Name = iConfig.ReadString(ccMain, section, kKeyName, DefaultPlayerName(iPlayer));
    player.Color = iConfig.ReadColor(ccMain, section, kKeyColor, defaults.Color);
    player.EOFWarning = iConfig.ReadInteger(ccMain, section, kKeyEOFWarning, defaults.EOFWarning);
    player.GUIOptions = ReadPlayerOptions(iConfig, ccGUI, section, defaults.GUIOptions);
    player.Options = ReadPlayerControlOptions(iConfig, ccMain, section, defaults.Options);
    player.Buttons = ReadPlayerButtons(iConfig, ccGUI, section, defaults.Buttons);
    player.ProgressBarOptions =
        ReadProgressBarOptions(iConfig, ccGUI, section, kProgressBarKeyPrefix, defaults.ProgressBarOptions);
    player.WaveformOptions =
        ReadWaveformOptions(iConfig, ccGUI, section, kWaveformKeyPrefix, defaults.WaveformOptions);
    player.ClickCommand = ReadPlayerCommand(iConfig, ccGUI, section, defaults.ClickCommand, kKeyClickCommand);
    player.DisplayMode =
        ReadPlayerDisplayMode(iConfig, ccGUI, section, defaults.DisplayMode, kKeyDisplayMode);
    player.TimeFormatRemain =
        iConfig.ReadString(ccGUI, section, kKeyTimeFormatRemain, defaults.TimeFormatRemain);
    player.TimeFormatElapsed =
        iConfig.ReadString(ccGUI, section, kKeyTimeFormatElapsed, defaults.TimeFormatElapsed);
    player.TimeFormatRamp = iConfig.ReadString(ccGUI, section, kKeyTimeFormatRamp, defaults.TimeFormatRamp);
    player.AutoLoadItemTypes =
        ReadPlaylistItemTypes(iConfig, ccMain, section, defaults.AutoLoadItemTypes, kKeyAutoLoadItemTypes);
    return player;
}

void WritePlayer(IConfiguration& iConfig, int iPlaylist, int iPlayer,
                 const TPlayerSettings& iPlayerSettings) {
    const std::string section = fmt::sprintf(kPlayerSectionFormat, iPlaylist, iPlayer);
    const TPlayerSettings& p = iPlayerSettings;
    iConfig.WriteString(ccMain, section, kKeyName, p.Name);
    iConfig.WriteColor(ccMain, section, kKeyColor, p.Color);
    iConfig.WriteInteger(ccMain, section, kKeyEOFWarning, p.EOFWarning);
    WritePlayerControlOptions(iConfig, ccMain, section, p.Options);
    WritePlayerOptions(iConfig, ccGUI, section, kConfigPlayerOptionMask, p.GUIOptions);
    WriteProgressBarOptions(iConfig, ccGUI, section, kProgressBarKeyPrefix, kConfigProgressBarMask,
                            p.ProgressBarOptions);
    WriteWaveformOptions(iConfig, ccGUI, section, kWaveformKeyPrefix, kConfigWaveformMask, p.WaveformOptions);
    WritePlayerButtons(iConfig, ccGUI, section, kConfigPlayerButtonMask, p.Buttons);
    WritePlayerCommand(iConfig, ccGUI, section, p.ClickCommand, kKeyClickCommand);
    WritePlayerDisplayMode(iConfig, ccGUI, section, p.DisplayMode, kKeyDisplayMode);
    iConfig.WriteString(ccGUI, section, kKeyTimeFormatRemain, p.TimeFormatRemain);
    iConfig.WriteString(ccGUI, section, kKeyTimeFormatElapsed, p.TimeFormatElapsed);
    iConfig.WriteString(ccGUI, section, kKeyTimeFormatRamp, p.TimeFormatRamp);
    // The default passed here is the constant a fresh TPlayerSettings starts with, which
    // ReadPlayer uses as its fallback. The two must stay equal, since a set equal to the default
    // leaves no key and has to read back unchanged.
    WritePlaylistItemTypes(iConfig, ccMain, section, kDefaultAutoLoadItemTypes, p.AutoLoadItemTypes,
                           kKeyAutoLoadItemTypes);
}

TPlaylistSettings ReadPlaylist(IConfiguration& iConfig, int iPlaylist) {
    const std::string section = fmt::sprintf(kPlaylistSectionFormat, iPlaylist);
    const TPlaylistSettings defaults;
    TPlaylistSettings playlist;
    // A stored 0 becomes 1 and a stored 25 becomes 10, so a playlist has at least one player and
    // the count fits the Players array.
    playlist.PlayerCount = std::clamp(
        iConfig.ReadInteger(ccMain, section, kKeyPlayerCount, defaults.PlayerCount), 1, kMaxConfigPlayers);
    playlist.Options = ReadPlaybackControlOptions(iConfig, ccMain, section, defaults.Options);
    // A negative length is taken as 0, and 20000 as 10000.
    playlist.MaxHistoryCount =
        std::clamp(iConfig.ReadInteger(ccMain, section, kKeyMaxHistoryCount, defaults.MaxHistoryCount), 0,
                   kMaxPlaylistHistoryCount);
    playlist.GUIOptions = ReadPlaylistGUIOptions(iConfig, ccGUI, section, defaults.GUIOptions);
    playlist.ControlBarOptions = ReadControlBarOptions(
        iConfig, ccGUI, fmt::sprintf(kControlBarSectionFormat, iPlaylist), defaults.ControlBarOptions);
    playlist.ProgressBarOptions =
        ReadProgressBarOptions(iConfig, ccGUI, section, kProgressBarKeyPrefix, defaults.ProgressBarOptions);
    for (const TPlaylistTextKey& text : kPlaylistTextKeys) {
        // The overlays fall back on what was read for the values they overlay.
        std::string fallback = defaults.*text.Field;
        // With TimeFormatRamp stored as "s" and no key for the ramp overlay, the overlay becomes
        // "s" and not the built-in "ss". Comparing the member pointers picks out the row; rows
        // that match neither test keep the default of their own field.
        if (text.Field == &TPlaylistSettings::TimeFormatRampOverlay) fallback = playlist.TimeFormatRamp;
        if (text.Field == &TPlaylistSettings::TimeFormatEOFWarningOverlay)
            fallback = playlist.TimeFormatDuration;
        playlist.*text.Field = iConfig.ReadString(ccGUI, section, text.Key, fallback);
    }
    // Players past PlayerCount are read too: with a count of 2, the players with index 2 to 9
    // still get their stored values, which are then there if the count is raised before saving.
    for (int p = 0; p < kMaxConfigPlayers; ++p)
        playlist.Players[p] = ReadPlayer(iConfig, iPlaylist, p);
    return playlist;
}

void WritePlaylist(IConfiguration& iConfig, int iPlaylist, const TPlaylistSettings& iPlaylistSettings) {
    const std::string section = fmt::sprintf(kPlaylistSectionFormat, iPlaylist);
    const TPlaylistSettings& p = iPlaylistSettings;
    iConfig.WriteInteger(ccMain, section, kKeyPlayerCount, p.PlayerCount);
    WritePlaybackControlOptions(iConfig, ccMain, section, p.Options);
    iConfig.WriteInteger(ccMain, section, kKeyMaxHistoryCount, p.MaxHistoryCount);
    WritePlaylistGUIOptions(iConfig, ccGUI, section, p.GUIOptions);
    WriteControlBarOptions(iConfig, ccGUI, fmt::sprintf(kControlBarSectionFormat, iPlaylist),
                           p.ControlBarOptions);
    WriteProgressBarOptions(iConfig, ccGUI, section, kProgressBarKeyPrefix, kConfigProgressBarMask,
                            p.ProgressBarOptions);
    // The overlay formats are written as they stand in the record, also when they came from the
    // fallback.
    for (const TPlaylistTextKey& text : kPlaylistTextKeys)
        iConfig.WriteString(ccGUI, section, text.Key, p.*text.Field);
    // Keeps the index inside the Players array whatever count the record holds: 12 writes ten
    // players, a negative count none.
    for (int player = 0; player < std::clamp(p.PlayerCount, 0, kMaxConfigPlayers); ++player)
        WritePlayer(iConfig, iPlaylist, player, p.Players[player]);
}

} // namespace

TPlayoutSettings ReadPlayoutSettings(IConfiguration& iConfig) {
    TPlayoutSettings settings;
    // Without the key there is one playlist. A stored 0 is kept, unlike for the player count,
    // which starts at 1; 15 becomes 10.
    settings.PlaylistCount =
        std::clamp(iConfig.ReadInteger(ccMain, kEngineGeneralSection, kEnginePlaylistCountKey, 1), 0,
                   kMaxConfigPlaylists);
    for (int p = 0; p < kMaxConfigPlaylists; ++p)
        settings.Playlists[p] = ReadPlaylist(iConfig, p);
    return settings;
}

void WritePlayoutSettings(IConfiguration& iConfig, const TPlayoutSettings& iSettings) {
    // The count is limited once and used for both the key and the loop, so the stored number
    // matches the records written with it.
    const int count = std::clamp(iSettings.PlaylistCount, 0, kMaxConfigPlaylists);
    iConfig.WriteInteger(ccMain, kEngineGeneralSection, kEnginePlaylistCountKey, count);
    // After a change from three playlists to two, the third one's section keeps its old values,
    // and the next ReadPlayoutSettings loads them again.
    for (int p = 0; p < count; ++p)
        WritePlaylist(iConfig, p, iSettings.Playlists[p]);
}

} // namespace korvandi
