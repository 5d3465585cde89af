#include "gui/gui_exceptions.h"

#include <cstdio>
#include <string>

#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "gui/modal_prompts.h"

namespace korvandi {

void HandleGuiException(std::exception_ptr iError) noexcept {
    std::string text;
    try {
        std::rethrow_exception(iError);
    } catch (const EMessage& e) {
        try {
            SystemLogError(e.Message());
        } catch (...) {
            std::fputs("The system log failed to take an error.\n", stderr);
        }
        return;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown exception";
    }
    try {
        ShowErrorMessage(text);
    } catch (...) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

} // namespace korvandi
