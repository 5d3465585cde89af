#pragma once

// The output file format dialog: which format a recording or a mixdown is
// written in (MP3 through LAME, Ogg Vorbis through libvorbis, or WAV), with
// bit rate, stereo mode and the encoder's extra options. The aircheck
// connection's and the mixdown's "Change..." open it.

#include "gui/form_base.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace korvandi {

class IBassFileEncoderSettings;

class TBassFileEncoderSettingsConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    struct TClass : TBaseConfigForm::TClass {
        TClass() : TBaseConfigForm::TClass("TBassFileEncoderSettingsConfigForm") {}
        // 1 for encoder settings.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBassFileEncoderSettingsConfigForm(const TClass& iClass, QWidget* iOwner,
                                       const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                       void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QRadioButton* OggVorbisButton() const { return fOggVorbis; }
    QComboBox* MP3Mode() const { return fMP3Mode; }
    QComboBox* MP3Bitrate() const { return fMP3Bitrate; }
    QLineEdit* MP3Options() const { return fMP3Options; }
    QComboBox* OggVorbisMode() const { return fOggVorbisMode; }
    QComboBox* OggVorbisBitrate() const { return fOggVorbisBitrate; }
    QLineEdit* OggVorbisOptions() const { return fOggVorbisOptions; }
    QComboBox* WAVSampleFormat() const { return fWAVSampleFormat; }

private:
    // The MP3 controls are enabled exactly when MP3 is checked, the Ogg
    // Vorbis controls exactly when Ogg Vorbis is.
    void UpdateEnabled();
    // Every list to its default.
    void ResetLists();

    QRadioButton* fMP3;
    QRadioButton* fOggVorbis;
    QRadioButton* fWAV;
    QComboBox* fMP3Mode;
    QComboBox* fMP3Bitrate;
    QLineEdit* fMP3Options;
    QComboBox* fOggVorbisMode;
    QComboBox* fOggVorbisBitrate;
    QLineEdit* fOggVorbisOptions;
    QComboBox* fWAVSampleFormat;
};

} // namespace korvandi
