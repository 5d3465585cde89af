#pragma once

// The types the streaming encoder and its connections share.

#include <cstdint>
#include <string>

#include "core/base/enum_set.h"

namespace korvandi {

enum TEncoderState : uint8_t { esConnected, esDisconnected };

enum TEncoderOption : uint8_t { eoLinkOnAir, eoSampleFloat };
template <> inline constexpr int EnumCount<TEncoderOption> = eoSampleFloat + 1;
using TEncoderOptions = TSet<TEncoderOption, 8>;
inline constexpr TEncoderOptions DefaultEncoderOptions{};

enum TBassStreamingFormat : uint8_t { sfMP3, sfOggVorbis };

enum TEncoderConnectionState : uint8_t { ecsConnected, ecsConnecting, ecsDisconnected, ecsError };

// The display name of an option, translated; "???" for a value outside the type.
std::string EncoderOptionText(int iOption);
// The configuration key: the value's name without "eo".
std::string EncoderOptionKey(TEncoderOption iOption);

} // namespace korvandi
