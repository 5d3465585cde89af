#pragma once

// The audio modules' configuration pages, in the configuration program and
// (the first two) in the control panel of the running program:
//   - "Audio Library": the sound layer's update period, network buffering
//     and time-outs, and the versions of the libraries it is built on;
//   - "Sound Cards": per card of the audio module, sample rate, buffer length
//     and device options, with what PortAudio tells of the card;
//   - "JACK Audio": per JACK server of the multichannel module, period and
//     options, with what the server tells.
// A device page lists exactly the devices its module found when it probed:
// a card plugged in or a server started since has no record in the module,
// so it cannot be chosen (it shows after a restart). A setting that has no
// effect in this sound layer keeps its key and is shown disabled.

#include <string>
#include <vector>

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "gui/form_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace korvandi {

// The configuration category of the audio modules.
inline constexpr const char* kAudioCategory = "bass";
// A device's section: iFormat ("Device %d") with its number.
std::string SectionName(const char* iFormat, int iDevice);

// Shown on a device page whose module found no device.
inline constexpr const char* kNoSoundCardText =
    "No sound card was found: the players play on the null output. A card connected now is offered after a "
    "restart.";
inline constexpr const char* kNoJackServerText =
    "No JACK server is running: its outputs are offered once the server runs and the program is started "
    "again.";

class TBassAudioConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TBassAudioConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    // Raises "Module not found" without the audio module.
    TBassAudioConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             bool iRuntime);

    // The values shown become the sound layer's: streams opened and cards
    // started from now on use them.
    void ApplyConfig() override;
    // Writes the sound layer's values that are set (keys of values the
    // layer takes its own default for stay as they are).
    void SaveConfig() override;

    QSpinBox* UpdatePeriodBox() const { return fFields[0].Box; }
    QSpinBox* NetworkBufferBox() const { return fFields[1].Box; }
    QSpinBox* PreBufferBox() const { return fFields[2].Box; }
    QSpinBox* ConnectionTimeoutBox() const { return fFields[3].Box; }
    QSpinBox* ReadTimeoutBox() const { return fFields[4].Box; }
    QListWidget* InfoList() const { return fInfo; }

private:
    struct TField {
        QSpinBox* Box = nullptr;
        // The layer has a value of its own: loaded, or changed on the page.
        bool Set = false;
    };
    void Load();

    TField fFields[5];
    QListWidget* fInfo;
    bool fLoading = false;
};

// What the two device pages share: the device list with its "Info...", the
// sample rate, the buffer length and the option check list, and one record of
// these per listed device.
class TBassDeviceConfigPageForm : public TBaseConfigPageForm {
    Q_OBJECT
public:
    QComboBox* DeviceBox() const { return fDevice; }
    QPushButton* InfoButton() const { return fInfoButton; }
    QLineEdit* SampleRateEdit() const { return fSampleRate; }
    QSpinBox* BufferSizeBox() const { return fBufferSize; }
    QListWidget* OptionsList() const { return fOptions; }
    // Shown instead of the controls when the module found no device.
    QLabel* NoDeviceLabel() const { return fNoDevice; }

protected:
    struct TDeviceValues {
        int Samplerate = 0;
        int BufferSize = 0;
        uint32_t Options = 0;
    };
    struct TLayout {
        int BufferStep;
        const char* BufferUnit;
        const char* NoDeviceText;
        // Whether sample rate and buffer length are used by this sound layer.
        bool SampleRateTakesEffect;
        bool BufferSizeTakesEffect;
        // Whether a changed buffer length applies at once (else with the page).
        bool BufferAppliesAtOnce;
    };

    TBassDeviceConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              bool iRuntime, const TLayout& iLayout);
    // Fills the list and the check list; selects the first device.
    void Fill(const std::vector<std::string>& iNames, std::vector<TDeviceValues> iValues,
              const std::vector<std::string>& iOptionTexts, uint32_t iEffectiveOptions);
    // Fills the page from the module's devices iFirst..GetMaxDevice, listed
    // in that order, and the texts of the options TOption.
    template <class TOption, class TModule>
    void FillFrom(TModule& iModule, int iFirst, std::string (*iOptionText)(TOption), uint32_t iEffectiveOptions) {
        std::vector<std::string> names, texts;
        std::vector<TDeviceValues> values;
        for (int d = iFirst; d <= iModule.GetMaxDevice(); ++d) {
            names.push_back(iModule.GetDeviceName(d));
            values.push_back({iModule.GetDeviceSamplerate(d), iModule.GetDeviceBufferSize(d),
                              iModule.GetDeviceOptions(d).Mask()});
        }
        for (int o = 0; o < EnumCount<TOption>; ++o)
            texts.push_back(iOptionText(static_cast<TOption>(o)));
        Fill(names, std::move(values), texts, iEffectiveOptions);
    }
    // Every listed device's values into the module.
    template <class TModule> void ApplyTo(TModule& iModule, int iFirst) {
        using TOptions = decltype(iModule.GetDeviceOptions(0));
        for (size_t i = 0; i < fValues.size(); ++i) {
            const int device = iFirst + static_cast<int>(i);
            iModule.SetDeviceSamplerate(device, fValues[i].Samplerate);
            iModule.SetDeviceBufferSize(device, fValues[i].BufferSize);
            iModule.SetDeviceOptions(
                device, TOptions::FromMask(static_cast<typename TOptions::TMask>(fValues[i].Options)));
        }
    }
    // Every listed device's section (iSection with its number) from the
    // module's values, inside the module's update bracket.
    template <class TOption, class TModule>
    void SaveFrom(TModule& iModule, int iFirst, const char* iSection, std::string (*iOptionKey)(TOption)) {
        const TRef<IConfiguration> config = Instance()->GetConfig();
        if (!config) return;
        TUpdateBracket bracket(iModule);
        for (size_t i = 0; i < fValues.size(); ++i) {
            const int device = iFirst + static_cast<int>(i);
            const std::string section = SectionName(iSection, device);
            config->WriteInteger(kAudioCategory, section, "Samplerate", iModule.GetDeviceSamplerate(device));
            config->WriteInteger(kAudioCategory, section, "BufferSize", iModule.GetDeviceBufferSize(device));
            const auto options = iModule.GetDeviceOptions(device);
            for (int o = 0; o < EnumCount<TOption>; ++o)
                config->WriteOnOff(kAudioCategory, section, iOptionKey(static_cast<TOption>(o)),
                                   options.Contains(static_cast<TOption>(o)));
        }
    }
    QWidget* DeviceRow() const { return fDeviceRow; }
    QTabWidget* Tabs() const { return fTabs; }
    // The lines of the selected device's information box; raises when the
    // device does not answer.
    virtual std::vector<std::string> DescribeDevice(int iIndex) = 0;

private:
    void ShowDevice();
    void ShowInfo();
    TDeviceValues* Selected();

    TLayout fLayout;
    std::vector<TDeviceValues> fValues;
    uint32_t fEffectiveOptions = 0;
    bool fLoading = false;
    QTabWidget* fTabs;
    QWidget* fDeviceRow;
    QComboBox* fDevice;
    QPushButton* fInfoButton;
    QGroupBox* fParameters;
    QGroupBox* fOptionGroup;
    QLineEdit* fSampleRate;
    QSpinBox* fBufferSize;
    QListWidget* fOptions;
    QLabel* fNoDevice;
};

class TBassWDMConfigPageForm final : public TBassDeviceConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TBassWDMConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    // Raises "Module not found" without the audio module.
    TBassWDMConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);

    // Every listed card's values into the module.
    void ApplyConfig() override;
    // Every listed card's section "Device <n>" from the module's values.
    void SaveConfig() override;

protected:
    std::vector<std::string> DescribeDevice(int iIndex) override;

private:
    TRef<TBassAudioModule> fModule;
};

class TBassASIOConfigPageForm final : public TBassDeviceConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TBassASIOConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    // Raises "Module not found" without the multichannel module.
    TBassASIOConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            bool iRuntime);

    void ApplyConfig() override;
    // Every listed server's section "ASIO Device <n>" from the module's values.
    void SaveConfig() override;

    // The server's own settings window: JACK servers have none to open from
    // here, so it stays disabled.
    QPushButton* ControlPanelButton() const { return fControlPanel; }
    QLabel* VersionLabel() const { return fVersion; }

protected:
    std::vector<std::string> DescribeDevice(int iIndex) override;

private:
    TRef<TBassASIOModule> fModule;
    QPushButton* fControlPanel;
    QLabel* fVersion;
};

} // namespace korvandi
