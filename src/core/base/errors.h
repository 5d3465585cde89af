#pragma once

// Failures of the object model.

#include "platform/exception.h"

namespace korvandi {

// A failure whose text is meant for the user or the log. Message queues write
// the text of one that escapes a handler to the system log as an error.
class EMessage : public Exception {
public:
    using Exception::Exception;
};

// A broken internal rule; the text names the unit that found it.
class EAssertionFailed : public Exception {
public:
    explicit EAssertionFailed(const std::string& iUnit) : Exception("Assertion failure (" + iUnit + ")") {}
};

// Destroying an object the wrong way, for instance while references to it remain.
class EInvalidPointer : public Exception {
public:
    EInvalidPointer() : Exception(kText) {}
    static constexpr const char* kText = "Invalid pointer operation.";
};

} // namespace korvandi
