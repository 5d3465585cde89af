#pragma once

// The text of the error a call raises, or "no error".

#include <functional>
#include <string>

#include "platform/exception.h"

namespace korvandi::test {

inline std::string ErrorText(const std::function<void()>& iCall) {
    try {
        iCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace korvandi::test
