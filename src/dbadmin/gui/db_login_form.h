#pragma once

// The login of the database program: a list of the music database
// connections, user and password for server connections. A local connection
// needs neither; a server connection shows its configured login, or empty
// boxes when its management software requires a login.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "database/korvandi_db.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvandi {

inline constexpr const char* kDBLoginCaption = "Korvandi Database Login";

class TDBLoginForm : public QDialog {
    Q_OBJECT
public:
    TDBLoginForm(std::vector<TRef<IKorvandiDB>> iCandidates, QWidget* iOwner = nullptr);

    // The chosen connection (null when none), user and password.
    TRef<IKorvandiDB> GetChosen() const;
    int GetChosenIndex() const;
    void SetChosenIndex(int iIndex);
    std::string GetUser() const;
    std::string GetPassword() const;

    QListWidget* ConnectionList() const { return fList; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }

private:
    void ConnectionChosen(int iRow);

    std::vector<TRef<IKorvandiDB>> fCandidates;
    QListWidget* fList;
    QLineEdit* fUser;
    QLineEdit* fPassword;
};

// Makes the login form the start shows (a test makes one that answers itself).
using TDBLoginFormMaker = std::function<TDBLoginForm*(std::vector<TRef<IKorvandiDB>>)>;

} // namespace korvandi
