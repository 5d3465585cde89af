// Temporary: the modal windows of the administration menu and the week grid
// are written beside their forms on other branches; until those are merged
// these calls tell the user the window is not there yet.

#include "core/base/translate.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

void NotAvailable() {
    ModalPrompts().ShowMessage({_("This window is not available yet."),
                                TPromptType::Information,
                                _("Information"),
                                0,
                                0,
                                {_("OK")}});
}

} // namespace

void ExecuteHourTemplatesDialog(QWidget*, IKorvandiDB&) {
    NotAvailable();
}

void ExecuteTemplateAssignmentDialog(QWidget*, IKorvandiDB&) {
    NotAvailable();
}

std::optional<TSelectedPlaylistSlot> ExecuteSelectPlaylistDialog(QWidget*, IKorvandiDB&, TDateTime, int) {
    NotAvailable();
    return std::nullopt;
}

} // namespace korvandi
