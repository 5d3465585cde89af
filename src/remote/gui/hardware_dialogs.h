#pragma once

// The dialogs of the hardware remotes and actions: the MIDI remote's (events
// with MIDI learn), the IO-Warrior remote's (a command per pin) and the mixer
// actions' (the line as device, destination and source).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

#include "config_gui/action_config_forms.h"
#include "gui/form_base.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/hardware/midi_remote.h"
#include "remote/hardware/mixer_actions.h"

namespace korvandi {

// A table of two columns (key, command) whose command cell offers the
// instance's commands when a list is given.
class TCommandTable : public QTableWidget {
public:
    TCommandTable(const char* iKeyCaption, IInstanceData* iCommandsOf);
    // Appends a row; answers its index.
    int AddRow(const QString& iKey, const std::string& iCommand);
    std::string Command(int iRow) const;

private:
    IInstanceData* fCommandsOf;
};

class TMidiRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TMidiRemoteConfigForm, IMidiRemote, 1> Class;
    TMidiRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                          TRef<IInterface> iObject, void* iParams);
    ~TMidiRemoteConfigForm() override;

    void LoadFromObject() override;
    void SaveToObject() override;

    // The row key of a pattern: "SS, DD, [<|>]VV" in hexadecimal.
    static QString PatternText(uint32_t iPattern);

    QComboBox* Devices() const { return fDevices; }
    TCommandTable* Events() const { return fEvents; }
    QLineEdit* StatusEdit() const { return fStatus; }
    QLineEdit* Data1Edit() const { return fData1; }
    QLineEdit* Data2Edit() const { return fData2; }
    QComboBox* Modifier() const { return fModifier; }
    QPushButton* AddButton() const { return fAdd; }
    QPushButton* DeleteButton() const { return fDelete; }
    QCheckBox* Capture() const { return fCapture; }
    // A message the learning device received (GUI thread).
    void Learned(const std::string& iBytes);

private:
    void AddClick();
    void StartCapture();
    void StopCapture();
    void UpdateAdd();

    QComboBox* fDevices;
    TCommandTable* fEvents;
    QLineEdit* fStatus;
    QLineEdit* fData1;
    QLineEdit* fData2;
    QComboBox* fModifier;
    QPushButton* fAdd;
    QPushButton* fDelete;
    QCheckBox* fCapture;
    std::vector<uint32_t> fPatterns; // by row
    std::unique_ptr<IMidiInput> fLearning;
};

class TIOWarriorRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TIOWarriorRemoteConfigForm, IIOWarriorRemote, 1> Class;
    TIOWarriorRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* Boards() const { return fBoards; }
    TCommandTable* OnTable() const { return fOn; }
    TCommandTable* OffTable() const { return fOff; }

private:
    void BoardChanged();

    QComboBox* fBoards;
    TCommandTable* fOn;
    TCommandTable* fOff;
    // Per listed board: its serial and its pin count.
    std::vector<std::pair<std::string, int>> fBoardList;
    std::vector<std::string> fStoredOn, fStoredOff;
};

class TMixerActionConfigForm final : public TBaseActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TMixerActionConfigForm, IBaseMixerAction, 2> Class;
    TMixerActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* Devices() const { return fDevices; }
    QComboBox* Destinations() const { return fDestinations; }
    QComboBox* Sources() const { return fSources; }

private:
    void BuildDestinations();
    void BuildSources();

    QComboBox* fDevices;
    QComboBox* fDestinations;
    QComboBox* fSources;
};

} // namespace korvandi
