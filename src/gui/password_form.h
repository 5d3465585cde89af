#pragma once

// The password prompt that guards closing the on-air program, opening the
// control panel and entering the configuration program: the stored password
// of the configuration is compared with what the user types, case-sensitively,
// as often as the user tries.

#include <functional>
#include <string>

#include <QDialog>

class QLineEdit;

namespace korvandi {

inline constexpr const char* kEnterPasswordCaption = "Enter Password";
inline constexpr const char* kPasswordLabel = "Password:";
inline constexpr const char* kInvalidPasswordText = "Invalid password. Try again.";

// Where the passwords are kept (read with the configuration's password reader).
inline constexpr const char* kPasswordsCategory = "passwords";
inline constexpr const char* kPasswordsSection = "Passwords";
inline constexpr const char* kShutdownPasswordKey = "Shutdown";
inline constexpr const char* kConfigPasswordKey = "Config";

class TPasswordCheckForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordCheckForm(QWidget* iOwner = nullptr);
    // What the user typed.
    std::string GetPassword() const;
    QLineEdit* PasswordEdit() const { return fPassword; }

private:
    QLineEdit* fPassword = nullptr;
};

// Makes the dialog CheckPassword shows, without owner.
using TPasswordFormMaker = std::function<TPasswordCheckForm*()>;

// True at once for an empty stored password. Otherwise shows a new dialog
// modally until the user cancels it (false) or types the stored password
// (true); every wrong entry is answered with "Invalid password. Try again."
// and a new, empty dialog.
bool CheckPassword(const TPasswordFormMaker& iMakeForm, const std::string& iStoredPassword);
// The same with TPasswordCheckForm.
bool CheckPassword(const std::string& iStoredPassword);

} // namespace korvandi
