#pragma once

// The dialogs of the encoder's connections: the regions a connection
// carries, its own effect plug-ins and its caption for every kind; server,
// stream format, reconnection and stream metadata for Shoutcast and Icecast
// sources; folder, file name template, file format and split time for
// aircheck recordings. Values go into the connection inside its update
// bracket on OK or Apply.

#include <functional>
#include <optional>
#include <string>

#include "audio/tools/file_encoder_settings.h"
#include "gui/form_base.h"
#include "streaming/aircheck_connection.h"
#include "streaming/shoutcast_connection.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace korvandi {

class TBassDSPPluginsConfigPageForm;

inline constexpr const char* kEncoderConnectionCaption = "Configure Encoder Connection";
inline constexpr const char* kAircheckCaption = "Configure Aircheck";
inline constexpr const char* kSelectDirectory = "Select directory";
// The bit rates offered, in kbit/s.
inline constexpr int kStreamBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

class TBaseEncoderConnectionConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        using TBaseConfigForm::TClass::TClass;
        // The common dialogs edit nothing on their own.
        int SupportsObject(const TRef<IInterface>&) const override { return 0; }
    };

    TBaseEncoderConnectionConfigForm(const TClass& iClass, QWidget* iOwner,
                                     const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                     void* iParams);

    TRef<IEncoderConnection> Connection() const { return fConnection; }
    QTabWidget* Pages() const { return fPages; }
    QListWidget* RegionList() const { return fRegions; }
    TBassDSPPluginsConfigPageForm* PluginsPage() const { return fPlugins; }
    QLineEdit* CustomCaptionEdit() const { return fCustomCaption; }
    // Whether the "Regions" page is offered (more than one region).
    bool RegionsShown() const;

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    TRef<IEncoderConnection> fConnection;
    QTabWidget* fPages;
    QWidget* fRegionsPage;
    QListWidget* fRegions;
    TBassDSPPluginsConfigPageForm* fPlugins;
    QLineEdit* fCustomCaption;
};

class TBaseShoutcastEncoderConnectionConfigForm : public TBaseEncoderConnectionConfigForm {
    Q_OBJECT
public:
    TBaseShoutcastEncoderConnectionConfigForm(const TClass& iClass, QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                              void* iParams);

    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* PortEdit() const { return fPort; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QComboBox* BitrateBox() const { return fBitrate; }
    QComboBox* ModeBox() const { return fMode; }
    QLineEdit* TitleEdit() const { return fTitle; }
    QLineEdit* URLEdit() const { return fURL; }
    QLineEdit* DescriptionEdit() const { return fDescription; }
    QCheckBox* PublicBox() const { return fPublic; }
    QLineEdit* LogFormatEdit() const { return fLogFormat; }
    QListWidget* ItemTypeList() const { return fItemTypes; }
    QSpinBox* DelayBox() const { return fDelay; }

    void LoadFromObject() override;
    void SaveToObject() override;

protected:
    // Where a kind adds rows of its own: the connection parameters and the stream format.
    QFormLayout* ServerForm() const { return fServerForm; }
    QFormLayout* FormatForm() const { return fFormatForm; }

private:
    QFormLayout* fServerForm;
    QFormLayout* fFormatForm;
    QLineEdit* fHost;
    QLineEdit* fPort;
    QLineEdit* fPassword;
    QComboBox* fBitrate;
    QComboBox* fMode;
    QLineEdit* fEncoderOptions;
    QSpinBox* fConnectDelay;
    QSpinBox* fReconnectDelay;
    QCheckBox* fCountListeners;
    QCheckBox* fNoStreaming;
    QLineEdit* fTitle;
    QLineEdit* fURL;
    QLineEdit* fGenre;
    QLineEdit* fDescription;
    QLineEdit* fAIM;
    QLineEdit* fIRC;
    QLineEdit* fICQ;
    QCheckBox* fPublic;
    QLineEdit* fLogFormat;
    QListWidget* fItemTypes;
    QSpinBox* fDelay;
};

class TShoutcastEncoderConnectionConfigForm final : public TBaseShoutcastEncoderConnectionConfigForm {
    Q_OBJECT
public:
    class TClass : public TBaseEncoderConnectionConfigForm::TClass {
    public:
        TClass() : TBaseEncoderConnectionConfigForm::TClass("TShoutcastEncoderConnectionConfigForm") {}
        // 3 for a Shoutcast connection.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;
    using TBaseShoutcastEncoderConnectionConfigForm::TBaseShoutcastEncoderConnectionConfigForm;
};

class TIcecastEncoderConnectionConfigForm final : public TBaseShoutcastEncoderConnectionConfigForm {
    Q_OBJECT
public:
    class TClass : public TBaseEncoderConnectionConfigForm::TClass {
    public:
        TClass() : TBaseEncoderConnectionConfigForm::TClass("TIcecastEncoderConnectionConfigForm") {}
        // 3 for an Icecast connection.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TIcecastEncoderConnectionConfigForm(const TClass& iClass, QWidget* iOwner,
                                        const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                        void* iParams);

    QLineEdit* MountEdit() const { return fMount; }
    QComboBox* AudioFormatBox() const { return fAudioFormat; }

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QLineEdit* fMount;
    QComboBox* fAudioFormat;
};

class TAircheckEncoderConnectionConfigForm final : public TBaseEncoderConnectionConfigForm {
    Q_OBJECT
public:
    class TClass : public TBaseEncoderConnectionConfigForm::TClass {
    public:
        TClass() : TBaseEncoderConnectionConfigForm::TClass("TAircheckEncoderConnectionConfigForm") {}
        // 2 for an aircheck connection.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TAircheckEncoderConnectionConfigForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                         void* iParams);

    QLineEdit* DirectoryEdit() const { return fDirectory; }
    QPushButton* BrowseButton() const { return fBrowse; }
    QLineEdit* FilenameFormatEdit() const { return fFilenameFormat; }
    QLabel* FormatSummary() const { return fSummary; }
    QSpinBox* SplitDurationBox() const { return fSplitDuration; }
    // The copy of the file format the dialog edits.
    const TRef<IBassFileEncoderSettings>& SettingsCopy() const { return fSettings; }

    void LoadFromObject() override;
    void SaveToObject() override;

    // The folder selection: the folder chosen, nothing on cancel. Qt's
    // dialog unless a test answers it.
    std::function<std::optional<std::string>(const std::string& iTitle, const std::string& iStart)>
        ChooseFolder;
    void BrowseClick();
    // Runs the dialog that edits the copy of the file format, then shows its summary.
    void ChangeFormatClick();

private:
    QLineEdit* fDirectory;
    QPushButton* fBrowse;
    QLineEdit* fFilenameFormat;
    QLabel* fSummary;
    QPushButton* fChangeFormat;
    QSpinBox* fSplitDuration;
    TRef<IBassFileEncoderSettings> fSettings;
};

} // namespace korvandi
