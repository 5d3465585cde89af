/*
 * Holds one process-wide set of makers, built empty on first use and replaced whole by each
 * registration.
 */
#include "core/instance/playlist_makers.h"

namespace korvandi {

namespace {

TPlaylistMakers& Makers() {
    static TPlaylistMakers makers;
    return makers;
}

} // namespace

void SetPlaylistMakers(TPlaylistMakers iMakers) {
    Makers() = std::move(iMakers);
}

const TPlaylistMakers& PlaylistMakers() {
    return Makers();
}

} // namespace korvandi
