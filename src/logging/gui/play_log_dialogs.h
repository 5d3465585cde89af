#pragma once

// The configuration dialogs of the play-log back ends. The common base holds
// the tabs "Item Types" and "Regions" (the filter every back end has); each
// back end's dialog adds its own tab "General" in front of them. A dialog
// claims the back ends through their settings interfaces, the more
// specialised dialog with the higher score: the file dialog the file back
// end, the SQL dialog the SQL back end, one HTTP dialog both HTTP back ends,
// the stream-title dialog the Shoutcast back end and its Icecast form the
// Icecast 2 back end.

#include <QDialog>

#include "gui/form_base.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace korvandi {

// Shown translated.
inline constexpr const char* kLogFormCaption = "Configure Logging";
inline constexpr const char* kSupportedProtocols = "Supported protocols:";
inline constexpr const char* kSelectLogFile = "Select File";
inline constexpr const char* kLogFileFilter = "All Files|*";
inline constexpr int kMaxTitleUpdateDelay = 3600;

// The filter tabs, filled from and written to the back end's ILogInterface.
class TBaseLogInterfaceConfigForm : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        explicit TClass(std::string iClassName = "TBaseLogInterfaceConfigForm")
            : TBaseConfigForm::TClass(std::move(iClassName)) {}
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);

    // The item types ticked, row n the region n of the instance.
    void LoadFromObject() override;
    // Exactly the ticked types and regions.
    void SaveToObject() override;

    QTabWidget* Pages() const { return fPages; }
    QListWidget* ItemTypes() const { return fItemTypes; }
    QListWidget* Regions() const { return fRegions; }

protected:
    // A new tab "General" in front of the filter tabs, shown first; its layout.
    QVBoxLayout* AddGeneralPage();

private:
    QTabWidget* fPages;
    QListWidget* fItemTypes;
    QListWidget* fRegions;
    QWidget* fRegionsPage;
};

class TDatabaseLogInterfaceConfigForm final : public TBaseLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseLogInterfaceConfigForm::TClass {
    public:
        TClass() : TBaseLogInterfaceConfigForm::TClass("TDatabaseLogInterfaceConfigForm") {}
        // 2 for the SQL back end.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TDatabaseLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                    const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                    void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "Supported protocols:" and every protocol of every SQL driver, one a line.
    void ShowProtocols();

    QLineEdit* URLEdit() const { return fURL; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QLineEdit* StartEdit() const { return fStart; }
    QLineEdit* StopEdit() const { return fStop; }
    QPushButton* ProtocolsButton() const { return fProtocols; }

private:
    QLineEdit* fURL;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QLineEdit* fStart;
    QLineEdit* fStop;
    QPushButton* fProtocols;
};

class TBaseFileLogInterfaceConfigForm : public TBaseLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseLogInterfaceConfigForm::TClass {
    public:
        explicit TClass(std::string iClassName = "TBaseFileLogInterfaceConfigForm")
            : TBaseLogInterfaceConfigForm::TClass(std::move(iClassName)) {}
        // 1 for every file back end.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseFileLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                    const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                    void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // The file chooser "Select File", starting at the name in the box; the
    // name chosen goes into the box.
    void BrowseFile();

    QLineEdit* FilenameEdit() const { return fFilename; }
    QPushButton* BrowseButton() const { return fBrowse; }
    QCheckBox* OverwriteBox() const { return fOverwrite; }

protected:
    // The layout of the tab "General", for the groups a derived dialog adds.
    QVBoxLayout* GeneralLayout() const { return fGeneral; }

private:
    QVBoxLayout* fGeneral;
    QLineEdit* fFilename;
    QPushButton* fBrowse;
    QCheckBox* fOverwrite;
};

class TFileLogInterfaceConfigForm final : public TBaseFileLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseFileLogInterfaceConfigForm::TClass {
    public:
        TClass() : TBaseFileLogInterfaceConfigForm::TClass("TFileLogInterfaceConfigForm") {}
        // 2 for the file back end with line formats.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TFileLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* StartFormatEdit() const { return fStartFormat; }
    QLineEdit* StopFormatEdit() const { return fStopFormat; }

private:
    QLineEdit* fStartFormat;
    QLineEdit* fStopFormat;
};

class THTTPLogInterfaceConfigForm final : public TBaseLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseLogInterfaceConfigForm::TClass {
    public:
        TClass() : TBaseLogInterfaceConfigForm::TClass("THTTPLogInterfaceConfigForm") {}
        // 1 for both HTTP back ends.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    THTTPLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // The rows with a name, in order, replace the back end's parameters.
    void SaveToObject() override;

    QLineEdit* BaseURLEdit() const { return fBaseURL; }
    // One row per parameter and an empty last row where a new one is typed.
    QTableWidget* Parameters() const { return fParameters; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    // "Execute when starting an item", "Execute when stopping an item".
    QListWidget* Scope() const { return fScope; }

private:
    // Keeps one empty row at the end of the parameters.
    void KeepEmptyRow();

    QLineEdit* fBaseURL;
    QTableWidget* fParameters;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QListWidget* fScope;
};

class TBaseStreamingLogInterfaceConfigForm : public TBaseLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseLogInterfaceConfigForm::TClass {
    public:
        explicit TClass(std::string iClassName = "TBaseStreamingLogInterfaceConfigForm")
            : TBaseLogInterfaceConfigForm::TClass(std::move(iClassName)) {}
        // 1 for every stream-title back end.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseStreamingLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                         void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* URLEdit() const { return fURL; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QLineEdit* LogFormatEdit() const { return fLogFormat; }
    // The delay's edit box and its up-down control, 0 to 3600 seconds.
    QSpinBox* DelayBox() const { return fDelay; }

protected:
    // The rows of the group "Stream Parameters", for the fields a derived dialog adds.
    QFormLayout* StreamParameters() const { return fStreamParameters; }

private:
    QFormLayout* fStreamParameters;
    QLineEdit* fURL;
    QLineEdit* fPassword;
    QLineEdit* fLogFormat;
    QSpinBox* fDelay;
};

class TIcecast2LogInterfaceConfigForm final : public TBaseStreamingLogInterfaceConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseStreamingLogInterfaceConfigForm::TClass {
    public:
        TClass() : TBaseStreamingLogInterfaceConfigForm::TClass("TIcecast2LogInterfaceConfigForm") {}
        // 2 for the Icecast 2 back end.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TIcecast2LogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                    const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                    void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* MountEdit() const { return fMount; }
    QLineEdit* UserEdit() const { return fUser; }

private:
    QLineEdit* fMount;
    QLineEdit* fUser;
};

} // namespace korvandi
