#pragma once

#include "platform/exception.h"

namespace korvandi {

// The causes of the audio layer's failures, numbered as the layer's table of
// error texts numbers them (BassErrorToText, audio/bass_audio.h).
enum TSoundErrorCode : int {
    secUnknown = -1,      // a cause the table has no row for
    secMemory = 1,        // out of memory
    secFileOpen = 2,      // the file (or stream) cannot be opened
    secDriver = 3,        // the sound card cannot be opened or started
    secHandle = 5,        // no such channel, mixer or file any more
    secFormat = 6,        // a sample format or channel count that does not fit
    secPosition = 7,      // a position outside the data
    secInit = 8,          // the card is not open
    secIllegalParam = 20, // a value that is not allowed
    secDevice = 23,       // no such device
    secFrequency = 25,    // a sample rate that does not fit
    secNoInternet = 32,   // the server cannot be reached
    secCreate = 33,       // the file cannot be created or written
    secNotAvailable = 37, // the data is not there (a length unknown, an input not open)
    secTimeout = 40,      // the server did not answer in time
    secFileFormat = 41,   // no audio the decoder knows
    secSpeaker = 42,      // no such speaker pair
    secCodec = 44,        // no decoder for the audio
    secEnded = 45,        // the data has ended
};

// A failure of the audio layer: a file that cannot be decoded, a device that
// cannot be opened, a mismatched format. The text names what failed and how;
// the code is the cause, for the layer's own error texts.
class ESoundError : public Exception {
public:
    explicit ESoundError(const std::string& iText, TSoundErrorCode iCode = secUnknown)
        : Exception(iText), fErrorCode(iCode) {}
    TSoundErrorCode ErrorCode() const { return fErrorCode; }

private:
    TSoundErrorCode fErrorCode;
};

} // namespace korvandi
