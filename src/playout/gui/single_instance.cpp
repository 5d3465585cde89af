#include "playout/gui/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/platform.h"

namespace korvandi {

namespace {

// How long a start waits for the first program to answer; the first program
// answers from its event loop.
constexpr int kConnectTimeoutMs = 2000;

// The socket's file: in the user's runtime folder where there is one (it is
// the user's own and emptied at logout), else where Qt puts a bare name (the
// temporary folder).
QString SocketPath(const std::string& iName) {
    const QString name = QString::fromStdString(iName);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace

uint32_t InstallationNumber(const std::string& iDataFolder) {
    // FNV-1a: stable across builds and processes, unlike std::hash.
    uint32_t hash = 2166136261u;
    for (const unsigned char c : IncludeTrailingPathDelimiter(ExpandFileName(iDataFolder))) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string InstanceServerName(const std::string& iDataFolder) {
    return kInstanceServerPrefix + std::to_string(InstallationNumber(iDataFolder));
}

bool RestoreRunningInstance(const std::string& iName) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath(iName));
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kRestoreRequest);
    socket.flush();
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
    return sent;
}

TInstanceServer::TInstanceServer(const std::string& iName, std::function<void()> iOnRestore, QObject* iParent)
    : QObject(iParent), fServer(new QLocalServer(this)), fPath(SocketPath(iName)),
      fOnRestore(std::move(iOnRestore)) {
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!fServer->listen(fPath)) {
        // Nobody answers on a socket file left behind: take it over.
        QLocalSocket probe;
        probe.connectToServer(fPath);
        if (!probe.waitForConnected(kConnectTimeoutMs)) {
            QLocalServer::removeServer(fPath);
            fServer->listen(fPath);
        }
    }
    connect(fServer, &QLocalServer::newConnection, this, [this] { Accept(); });
}

TInstanceServer::~TInstanceServer() {
    // Closing removes the socket's file.
    fServer->close();
}

bool TInstanceServer::IsListening() const {
    return fServer->isListening();
}

std::string TInstanceServer::Path() const {
    return fPath.toStdString();
}

std::string TInstanceServer::ErrorText() const {
    return fServer->errorString().toStdString();
}

void TInstanceServer::Accept() {
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        const auto drain = [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine() == kRestoreRequest && fOnRestore) fOnRestore();
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        // A request that came with the connection's end is read before the socket goes.
        connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
            drain();
            socket->deleteLater();
        });
        drain();
    }
}

} // namespace korvandi
