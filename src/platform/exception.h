#pragma once

#include <stdexcept>
#include <string>

namespace korvandi {

// Base of every failure the system raises. The message is the user-facing text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A failure of an operating-system call, carrying the system's own error text.
class EOSError : public Exception {
public:
    EOSError(int errorCode, const std::string& message) : Exception(message), fErrorCode(errorCode) {}
    int ErrorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};

// The text of a value outside its range, as the run-time reports it.
inline constexpr const char* kRangeCheckError = "Range check error";

// A value outside its allowed range.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// An integer result outside the range of its type.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(kText) {}
    static constexpr const char* kText = "Integer overflow";
};

// The text of an object asked for an interface it does not have, as the
// run-time reports it.
inline constexpr const char* kInterfaceNotSupported = "Interface not supported";

// An object that lacks an interface it was required to have.
class EIntfCastError : public Exception {
public:
    EIntfCastError() : Exception(kInterfaceNotSupported) {}
};

} // namespace korvandi
