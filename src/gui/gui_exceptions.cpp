#include "gui/gui_exceptions.h"

#include <cstdio>
#include <string>

#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

// The text of a failure; whether it is an EMessage.
std::string FailureTextOf(std::exception_ptr iError, bool& oMessage) {
    oMessage = false;
    try {
        std::rethrow_exception(iError);
    } catch (const EMessage& e) {
        oMessage = true;
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

} // namespace

void HandleGuiException(std::exception_ptr iError) noexcept {
    std::string text;
    try {
        bool message;
        text = FailureTextOf(iError, message);
        // The box logs the text too.
        ShowErrorMessage(text);
    } catch (...) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void HandleBackgroundGuiException(std::exception_ptr iError) noexcept {
    std::string text;
    try {
        bool message;
        text = FailureTextOf(iError, message);
        if (message) {
            SystemLogError(text);
            return;
        }
        // Any other failure is shown, as it always was, without a log line.
        ShowErrorBox(text);
    } catch (...) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

} // namespace korvandi
