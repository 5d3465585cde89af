#pragma once

// The setup dialogs of the music database connections share this base: the
// page "Advanced" with the connection's caption (TBaseDatabaseConfigForm),
// then the schema version check and upgrade, the database ID, the default
// station and the options (TBaseDBConfigForm). Each back end adds its page
// "Connection" and says how a setup connection is opened.

#include <functional>
#include <string>

#include "core/base/interface.h"
#include "dbadmin/schema_setup.h"
#include "gui/form_base.h"

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace korvandi {

class ISQLConnection;

inline constexpr const char* kDBSetupCaption = "KorvandiDB Setup";
inline constexpr const char* kDatabaseIDNote =
    "The database ID is created automatically when you set up the database. It should not be changed manually.";
inline constexpr const char* kNoStationsQuestion =
    "There are currently no stations defined. Do you want to create one?";

// The class of a setup dialog TForm: kScore for objects with the interface I.
template <class TForm, class I, int kScore> class TDBConfigFormClass final : public TBaseConfigForm::TClass {
public:
    using TBaseConfigForm::TClass::TClass;
    int SupportsObject(const TRef<IInterface>& iObject) const override {
        return iObject && Supports<I>(iObject) ? kScore : 0;
    }
    TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                             void* iParams) const override {
        return new TForm(*this, iOwner, iInstance, iObject, iParams);
    }
};

// A button that fits its caption.
QPushButton* NewSetupButton(const char* iCaption, const char* iName);
// An information message with "OK".
void ShowSetupInformation(const std::string& iText);

class TBaseDatabaseConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    TBaseDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            TRef<IInterface> iObject, void* iParams);

    // The connection's custom caption.
    void LoadFromObject() override;
    void SaveToObject() override;

    QTabWidget* Pages() const { return fPages; }
    QLineEdit* CaptionEdit() const { return fCaption; }

protected:
    // A group added at the end of the page "Advanced".
    QGroupBox* AddAdvancedGroup(const char* iCaption, const char* iName);
    // A new page with a column of groups, inserted at iIndex (-1: at the end).
    QVBoxLayout* AddPage(const char* iCaption, const char* iName, int iIndex = -1);

private:
    QTabWidget* fPages;
    QVBoxLayout* fAdvancedLayout;
    QLineEdit* fCaption;
};

class TBaseDBConfigForm : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    // iSuffix names the back end's resources ("sql_schema_" + suffix ...).
    TBaseDBConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                      TRef<IInterface> iObject, void* iParams, std::string iSuffix);

    // The database ID, station and options besides the caption.
    void LoadFromObject() override;
    void SaveToObject() override;

    // A new, open connection with the login that may change the schema.
    virtual TRef<ISQLConnection> CreateSetupConnection() = 0;

    // "Perform Initial Setup" (and the end of a new SQLite file): the tables,
    // a new database ID and the schema version.
    void SetupSchema();
    // "Check now".
    void CheckVersion();
    // "Upgrade": every step from the current version to this program's.
    virtual void Upgrade();
    // "Select...": a station of the database into the station box.
    void SelectStation();

    const std::string& Suffix() const { return fSuffix; }
    QLabel* CurrentVersionLabel() const { return fCurrentVersion; }
    QPushButton* CheckButton() const { return fCheck; }
    QPushButton* UpgradeButton() const { return fUpgrade; }
    QLineEdit* DatabaseIDEdit() const { return fDatabaseID; }
    QLineEdit* StationEdit() const { return fStation; }
    QPushButton* SelectStationButton() const { return fSelectStation; }
    QListWidget* OptionsList() const { return fOptions; }

protected:
    // The page "Connection", which the back end fills.
    QVBoxLayout* ConnectionLayout() const { return fConnectionLayout; }
    // A button's work: a failure is shown and the dialog stays open.
    void RunButton(const std::function<void()>& iWork);
    // The upgrade itself, without the questions around it.
    void RunUpgrade();
    // Whether each upgrade step runs inside a transaction.
    virtual bool StepTransactions() const { return true; }

private:
    std::string fSuffix;
    QVBoxLayout* fConnectionLayout;
    QLabel* fCurrentVersion;
    QPushButton* fCheck;
    QPushButton* fUpgrade;
    QLineEdit* fDatabaseID;
    QLineEdit* fStation;
    QPushButton* fSelectStation;
    QListWidget* fOptions;
};

} // namespace korvandi
