#pragma once

// The configuration dialogs of the mixing consoles: the DHD RM4200D remote
// with its logic commands and receive monitor, the RM4200D actions (on the
// console actions' remote choice), and the Barth D.MAX remote's command pages.

#include <array>
#include <string>
#include <vector>

#include "config_gui/action_config_forms.h"
#include "gui/form_base.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dhd_remote.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/gui/remote_action_dialog.h"
#include "remote/gui/remote_dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTreeView;
class QTreeWidget;

namespace korvandi {

inline constexpr const char* kRM4200DRemoteFormCaption = "Configure DHD Remote Control";
inline constexpr const char* kRM4200DAutoMuteCaption = "Auto Mute (switch off PFL for all other channels)";
inline constexpr const char* kRM4200DMonitorLine = "receive: %8X %s (%s)";
inline constexpr const char* kRM4200DMonitorLineWithoutText = "receive: %8X %s";
inline constexpr const char* kRM4200DSetLogicText = "SETLOGIC %d %d";
inline constexpr int kRM4200DMonitorLines = 50;
inline constexpr const char* kDMAXRemoteFormCaption = "D.MAX Interface Configuration";
inline constexpr int kDMAXCommandRows = 16;

// --- DHD RM4200D ----------------------------------------------------------------------------

class TRM4200DLogicModel;

class TBaseRM4200DRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TBaseRM4200DRemoteConfigForm") {}
        // 1 for an RM4200D remote.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseRM4200DRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 TRef<IInterface> iObject, void* iParams);
    ~TBaseRM4200DRemoteConfigForm() override;

    // Also starts observing the remote for its received packets.
    void LoadFromObject() override;
    // A TCP port that is no number keeps the remote's; one beyond 65535 raises.
    void SaveToObject() override;

    QRadioButton* SerialRadio() const { return fSerial; }
    QRadioButton* TCPRadio() const { return fTCP; }
    QComboBox* SerialPorts() const { return fSerialPorts; }
    QLineEdit* HostnameEdit() const { return fHostname; }
    QLineEdit* TCPPortEdit() const { return fTCPPort; }
    QTreeView* LogicView() const { return fLogic; }
    QPlainTextEdit* Monitor() const { return fMonitor; }
    // The dialog's working copy of a logic command.
    std::string& LogicCommand(bool iOn, int iAddress) { return iOn ? fLogicOn[iAddress] : fLogicOff[iAddress]; }

protected:
    // "RM4200D_RECEIVE" of the observed remote: one line in the monitor.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    void UpdateLinkControls();

    TRef<IRM4200DRemote> fRemote;
    bool fObserving = false;
    QRadioButton* fSerial;
    QRadioButton* fTCP;
    QComboBox* fSerialPorts;
    QLineEdit* fHostname;
    QLineEdit* fTCPPort;
    QTreeView* fLogic;
    TRM4200DLogicModel* fLogicModel;
    QPlainTextEdit* fMonitor;
    std::array<std::string, kRM4200DMaxAddress + 1> fLogicOn;
    std::array<std::string, kRM4200DMaxAddress + 1> fLogicOff;
};

// The monitor line of a received packet, without the time.
std::string RM4200DMonitorLine(uint32_t iID, const std::string& iData);

class TBaseRM4200DActionConfigForm : public TBaseRemoteActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TBaseRM4200DActionConfigForm, IRM4200DAction, 3> Class;
    TBaseRM4200DActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 TRef<IInterface> iObject, void* iParams);

protected:
    // The page "General" with its group "Settings", made on first use.
    QWidget* SettingsGroup();
    // A number edit with up-down of 0..iMaximum, and the "On"/"Off" radio buttons.
    QSpinBox* AddNumber(const char* iCaption, const char* iName, int iMaximum);
    void AddOnOff();
    QRadioButton* OnRadio() const { return fOn; }
    QRadioButton* OffRadio() const { return fOff; }

private:
    QWidget* fSettings = nullptr;
    QRadioButton* fOn = nullptr;
    QRadioButton* fOff = nullptr;
};

class TBaseRM4200DChannelValueActionConfigForm : public TBaseRM4200DActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TBaseRM4200DChannelValueActionConfigForm, IRM4200DChannelValueAction, 5> Class;
    TBaseRM4200DChannelValueActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                             void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QSpinBox* ChannelEdit() const { return fChannel; }
    QRadioButton* ValueOn() const { return OnRadio(); }

private:
    QSpinBox* fChannel;
};

class TRM4200DSetPFLActionConfigForm final : public TBaseRM4200DChannelValueActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TRM4200DSetPFLActionConfigForm, IRM4200DSetPFLAction, 6> Class;
    TRM4200DSetPFLActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QCheckBox* AutoMuteCheck() const { return fAutoMute; }

private:
    QCheckBox* fAutoMute;
};

class TRM4200DSetLogicActionConfigForm final : public TBaseRM4200DActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TRM4200DSetLogicActionConfigForm, IRM4200DSetLogicAction, 5> Class;
    TRM4200DSetLogicActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                     TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QSpinBox* AddressEdit() const { return fAddress; }
    QRadioButton* ValueOn() const { return OnRadio(); }

private:
    QSpinBox* fAddress;
};

// --- Barth D.MAX -----------------------------------------------------------------------------

class TDMAXRemoteConfigForm final : public TBaseComPortRemoteConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseComPortRemoteConfigForm::TClass {
    public:
        TClass() : TBaseComPortRemoteConfigForm::TClass("TDMAXRemoteConfigForm") {}
        // 2 for a D.MAX remote, above the serial remotes' dialog.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TDMAXRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                          TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // The page of a key and state: rows for the channels 1 to 32.
    QTreeWidget* CommandPage(TDMAXKey iKey, bool iOn) const { return fPages[iKey * 2 + (iOn ? 0 : 1)]; }

private:
    // "Fader On", "Fader Off", "PFL On" ... in that order.
    std::array<QTreeWidget*, 6> fPages;
};

} // namespace korvandi
