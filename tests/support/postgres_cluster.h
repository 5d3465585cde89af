#pragma once

// A throwaway PostgreSQL cluster for tests, on loopback: initdb into a
// temporary folder, started with pg_ctl as the postgres user (the programs
// refuse root). Shared() is the cluster of the whole run; a test that stops
// its server makes one of its own.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "database/sql_connection.h"
#include "support/child_process.h"
#include "support/sanitizer_time.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TPostgresCluster {
public:
    // iSalt moves the port away from that of other clusters of this process.
    explicit TPostgresCluster(int iSalt = 0) {
        if (getuid() != 0 || !std::filesystem::exists("/usr/local/bin/initdb")) return;
        std::filesystem::permissions(fFolder.Path(), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_exec);
        if (Spawn({"install", "-d", "-o", "postgres", "-g", "postgres", "-m", "700", fFolder.Path() + "pg"}) != 0)
            return;
        if (Spawn({"runuser", "-u", "postgres", "--", "/usr/local/bin/initdb", "-D", Data(), "-U", "postgres",
                   "-A", "trust", "-E", "UTF8", "--no-sync"}) != 0)
            return;
        // A port of this process's own, away from the other runs on the machine; the next ones when taken.
        for (int attempt = 0; attempt < 3 && !fRunning; ++attempt) {
            fPort = 40000 + static_cast<int>((getpid() + 7919 * attempt + 3001 * iSalt) % 20000);
            Start();
        }
    }
    ~TPostgresCluster() { Stop(); }
    TPostgresCluster(const TPostgresCluster&) = delete;
    TPostgresCluster& operator=(const TPostgresCluster&) = delete;

    static TPostgresCluster& Shared() {
        static TPostgresCluster cluster;
        return cluster;
    }

    bool Running() const { return fRunning; }
    // "127.0.0.1:port", the host a connection's settings take.
    std::string Host() const { return "127.0.0.1:" + std::to_string(fPort); }
    std::string URL(const std::string& iDatabase = "postgres") const {
        return "zdbc:postgresql://" + Host() + "/" + iDatabase;
    }
    // A superuser connection to the database.
    TRef<ISQLConnection> Connect(const std::string& iDatabase = "postgres") const {
        return SQLConnect(URL(iDatabase), "postgres", "");
    }
    // Starts the server again after Stop, on the same port; answers whether
    // it runs (pg_ctl waits until it takes connections).
    bool Start() {
        if (fRunning || fPort == 0) return fRunning;
        fRunning = Spawn({"runuser", "-u", "postgres", "--", "/usr/local/bin/pg_ctl", "-D", Data(), "-l",
                          fFolder.Path() + "pg/log", "-w", "-t",
                          std::to_string(ScaledLimit(std::chrono::seconds(30)).count()), "-o",
                          "-c listen_addresses=127.0.0.1 -p " + std::to_string(fPort) + " -k " +
                              fFolder.Path() + "pg -c fsync=off",
                          "start"}) == 0;
        return fRunning;
    }
    void Stop() {
        if (!fRunning) return;
        fRunning = false;
        Spawn({"runuser", "-u", "postgres", "--", "/usr/local/bin/pg_ctl", "-D", Data(), "-m", "immediate", "-w",
               "stop"});
    }

private:
    std::string Data() const { return fFolder.Path() + "pg/data"; }

    TTempFolder fFolder;
    int fPort = 0;
    bool fRunning = false;
};

} // namespace korvandi::test
