#pragma once

// The players of an on-air playlist: player controls bound to a playlist
// index, configured from their own section "Player<playlist>_<player>" (both
// from 0), locked together with their playback control, and knowing which
// item types they may load on their own.

#include "core/base/enums_item.h"
#include "playout/player_control.h"

namespace korvandi {

inline constexpr const char* kPlayerCommandIDFormat = "PLAYER %d-%d";
inline constexpr const char* kPlayerSectionFormat = "Player%d_%d";
// Every item type but weather reports (536870895).
inline constexpr TPlaylistItemTypes kDefaultAutoLoadItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

// The caption of a player without a stored name: "A" to "Z" for the first 26
// players of a playlist, then the number.
std::string DefaultPlayerName(int iPlayerIndex);

class IPlaylistPlayerControl : public virtual IPlayerControl {
public:
    static constexpr TGUID IID = GUID("{437343B3-F61A-47B2-BDB0-0F3B42F2D985}");
    virtual TPlaylistItemTypes GetAutoLoadItemTypes() = 0;
    virtual void SetAutoLoadItemTypes(TPlaylistItemTypes iValue) = 0;
};

class TBaseOrdinaryPlayerControl : public TPlayerControl, public virtual IPlaylistPlayerControl {
public:
    TPlaylistItemTypes GetAutoLoadItemTypes() override { return GetLocked(fAutoLoadItemTypes); }
    void SetAutoLoadItemTypes(TPlaylistItemTypes iValue) override {
        SetChanged(fAutoLoadItemTypes, iValue, cdPOptions);
    }
    int GetPlaybackControlIndex() override { return fPlaylistIndex; }

protected:
    explicit TBaseOrdinaryPlayerControl(const TCreateArgs& iArgs) : TPlayerControl(iArgs) {}
    // Binds the player to its playlist and reads its configuration.
    void Setup(int iPlayerIndex, int iPlaylistIndex);

    TRef<IAudioDevice> GetDevice(bool iPFL) override;
    TRef<IAudioDeviceList> GetRegionDevices(bool iPFL) override;

private:
    void LoadConfig();

    TPlaylistItemTypes fAutoLoadItemTypes = kDefaultAutoLoadItemTypes;
};

// The class playback controls create.
class TOrdinaryPlayerControl final : public TBaseOrdinaryPlayerControl {
public:
    static const TClassInfo ClassInfo;
    explicit TOrdinaryPlayerControl(const TCreateArgs& iArgs) : TBaseOrdinaryPlayerControl(iArgs) {}

    // iLock: the playback control's lock, which the player shares.
    static TRef<TOrdinaryPlayerControl> Create(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock,
                                               int iPlayerIndex, int iPlaylistIndex);
};

} // namespace korvandi
