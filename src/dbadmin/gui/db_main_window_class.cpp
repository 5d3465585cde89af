/*
 * Takes the database program from the choice of a connection to its disconnect. Run hands
 * RunMainForm a callback that switches on the remotes if the options ask for them, gets a
 * connected database from ConnectForDBProgram and builds the window for it. Without a connection
 * the callback throws TDBProgramEnded, which Run treats as a normal end.
 */
#include "dbadmin/gui/db_main_window_class.h"

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/instance/database_list.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "gui/form_base.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

void ShowConnectError(const std::string& iMessage) {
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kConnectionFailed), iMessage), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
}

// The program ends without a main window.
struct TDBProgramEnded {};

} // namespace

TRef<IKorvandiDB> ConnectForDBProgram(IInstanceData& iInstance, const TDBLoginFormMaker& iMakeForm) {
    const TRef<IDatabaseList> databases = iInstance.GetDatabases();
    const std::vector<TRef<IKorvandiDB>> candidates =
        databases ? LoginCandidates(*databases) : std::vector<TRef<IKorvandiDB>>();
    if (candidates.empty()) {
        ModalPrompts().ShowMessage(
            {_(kNoKorvandiDBConnections), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
        return nullptr;
    }
    if (ConnectsWithoutLogin(candidates)) {
        const TRef<IKorvandiDB> db = candidates.front();
        try {
            // The single attempt is not repeated on failure, as there is no login the user could
            // correct.
            db->SetActiveSync();
        } catch (const std::exception& e) {
            ShowConnectError(e.what());
            return nullptr;
        }
        return db;
    }
    // Kept outside the loop so that the form shown after a failed login opens on the same
    // connection again. User and password are not carried over.
    int chosen = 0;
    for (;;) {
        const TFormPtr<TDBLoginForm> form(iMakeForm(candidates));
        form->SetChosenIndex(chosen);
        if (form->exec() != QDialog::Accepted) return nullptr;
        const TRef<IKorvandiDB> db = form->GetChosen();
        // OK without a selected row just shows the form again.
        if (!db) continue;
        chosen = form->GetChosenIndex();
        try {
            ConnectCandidate(*db, form->GetUser(), form->GetPassword());
            return db;
        } catch (const std::exception& e) {
            ShowConnectError(e.what());
        }
    }
}

TRef<IKorvandiDB> ConnectForDBProgram(IInstanceData& iInstance) {
    return ConnectForDBProgram(iInstance, [](std::vector<TRef<IKorvandiDB>> iCandidates) {
        return new TDBLoginForm(std::move(iCandidates));
    });
}

void TDBMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    TRef<IRemoteController> remotes;
    TRef<IKorvandiDB> connection;
    // Captures by reference because both variables are set only later, inside the callback. Either
    // can still be null when the start ended early.
    const auto finish = [&] {
        if (connection) connection->SetActive(false);
        if (remotes) remotes->SetActive(false);
    };
    try {
        // The remotes and databases have main-thread queues: they start inside the run.
        RunMainForm({kDBIcon, _("KorvandiDB"), [&]() -> QWidget* {
                         if (iInstance->GetOptions().Contains(goRemotesForTagging)) {
                             remotes = iInstance->GetRemoteController();
                             if (remotes) remotes->SetActive(true);
                         }
                         connection = ConnectForDBProgram(*iInstance);
                         // The callback has to return a window, so an exception is the way out
                         // when there is none to show.
                         if (!connection) throw TDBProgramEnded();
                         return CreateDBMainForm(connection, iInstance);
                     }});
    } catch (const TDBProgramEnded&) {
    } catch (...) {
        // Errors are passed on, but only after the connection and the remotes were switched off.
        finish();
        throw;
    }
    finish();
}

} // namespace korvandi
