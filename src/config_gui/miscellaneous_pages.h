#pragma once

// The configuration program's pages under "Miscellaneous": the serial ports'
// line settings, the two access passwords, the system log file, the features
// offered at run time, the user attributes and the file repository. Each
// reads its keys when it is made and writes exactly those keys on save.

#include <string>
#include <vector>

#include "core/base/enums_system.h"
#include "gui/form_base.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableWidget;
class QToolButton;

namespace korvandi {

inline constexpr const char* kSelectFileTitle = "Select File";
inline constexpr const char* kAnyFileFilter = "All Files|*.*";
inline constexpr const char* kPasswordsNote =
    "Note that passwords are stored with a very simple encryption and can easily be deactivated by deleting "
    "the passwords.ini config file. To improve the security of your installation, write-protect the "
    "passwords.ini file.";
inline constexpr const char* kFeaturesNote = "Clear a checkbox below to disable the feature at runtime.";
// Shown (translated) when an attribute row cannot be stored as a key.
inline constexpr const char* kInvalidAttributeName =
    "Invalid attribute name \"%s\": a name must not be empty, contain \"=\", \";\" or line breaks, or begin "
    "or end with a blank.";
inline constexpr const char* kInvalidAttributeValues = "The values of attribute \"%s\" must not contain line breaks.";
inline constexpr const char* kDuplicateAttributeName = "Attribute name \"%s\" is used twice.";

// The line settings of one port as the page keeps them.
struct TSerialPortRecord {
    std::string Name;
    int BaudRate = 9600;
    int ByteSize = 8;
    char Parity = 'N';
    double StopBits = 1;
    int RxBuffer = 1024;
    int TxBuffer = 1024;
};

// "Miscellaneous\Serial Ports": one tab per port of the serial port manager.
class TSerialPortsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TSerialPortsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TSerialPortsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               bool iRuntime);

    // Reads the records of these ports (the manager's ports at creation) and
    // shows the first.
    void LoadPorts(const std::vector<std::string>& iNames);
    // Every port's six keys, in port order.
    void SaveConfig() override;

    const std::vector<TSerialPortRecord>& Records() const { return fRecords; }
    QTabBar* PortTabs() const { return fTabs; }
    QGroupBox* SettingsGroup() const { return fSettings; }
    QComboBox* BaudRateCombo() const { return fBaudRate; }
    QComboBox* ByteSizeCombo() const { return fByteSize; }
    QComboBox* ParityCombo() const { return fParity; }
    QComboBox* StopBitsCombo() const { return fStopBits; }
    QSpinBox* RxBufferBox() const { return fRxBuffer; }
    QSpinBox* TxBufferBox() const { return fTxBuffer; }

private:
    void ShowRecord();
    TSerialPortRecord* Current();

    std::vector<TSerialPortRecord> fRecords;
    bool fLoading = false;
    QTabBar* fTabs;
    QGroupBox* fSettings;
    QComboBox* fBaudRate;
    QComboBox* fByteSize;
    QComboBox* fParity;
    QComboBox* fStopBits;
    QSpinBox* fRxBuffer;
    QSpinBox* fTxBuffer;
};

// "Miscellaneous\Passwords": the configuration and shutdown passwords,
// written on apply (the configuration program applies on Save).
class TPasswordsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TPasswordsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TPasswordsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             bool iRuntime);
    void ApplyConfig() override;

    QLineEdit* ConfigPasswordEdit() const { return fConfigPassword; }

private:
    QLineEdit* fConfigPassword;
    QLineEdit* fShutdownPassword;
};

// "Miscellaneous\System Log": the system log file and the categories it takes.
class TSystemLogConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TSystemLogConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TSystemLogConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             bool iRuntime);
    void SaveConfig() override;
    // "...": a file dialog; the chosen file goes into the edit.
    void btnBrowseClick();

    QLineEdit* FilenameEdit() const { return fFilename; }
    QPushButton* BrowseButton() const { return fBrowse; }
    QListWidget* CategoryList() const { return fCategories; }

private:
    QLineEdit* fFilename;
    QPushButton* fBrowse;
    QListWidget* fCategories;
};

// "Miscellaneous\Runtime Features": which features the on-air program offers.
class TFeaturesConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TFeaturesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TFeaturesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            bool iRuntime);
    void SaveConfig() override;

    QListWidget* FeatureList() const { return fFeatures; }

private:
    QListWidget* fFeatures;
};

// "Miscellaneous\Attributes": attribute names with their allowed values.
class TAttributesConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TAttributesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TAttributesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              bool iRuntime);
    // Raises with the first row that cannot be stored (nothing is written
    // then); rows without a name and values are left out.
    void SaveConfig() override;

    // The message for a row that cannot be stored, empty when it can.
    static std::string CheckAttribute(const std::string& iName, const std::string& iValues);

    QTableWidget* Table() const { return fTable; }
    // A new empty row, being edited; the row under the cursor goes.
    void AddRow();
    void DeleteRow();

private:
    // A name typed into a cell: refused with a message (the old name comes
    // back) when it cannot be stored or is used by another row.
    void CellChanged(int iRow, int iColumn);

    QTableWidget* fTable;
    QPushButton* fAdd;
    QPushButton* fDelete;
    bool fLoading = false;
};

// "Miscellaneous\File Repository": the audio files of the repository items.
class TRepositoryConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TRepositoryConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TRepositoryConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              bool iRuntime);
    void SaveConfig() override;
    // The row's ellipsis: a file dialog starting at the row's file.
    void BrowseRow(int iRow);

    QTableWidget* Table() const { return fTable; }
    QLineEdit* FileEdit(int iRow) const;

private:
    QTableWidget* fTable;
};

} // namespace korvandi
