#pragma once

// The play-log back end "Database": one SQL statement per start entry and one
// per stop entry, against any database the SQL layer reaches by URL. Each
// placeholder of a statement becomes a bound parameter holding its expanded
// value, so quotes in a title cannot break the statement. Every entry opens
// a connection of its own and closes it again.

#include <functional>
#include <string>
#include <vector>

#include "logging/play_log.h"

namespace korvandi {

// The statement with each placeholder ("%", a letter that is not a blank,
// optionally "{parameter}") replaced by "?", and the values iExpand gives
// for them (letter, parameter), in the order they appeared.
struct TLogStatement {
    std::string SQL;
    std::vector<std::string> Values;
};
TLogStatement PrepareLogStatement(const std::string& iStatement,
                                  const std::function<std::string(char, const std::string&)>& iExpand);

class IDatabaseLogInterface : public virtual ILogInterface {
public:
    static constexpr TGUID IID = GUID("{2206467E-3BC5-4940-A973-F987B0FD9B7E}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetStartStatement() = 0;
    virtual void SetStartStatement(const std::string& iValue) = 0;
    virtual std::string GetStopStatement() = 0;
    virtual void SetStopStatement(const std::string& iValue) = 0;
};

class TDatabaseLogInterface final : public TBaseLogInterface, public virtual IDatabaseLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseLogInterface(const TCreateArgs& iArgs) : TBaseLogInterface(iArgs) {}
    // The URL without "zdbc:", protocol://host/database.
    std::string GetURL() override { return GetLocked(fURL); }
    void SetURL(const std::string& iValue) override { SetChanged(fURL, iValue, cdCOGeneral); }
    std::string GetUser() override { return GetLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetChanged(fUser, iValue, cdCOGeneral); }
    std::string GetPassword() override { return GetLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetChanged(fPassword, iValue, cdCOGeneral); }
    std::string GetStartStatement() override { return GetLocked(fStartStatement); }
    void SetStartStatement(const std::string& iValue) override {
        SetChanged(fStartStatement, iValue, cdCOGeneral);
    }
    std::string GetStopStatement() override { return GetLocked(fStopStatement); }
    void SetStopStatement(const std::string& iValue) override {
        SetChanged(fStopStatement, iValue, cdCOGeneral);
    }

protected:
    void DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                   TTimeValue iDuration) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;

private:
    // Connects, runs the statement with its bound values, commits and closes;
    // raises what the SQL layer raises.
    void ExecuteStatement(const std::string& iStatement, const TRef<IPlaylistItem>& iItem,
                          TTimeValue iDuration, const std::string& iUniqueID);

    std::string fURL;
    std::string fUser;
    std::string fPassword;
    std::string fStartStatement;
    std::string fStopStatement;
};

} // namespace korvandi
