#pragma once

#include "platform/exception.h"

namespace korvandi {

// A failure of the audio layer: a file that cannot be decoded, a device that
// cannot be opened, a mismatched format.
class ESoundError : public Exception {
public:
    using Exception::Exception;
};

} // namespace korvandi
