#pragma once

// The instance's recycle bin: a playlist of the items taken off the on-air
// playlists, newest at the top. Whenever a change closes, the oldest items
// at the bottom fall out until at most MaxSize remain (0 or less keeps all).

#include "playlist/playlist.h"

namespace korvandi {

inline constexpr const char* kRecycleBinSection = "Options";
inline constexpr const char* kRecycleBinSizeKey = "RecycleBinSize";
inline constexpr int kDefaultRecycleBinSize = 100;

class TRecycleBinPlaylist final : public TPlaylist, public virtual IRecycleBinPlaylist {
public:
    static const TClassInfo ClassInfo;
    // Reads MaxSize from the main category of the instance's configuration.
    explicit TRecycleBinPlaylist(const TCreateArgs& iArgs);

    int GetMaxSize() override { return GetIntegerLocked(fMaxSize); }
    // Trims at once when the size changes.
    void SetMaxSize(int iValue) override { SetIntegerChanged(fMaxSize, iValue, kAllChangeFlags); }

protected:
    void IncUpdateState() override;

private:
    int32_t fMaxSize = kDefaultRecycleBinSize;
};

} // namespace korvandi
