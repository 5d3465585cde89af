/*
 * Turns encoder options into translated text for display and untranslated keys for the
 * configuration.
 */
#include "streaming/streaming_types.h"

#include "core/base/translate.h"

namespace korvandi {

std::string EncoderOptionText(int iOption) {
    switch (iOption) {
    case eoLinkOnAir:
        return Translate("Changing on-air status changes connection status");
    case eoSampleFloat:
        return Translate("Use floating point data (BASS_SAMPLE_FLOAT)");
    default:
        return "???";
    }
}

std::string EncoderOptionKey(TEncoderOption iOption) {
    return iOption == eoLinkOnAir ? "LinkOnAir" : "SampleFloat";
}

} // namespace korvandi
