#pragma once

// The mode "db": the database management program. It chooses a music
// database connection (at once when there is only one that needs no login,
// else through the login form), connects it, runs the main window of its back
// end until the window closes and disconnects it again.

#include <string>

#include "dbadmin/gui/db_login_form.h"
#include "gui/base_main_window_class.h"

namespace korvandi {

inline constexpr const char* kDBModeName = "db";
inline constexpr const char* kDBIcon = "mainicon_02";

class TDBMainWindowClass final : public TBaseMainWindowClass {
public:
    std::string GetClassID() override { return kDBModeName; }
    void Run(const TRef<IInstanceData>& iInstance) override;
};

// Chooses and connects the connection the program runs on: null when there
// is none ("No KorvandiDB connections found."), when the direct connect
// failed ("Connection to database failed: %s") or when the user cancelled the
// login form. A failed login shows its message and the form again.
TRef<IKorvandiDB> ConnectForDBProgram(IInstanceData& iInstance, const TDBLoginFormMaker& iMakeForm);
// The same with TDBLoginForm.
TRef<IKorvandiDB> ConnectForDBProgram(IInstanceData& iInstance);

} // namespace korvandi
