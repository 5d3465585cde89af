#pragma once

// The playlists and players as the configuration program edits them: ten
// playlist records of ten player records each, whatever the counts, read from
// the main ("Korvandi") and GUI ("gui") categories and written back over the
// masks of the values the program offers. Keys of values outside the masks
// are never written, so what a hand or another window put there stays.
// Sections beyond the counts are neither written nor removed.

#include <array>
#include <string>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "gui/gui_options.h"
#include "playout/playback_control.h"
#include "playout/playlist_player_control.h"

namespace korvandi {

class IConfiguration;

// The program offers and reads no more than ten playlists and ten players a
// playlist; a count stored above is taken as ten.
inline constexpr int kMaxConfigPlaylists = 10;
inline constexpr int kMaxConfigPlayers = 10;
inline constexpr int kMaxPlaylistHistoryCount = 10000;
inline constexpr int kMaxEOFWarning = 1000;

// The offered values of each set.
inline constexpr TProgressBarOptions kConfigProgressBarMask{pboEnabled, pboRamp, pboSplit, pboNearestRamp};
inline constexpr TPlayerOptions kConfigPlayerOptionMask = TPlayerOptions::FromMask(3583);
inline constexpr TPlayerButtons kConfigPlayerButtonMask = TPlayerButtons::FromMask(2527);
inline constexpr TWaveformOptions kConfigWaveformMask = TWaveformOptions::FromMask(2301);
// pcNone to pcClose.
inline constexpr int kConfigClickCommandCount = pcClose + 1;

inline constexpr const char* kProgressBarKeyPrefix = "ProgressBar";
inline constexpr const char* kWaveformKeyPrefix = "Waveform";

struct TPlayerSettings {
    std::string Name;
    TColor Color = 255;
    int EOFWarning = 10;
    TPlayerOptions GUIOptions = TPlayerOptions::FromMask(1290);
    TPlayerControlOptions Options = kDefaultPlayerControlOptions;
    TPlayerButtons Buttons = TPlayerButtons::FromMask(2527);
    TProgressBarOptions ProgressBarOptions = TProgressBarOptions::FromMask(7);
    TWaveformOptions WaveformOptions = TWaveformOptions::FromMask(29);
    TPlayerCommand ClickCommand = pcNone;
    TPlayerDisplayMode DisplayMode = dmRemain;
    std::string TimeFormatRemain = "nn:ss";
    std::string TimeFormatElapsed = "nn:ss";
    std::string TimeFormatRamp = "ss";
    TPlaylistItemTypes AutoLoadItemTypes = kDefaultAutoLoadItemTypes;

    bool operator==(const TPlayerSettings&) const = default;
};

struct TPlaylistSettings {
    int PlayerCount = 2;
    TPlaybackControlOptions Options = kDefaultPlaybackControlOptions;
    TPlaylistGUIOptions GUIOptions = TPlaylistGUIOptions::FromMask(118291771);
    TControlBarOptions ControlBarOptions = TControlBarOptions::FromMask(125);
    TProgressBarOptions ProgressBarOptions = TProgressBarOptions::FromMask(7);
    int MaxHistoryCount = 0;
    std::string BacktimingPrefixFixed = "= ";
    std::string BacktimingPrefixFixedSoft = "~ ";
    std::string BacktimingPrefixAbsolute;
    std::string BacktimingPrefixRelative = "+ ";
    std::string TimeFormatDuration = "nn:ss";
    std::string TimeFormatRamp = "ss";
    std::string TimeFormatRampOverlay = "ss";
    std::string TimeFormatEOFWarningOverlay = "nn:ss";
    std::array<TPlayerSettings, kMaxConfigPlayers> Players;

    bool operator==(const TPlaylistSettings&) const = default;
};

struct TPlayoutSettings {
    int PlaylistCount = 1;
    std::array<TPlaylistSettings, kMaxConfigPlaylists> Playlists;
};

// Every record, an absent key taking its default; counts are kept within
// 0 to 10 playlists and 1 to 10 players.
TPlayoutSettings ReadPlayoutSettings(IConfiguration& iConfig);
// The playlist count, then the records of the playlists and players within
// the counts. AutoLoadItemTypes equal to its default removes the key.
void WritePlayoutSettings(IConfiguration& iConfig, const TPlayoutSettings& iSettings);

} // namespace korvandi
