#pragma once

// The audio tools' part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the audio library (and the libraries below it), then enters the
// audio tools' interfaces and supplies the makers of their modules (auto cue
// and mixdown). Only the first call registers; later ones change nothing.
void RegisterAudioToolsLibrary();

// The interfaces the audio tools declare.
std::span<const TInterfaceEntry> AudioToolsInterfaces();

} // namespace korvandi
