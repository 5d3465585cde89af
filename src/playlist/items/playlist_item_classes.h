#pragma once

// The item kinds the factory creates by the class id an item element carries.

namespace korvandi {

class IFactory;

// Registers every item kind of the playlist model under IPlaylistItem's GUID.
void RegisterPlaylistItemClasses(IFactory& iFactory);

} // namespace korvandi
