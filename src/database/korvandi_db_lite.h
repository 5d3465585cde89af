#pragma once

// The music database in local mode: one SQLite file on this computer. The
// back end opens the file, sets SQLite's synchronous mode when one is
// configured, runs transactions as statements once its configuration has been
// loaded (a connection made in code runs in SQLite's auto-commit mode) and
// takes new row numbers from SQLite. TDBLiteModule registers it.

#include <string>

#include "core/object/module.h"
#include "database/korvandi_db.h"

namespace korvandi {

inline constexpr const char* kDBLiteDescription = "KorvandiDB (local mode)";
inline constexpr const char* kFilenameKey = "Filename";
inline constexpr const char* kSynchronousKey = "Synchronous";
inline constexpr const char* kFileNotFound = "File not found.";
inline constexpr const char* kNoInsertID = "Cannot retrieve insert ID";
inline constexpr const char* kInvalidSynchronousMode = "Invalid synchronous mode: %s";
// The values SQLite's synchronous setting takes, in any letter case.
inline constexpr const char* kSynchronousModes[] = {"OFF", "NORMAL", "FULL", "EXTRA"};

class IKorvandiDBLite : public virtual IKorvandiDB {
public:
    static constexpr TGUID IID = GUID("{B7E3C1A4-2D5F-4A86-9E0B-6C4F1D2A7E93}");
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
    // Empty leaves SQLite's default.
    virtual std::string GetSynchronousMode() = 0;
    virtual void SetSynchronousMode(const std::string& iValue) = 0;
};

class TKorvandiDBLite final : public TKorvandiDB, public virtual IKorvandiDBLite {
public:
    static const TClassInfo ClassInfo;
    explicit TKorvandiDBLite(const TCreateArgs& iArgs) : TKorvandiDB(iArgs) {}

    std::string GetFilename() override { return GetStringLocked(fFilename); }
    void SetFilename(const std::string& iValue) override {
        SetStringChanged(fFilename, iValue, cdDBConnectionDetails);
    }
    std::string GetSynchronousMode() override { return GetStringLocked(fSynchronousMode); }
    void SetSynchronousMode(const std::string& iValue) override {
        SetStringChanged(fSynchronousMode, iValue, cdDBConnectionDetails);
    }

    TRef<ISQLPreparedStatement> PrepareInsertStatement(const std::string& iFieldName,
                                                       const std::string& iSQL) override;
    int ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) override;

protected:
    void DoBeginTransaction() override;
    void DoCommitTransaction() override;
    void DoRollbackTransaction() override;
    void DoSetSavepoint(const std::string& iName) override;
    void DoReleaseSavepoint(const std::string& iName) override;
    void DoRollbackToSavepoint(const std::string& iName) override;
    void DoConnect() override;
    void DoSetConfigValue(const std::string& iName, const std::string& iValue) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    void RunTransactionStatement(const std::string& iSQL);

    std::string fFilename;
    std::string fSynchronousMode;
    bool fTransactionsOn = false;
};

// Registers the local back end of the music database with the factory.
class TDBLiteModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDBLiteModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "DBLite"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
