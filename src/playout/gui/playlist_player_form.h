#pragma once

// TOrdinaryPlayerForm: the player window of one player of an on-air playlist.
// Beyond the base window it knows the playback control that owns the player,
// offers the runtime option menus, loads dropped items into the player
// (several at once as one container), blocks its buttons while the playlist
// runs in automation, and answers the GUIOPTION and PROGRESSBAR commands
// addressed to its player ("PLAYER 1-2 GUIOPTION ItemColor ON").
//
// Configuration: category "gui", section "Player%d_%d" (playlist and player
// index from 0); skin sections "Player", "PlaylistPlayer" and that section.

#include "playout/gui/player_form.h"

namespace korvandi {

class IPlaybackControl;

inline constexpr const char* kErrorLoadingPlayer = "Error loading player: %s";

class TOrdinaryPlayerForm final : public TBasePlayerForm {
    Q_OBJECT
public:
    static const TClass Class;

    TOrdinaryPlayerForm(QWidget* iOwner, const TRef<IPlaybackControl>& iPlaybackControl,
                        const TRef<IPlayerControl>& iPlayer, const TRef<IInstanceData>& iInstance);
    ~TOrdinaryPlayerForm() override;

    const TRef<IPlaybackControl>& PlaybackControl() const { return fPlaybackControl; }

    // The window's commands, as they arrive from the remote controller.
    void ExecuteCommand(const std::string& iCommand);
    // The context menu as it opens: the sub-menus with their ticks.
    void FillContextMenu(QMenu& iMenu) override;
    // Loads the dropped items: one item as it is, several as one container,
    // with Shift held as a hook container.
    void LoadDroppedPlaylist(const TRef<IPlaylist>& iPlaylist) override;

protected:
    TRef<IPlaylistItemMetadata> LoadedItemMetadata() override;
    void LoadPlayerSkin() override;
    void UpdateEnabledButtons() override;
    bool AcceptsDragSource(IDragDataProvider& iProvider) override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    TRef<IPlaybackControl> fPlaybackControl;
};

} // namespace korvandi
