#pragma once

// A throwaway MariaDB server for tests, on loopback: mariadb-install-db into
// a temporary folder, then mariadbd as the mysql user with its own port and
// socket, without grant tables (any login is let in). Shared() is the server
// of the whole run; a test that stops or pauses its server makes one of its own.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "database/sql_connection.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TMariaDBServer {
public:
    static constexpr const char* kServerProgram = "/usr/sbin/mariadbd";

    // iPort 0 takes a free one; iStart false leaves the server to Start().
    explicit TMariaDBServer(int iPort = 0, bool iStart = true) : fPort(iPort ? iPort : FreePort()) {
        if (getuid() != 0 || !std::filesystem::exists(kServerProgram)) return;
        namespace fs = std::filesystem;
        fs::permissions(fFolder.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directory(Data());
        fs::create_directory(Temp());
        if (Spawn({"chown", "mysql:mysql", Data(), Temp()}) != 0) return;
        // Each server has a temporary folder of its own: servers set up at once
        // in the shared one meet each other's temporary tables there and fail.
        fInstalled = Spawn({"mariadb-install-db", "--no-defaults", "--user=mysql", "--datadir=" + Data(),
                            "--tmpdir=" + Temp(), "--auth-root-authentication-method=normal", "--skip-test-db"}) == 0;
        if (fInstalled && iStart) Start();
    }
    ~TMariaDBServer() { Stop(); }
    TMariaDBServer(const TMariaDBServer&) = delete;
    TMariaDBServer& operator=(const TMariaDBServer&) = delete;

    static TMariaDBServer& Shared() {
        static TMariaDBServer server;
        return server;
    }
    static bool Installed() { return std::filesystem::exists(kServerProgram); }

    // Starts the server and waits (in real time: it is another process) until it takes connections.
    bool Start() {
        if (!fInstalled || fRunning) return fRunning;
        fServer = SpawnDyingWithCaller(
            {kServerProgram, "--no-defaults", "--user=mysql", "--datadir=" + Data(), "--port=" + std::to_string(fPort),
             "--bind-address=127.0.0.1", "--tmpdir=" + Temp(), "--socket=" + Data() + "/server.sock",
             "--pid-file=" + Data() + "/server.pid",
             "--log-error=" + Data() + "/server.log", "--skip-log-bin", "--skip-grant-tables",
             "--innodb-buffer-pool-size=64M", "--innodb-flush-log-at-trx-commit=0"});
        if (fServer < 0) return false;
        // Tried again whenever the server writes in its folder: it logs
        // "ready for connections" once it listens.
        fRunning = WaitForFile(
            Data() + "/server.log",
            [&] {
                try {
                    SQLConnect(URL("mysql"), "root", "");
                    return true;
                } catch (const ESQLError&) {
                    return false;
                }
            },
            std::chrono::seconds(60));
        return fRunning;
    }
    void Stop() {
        if (fServer <= 0) return;
        kill(fServer, SIGCONT);
        kill(fServer, SIGTERM);
        WaitForExit(fServer, std::chrono::seconds(30));
        fServer = -1;
        fRunning = false;
    }
    // Stops the server answering, without closing its connections (returns
    // once it has stopped), and lets it go on.
    void Pause() {
        kill(fServer, SIGSTOP);
        int status = 0;
        waitpid(fServer, &status, WUNTRACED);
    }
    void Resume() {
        kill(fServer, SIGCONT);
        int status = 0;
        waitpid(fServer, &status, WCONTINUED);
    }

    bool Running() const { return fRunning; }
    int Port() const { return fPort; }
    // "127.0.0.1:port", the host a connection's settings take.
    std::string Host() const { return "127.0.0.1:" + std::to_string(fPort); }
    std::string URL(const std::string& iDatabase, const std::string& iProtocol = "mysql") const {
        return "zdbc:" + iProtocol + "://" + Host() + "/" + iDatabase;
    }
    TRef<ISQLConnection> Connect(const std::string& iDatabase = "mysql") const {
        return SQLConnect(URL(iDatabase), "root", "");
    }
    // A new empty database; its name.
    std::string CreateDatabase(const std::string& iPrefix) {
        const std::string name = iPrefix + std::to_string(++fDatabases);
        TRef<ISQLStatement> statement = Connect()->CreateStatement();
        statement->Execute("DROP DATABASE IF EXISTS " + name);
        statement->Execute("CREATE DATABASE " + name + " CHARACTER SET utf8mb4");
        return name;
    }

private:
    std::string Data() const { return fFolder.Path() + "data"; }
    std::string Temp() const { return fFolder.Path() + "tmp"; }

    TTempFolder fFolder;
    int fPort = 0;
    pid_t fServer = -1;
    bool fInstalled = false;
    bool fRunning = false;
    int fDatabases = 0;
};

} // namespace korvandi::test
