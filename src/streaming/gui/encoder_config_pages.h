#pragma once

// The encoder's configuration page "Encoder", offered by the configuration
// program and by the control panel of the running program: its connections
// (Shoutcast, Icecast, aircheck files) with their state and listeners, the
// record and monitor devices, the mix's settings and options, and the
// encoder's effect plug-ins. The list pages are also embedded on their own:
// a connection's dialog shows the plug-in page of that connection's list.

#include "gui/list_config_page.h"
#include "gui/list_tree_view.h"
#include "streaming/gui/encoder_tool_window.h"
#include "streaming/streaming_encoder.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace korvandi {

class IBassDSPPluginList;

class IBassStreamingConfigPage : public virtual IInterface {
public:
    static constexpr TGUID IID = kBassStreamingConfigPageID;
};

// "Connected", "Connecting...", "Disconnected", "Error", translated.
std::string EncoderConnectionStateText(TEncoderConnectionState iState);

// The connections with the columns "Server", and in the running program
// "Status" and "Listeners".
class TEncoderConnectionListTreeView final : public TConfigObjectListTreeView {
    Q_OBJECT
public:
    TEncoderConnectionListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, bool iRuntime);
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;

protected:
    void SetupColumns() override;
};

class TEncoderConnectionsConfigPageForm final : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseListConfigPageForm::TClass {
    public:
        TClass() : TBaseListConfigPageForm::TClass("TEncoderConnectionsConfigPageForm") {}
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TEncoderConnectionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                      const TRef<IInstanceData>& iInstance, bool iRuntime);
    TEncoderConnectionListTreeView* View() const { return fView; }

private:
    TEncoderConnectionListTreeView* fView;
};

// Effect plug-ins: "Name" and "Priority".
class TBassDSPPluginsListTreeView final : public TBaseListTreeView {
    Q_OBJECT
public:
    TBassDSPPluginsListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
};

class TBassDSPPluginsConfigPageForm final : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseListConfigPageForm::TClass {
    public:
        TClass() : TBaseListConfigPageForm::TClass("TBassDSPPluginsConfigPageForm") {}
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TBassDSPPluginsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  bool iRuntime);
    TBassDSPPluginsListTreeView* View() const { return fView; }

private:
    TBassDSPPluginsListTreeView* fView;
};

class TBassStreamingConfigPageForm final : public TBaseConfigPageForm,
                                           public virtual IBassStreamingConfigPage {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TBassStreamingConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    // Raises "BassStreaming module not found." without the streaming module.
    TBassStreamingConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 bool iRuntime);

    // The values shown into the encoder, inside its update bracket.
    void ApplyConfig() override;
    // Applies, then writes the encoder's keys, connections and plug-ins.
    void SaveConfig() override;

    QTabWidget* Tabs() const { return fTabs; }
    TEncoderConnectionsConfigPageForm* ConnectionsPage() const { return fConnections; }
    TBassDSPPluginsConfigPageForm* PluginsPage() const { return fPlugins; }
    QComboBox* RecordDevices() const { return fRecordDevice; }
    QComboBox* PlaybackDevices() const { return fPlaybackDevice; }
    QLineEdit* SamplerateEdit() const { return fSamplerate; }
    QSpinBox* BufferSizeBox() const { return fBufferSize; }
    QLineEdit* RecordSamplerateEdit() const { return fRecordSamplerate; }
    QSpinBox* RecordDelayBox() const { return fRecordDelay; }
    QListWidget* OptionsList() const { return fOptions; }

private:
    void LoadFromEncoder();

    TRef<IBassStreamingEncoder> fEncoder;
    QTabWidget* fTabs;
    TEncoderConnectionsConfigPageForm* fConnections;
    TBassDSPPluginsConfigPageForm* fPlugins;
    QComboBox* fRecordDevice;
    QComboBox* fPlaybackDevice;
    QLineEdit* fSamplerate;
    QSpinBox* fBufferSize;
    QLineEdit* fRecordSamplerate;
    QSpinBox* fRecordDelay;
    QListWidget* fOptions;
};

} // namespace korvandi
