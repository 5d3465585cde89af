#pragma once

// The dialogs of SAS consoles: "SAS Configuration" for the serial and the TCP
// remote (players bound to console sources, the commands of the 64 GPIs, the
// other sources, and the link), and the dialogs of the SAS actions (remote,
// source, level, fade time, GPI number).

#include <array>
#include <vector>

#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_transports.h"
#include "remote/gui/remote_action_dialog.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvandi {

inline constexpr const char* kSASRemoteFormCaption = "SAS Configuration";

class TBaseSASRemoteConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    TBaseSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QTabWidget* Pages() const { return fPages; }
    QTabBar* PlaylistTabs() const { return fPlaylistTabs; }
    QTabBar* PlayerTabs() const { return fPlayerTabs; }
    QLineEdit* SourceNameEdit() const { return fSourceName; }
    QSpinBox* GPISpin() const { return fGPI; }
    QListWidget* OptionList() const { return fOptions; }
    QTreeWidget* GPITree() const { return fGPITree; }
    QPlainTextEdit* OtherSourcesEdit() const { return fOtherSources; }

protected:
    // The page "Communication", where the link's group goes.
    QWidget* CommunicationPage() const { return fCommunicationPage; }

private:
    struct TPlayerCopy {
        std::string SourceName;
        uint8_t GPI = 0;
        TSASPlayerOptions Options;
    };
    void PlaylistChanged();
    void PlayerChanged();
    TPlayerCopy* SelectedPlayer();
    void ShowGPICommands();
    void GPIEdited(QTreeWidgetItem* iItem, int iColumn);

    QTabWidget* fPages;
    QWidget* fCommunicationPage;
    QTabBar* fPlaylistTabs;
    QTabBar* fPlayerTabs;
    QWidget* fPlayerPane;
    QLineEdit* fSourceName;
    QSpinBox* fGPI;
    QListWidget* fOptions;
    QTreeWidget* fGPITree;
    QPlainTextEdit* fOtherSources;
    std::vector<std::vector<TPlayerCopy>> fPlayers;
    std::array<std::string, sas::kMaxGPI> fOnCommands;
    std::array<std::string, sas::kMaxGPI> fOffCommands;
    // Set while the controls are filled from the copy: their signals change nothing.
    bool fLoading = false;
};

class TSerialSASRemoteConfigForm final : public TBaseSASRemoteConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TSerialSASRemoteConfigForm, ISerialSASRemote, 2> Class;
    TSerialSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QComboBox* Ports() const { return fPorts; }

private:
    QComboBox* fPorts;
};

class TIPSASRemoteConfigForm final : public TBaseSASRemoteConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TIPSASRemoteConfigForm, IIPSASRemote, 2> Class;
    TIPSASRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // A port that is no number saves the console's default port.
    void SaveToObject() override;
    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* PortEdit() const { return fPort; }

private:
    QLineEdit* fHost;
    QLineEdit* fPort;
};

class TBaseSASActionConfigForm : public TBaseRemoteActionConfigForm {
    Q_OBJECT
public:
    TBaseSASActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // The remote of the selected entry; none behind "Default remote".
    TRef<ISASRemote> SASRemote() const { return fSASRemote; }

protected:
    virtual void SASRemoteChanged();
    QWidget* ParametersPage() const { return fParametersPage; }
    // A row of the page's form: label, control, unit (none when empty).
    void AddParameter(const char* iCaption, QWidget* iControl, const char* iUnit = nullptr);

private:
    QWidget* fParametersPage;
    TRef<ISASRemote> fSASRemote;
};

class TBaseSASSourceActionConfigForm : public TBaseSASActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseSASSourceActionConfigForm, ISASSourceAction, 4> Class;
    TBaseSASSourceActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QComboBox* SourceCombo() const { return fSource; }

protected:
    void SASRemoteChanged() override;

private:
    void SourceNameChanged();
    QComboBox* fSource;
};

class TBaseSASSourceLevelActionConfigForm : public TBaseSASSourceActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseSASSourceLevelActionConfigForm, ISASSourceLevelAction, 5> Class;
    TBaseSASSourceLevelActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QSpinBox* LevelSpin() const { return fLevel; }

private:
    QSpinBox* fLevel;
};

class TSASSetFaderLevelActionConfigForm final : public TBaseSASSourceLevelActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TSASSetFaderLevelActionConfigForm, ISASSetFaderLevelAction, 6> Class;
    TSASSetFaderLevelActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                      TRef<IInterface> iObject, void* iParams);
    // A stored fade time above the box's usual maximum widens the box, so OK keeps it.
    void LoadFromObject() override;
    void SaveToObject() override;
    QSpinBox* FadeTimeSpin() const { return fFadeTime; }

private:
    QSpinBox* fFadeTime;
};

class TBaseSASSetGPIActionConfigForm : public TBaseSASActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseSASSetGPIActionConfigForm, ISASSetGPIAction, 4> Class;
    TBaseSASSetGPIActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QSpinBox* GPISpin() const { return fGPI; }

private:
    QSpinBox* fGPI;
};

// Enters the dialogs in the factory, in the order their scores assume.
void RegisterSASDialogs(IFactory& iFactory);

} // namespace korvandi
