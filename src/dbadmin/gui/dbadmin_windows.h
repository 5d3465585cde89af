#pragma once

// The modal windows the database program's main window opens from its menus
// and tabs. Each is written beside its form; the main window reaches them only
// through these calls.

#include <optional>

#include "core/base/variant.h"

class QWidget;

namespace korvandi {

class IKorvandiDB;

// "Administration" > "Manage Hour Templates..." (TDBAdminTemplatesForm).
void ExecuteHourTemplatesDialog(QWidget* owner, IKorvandiDB& db);

// "Administration" > "Template Hour Assignments..." (TDBAdminTemplateGridForm).
void ExecuteTemplateAssignmentDialog(QWidget* owner, IKorvandiDB& db);

// "Administration" > "Configuration...": the back end's administration dialog
// (TLiteDBAdminConfigForm or TProDBAdminConfigForm).
void ExecuteAdministrationDialog(QWidget* owner, IKorvandiDB& db);

// The slot and category the stored-playlists week grid was left with by OK.
struct TSelectedPlaylistSlot {
    TDateTime slot = 0; // the start of an hour
    int category = 0;   // index into the connection's playlist categories
};

// The playlist tab's "Go To..." (TDBSelectPlaylistForm), opened on the slot and
// category the tab shows; nothing after Cancel.
std::optional<TSelectedPlaylistSlot> ExecuteSelectPlaylistDialog(QWidget* owner, IKorvandiDB& db, TDateTime slot,
                                                                 int category);

} // namespace korvandi
