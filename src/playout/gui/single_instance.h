#pragma once

// One on-air program per installation. The main window listens on a local
// socket named "Korvandi " followed by the installation number, a number
// every program of the installation derives alike from its data folder; a
// second start connects to it, asks the first to restore its window and ends.
// The socket's file lies in the user's runtime folder (XDG_RUNTIME_DIR) where
// there is one, else in the temporary folder, and goes when the server does.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

class QLocalServer;

namespace korvandi {

inline constexpr const char* kInstanceServerPrefix = "Korvandi ";
// What a second start sends.
inline constexpr const char* kRestoreRequest = "RESTORE\n";
// Logged as an error when the socket cannot listen: its file and the reason.
inline constexpr const char* kInstanceServerFailedText =
    "A second start of this installation will not find this program: it cannot listen at %s (%s)";

// The installation's number: a hash of the data folder's absolute path
// (with one trailing delimiter), the same for every program started on it.
uint32_t InstallationNumber(const std::string& iDataFolder);
// "Korvandi " and the installation number in decimal.
std::string InstanceServerName(const std::string& iDataFolder);

// Asks the program listening under iName to restore its window; true when one
// listens and took the request (false at once when none does).
bool RestoreRunningInstance(const std::string& iName);

// The first program's end: listens under the name and calls OnRestore on the
// GUI thread for each request. A socket file left by a program that ended
// without closing it is taken over.
class TInstanceServer final : public QObject {
public:
    TInstanceServer(const std::string& iName, std::function<void()> iOnRestore, QObject* iParent = nullptr);
    ~TInstanceServer() override;
    // Whether it listens (another program may have taken the name meanwhile).
    bool IsListening() const;
    // The socket's file.
    std::string Path() const;
    // Why it does not listen.
    std::string ErrorText() const;

private:
    void Accept();

    QLocalServer* fServer;
    QString fPath;
    std::function<void()> fOnRestore;
};

} // namespace korvandi
