#pragma once

// The encoder's status window, a screen object of the on-air window: the
// LIVE button that switches the live feed, the state of the encoder and its
// connections with the listener count, the Connect button and a stereo level
// meter. Its dialog adds the window's options to the screen object settings.

#include <memory>
#include <string>

#include "core/base/enum_set.h"
#include "gui/seen_watch.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/tool_window.h"
#include "streaming/streaming_encoder.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace korvandi {

class IMainThreadWindow;

// The configuration page of the encoder, which a double click on the state opens.
inline constexpr TGUID kBassStreamingConfigPageID = GUID("{86889DEB-D38E-4618-B53C-199C8B5EE25C}");

inline constexpr const char* kStreamingStatusCaption = "Streaming encoder status";
inline constexpr const char* kEncoderNoConnections = "No connections";
inline constexpr const char* kEncoderConnectingState = "Connecting... (%d/%d) - Listeners: %d";
inline constexpr const char* kEncoderOnlineState = "Online (%d/%d) - Listeners: %d";
inline constexpr const char* kEncoderOffline = "Offline";
// Milliseconds between two steps of the level meter.
inline constexpr int kLevelMeterInterval = 10;
// How fast a shown level falls, in dB per second.
inline constexpr double kLevelFallPerSecond = 40.0 / 3.0;
// The level shown for silence.
inline constexpr float kSilenceDB = -999.0f;

enum TStreamingToolWindowOption : uint8_t { stwoAlwaysShowLevel };
template <> inline constexpr int EnumCount<TStreamingToolWindowOption> = stwoAlwaysShowLevel + 1;
using TStreamingToolWindowOptions = TSet<TStreamingToolWindowOption, 8>;

// "Show audio level when offline", translated.
std::string StreamingToolWindowOptionText(TStreamingToolWindowOption iOption);

// The line of one connection in the state's hint, without the separator.
std::string ConnectionHintLine(IEncoderConnection& iConnection);

class TBassStreamingToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TBassStreamingToolWindowForm") {}
        std::string GetClassID() const override { return "BassStreamingStatus"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // Raises "BassStreaming module not found." without the streaming module.
    TBassStreamingToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TBassStreamingToolWindowForm() override;

    int GetDefaultHeight() override { return 126; }
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The base keys, then one on/off key per option.
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

    TStreamingToolWindowOptions GetOptions() const { return fOptions; }
    void SetOptions(TStreamingToolWindowOptions iValue) { fOptions = iValue; }
    const TRef<IBassStreamingEncoder>& Encoder() const { return fEncoder; }

    TALGraphicButton* LiveButton() const { return fLiveButton; }
    QWidget* StatePanel() const { return fStatePanel; }
    QLabel* StateLabel() const { return fStateLabel; }
    QPushButton* ConnectButton() const { return fConnectButton; }
    QProgressBar* LeftBar() const { return fLeftBar; }
    QProgressBar* RightBar() const { return fRightBar; }
    float ShownLeft() const { return fShownLeft; }
    float ShownRight() const { return fShownRight; }

    // State label, button caption, hint and picture from the encoder.
    void Refresh();
    // One step of the level meter.
    void LevelTimer();
    void LiveButtonClick();
    void ConnectButtonClick();

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    void ApplyLiveSkin();

    TRef<IBassStreamingEncoder> fEncoder;
    QImage fConnectedImage;
    QImage fDisconnectedImage;
    float fShownLeft = kSilenceDB;
    float fShownRight = kSilenceDB;
    float fFallPerTick;
    TALButtonSkin fLiveSkin;
    TStreamingToolWindowOptions fOptions;

    TALGraphicButton* fLiveButton;
    QWidget* fStatePanel;
    QLabel* fStateLabel;
    QLabel* fStateImage;
    QPushButton* fConnectButton;
    QProgressBar* fLeftBar;
    QProgressBar* fRightBar;
    std::unique_ptr<TSeenPolling> fTimer;
};

// The screen object dialog with the page "Options": the window's options.
class TBassStreamingToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TBassStreamingToolWindowConfigForm") {}
        // 2 for a wrapper of the encoder's status window.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TBassStreamingToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                       const TRef<IInstanceData>& iInstance, TBaseToolWindowForm* iWindow);

    QListWidget* OptionsList() const { return fOptions; }
    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QListWidget* fOptions;
};

} // namespace korvandi
