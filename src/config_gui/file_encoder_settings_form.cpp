/*
 * Lets the user pick one output format by radio button and edits that format's settings in a panel
 * below it. The constructor creates the widgets, sets defaults and connects signals last.
 * LoadFromObject resets the lists, then fills the panel of the object's format, and SaveToObject
 * writes back the panel whose button is checked. That checked button is the state the methods
 * share, and UpdateEnabled derives from it which controls accept input. List positions stand for
 * settings values, so the order in which entries are added has to agree with the index handling in
 * load and save.
 */
#include "config_gui/file_encoder_settings_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

#include "audio/tools/file_encoder_settings.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Has to be one of kEncoderBitrates for the lists to preselect it; SaveToObject also writes it for
// WAV, which has no bit rate list.
constexpr int kDefaultBitrate = 128;

// The list starts without a parent; adding it to a form layout that belongs to the page gives it
// one.
QComboBox* NewList(const char* iName) {
    auto* list = new QComboBox;
    list->setObjectName(QString::fromLatin1(iName));
    return list;
}

// The entries are bare numbers because SelectBitrate searches for that exact text and ListBitrate
// parses it back. A unit such as "128 kbps" would make both miss.
QComboBox* NewBitrateList(const char* iName) {
    QComboBox* list = NewList(iName);
    for (const int bitrate : kEncoderBitrates)
        list->addItem(QString::number(bitrate));
    return list;
}

QRadioButton* NewFormatButton(const char* iName, const char* iCaption) {
    auto* button = new QRadioButton(Translated(iCaption));
    button->setObjectName(QString::fromLatin1(iName));
    // The font is copied, changed and set again, since font() gives read-only access.
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

// The panel under a format's radio button, indented like its contents.
QFormLayout* NewPanel(QVBoxLayout& iPage) {
    auto* form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 8);
    iPage.addLayout(form);
    return form;
}

// The bit rate in the list's text, iCurrent when it is not a number.
int32_t ListBitrate(const QComboBox& iList, int32_t iCurrent) {
    // toInt reports failure through ok, so " 192 " yields 192, while an empty text keeps iCurrent.
    bool ok = false;
    const int value = iList.currentText().trimmed().toInt(&ok);
    return ok ? value : iCurrent;
}

// Selects the bit rate's entry, the first one when the list has none such.
void SelectBitrate(QComboBox& iList, int32_t iBitrate) {
    // findText compares whole entries by default, so 12 does not match "128". It returns -1 for no
    // match, which would leave the list blank if passed on.
    const int index = iList.findText(QString::number(iBitrate));
    iList.setCurrentIndex(index >= 0 ? index : 0);
}

// Unlike SelectBitrate this has no fallback: without an entry for the default the list would show
// no selection.
void SelectDefaultBitrate(QComboBox& iList) {
    iList.setCurrentIndex(iList.findText(QString::number(kDefaultBitrate)));
}

} // namespace

const TBassFileEncoderSettingsConfigForm::TClass TBassFileEncoderSettingsConfigForm::Class;

// LoadFromObject and SaveToObject repeat this interface query and do nothing when it fails.
int TBassFileEncoderSettingsConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IBassFileEncoderSettings>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBassFileEncoderSettingsConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     const TRef<IInterface>& iObject,
                                                                     void* iParams) const {
    return new TBassFileEncoderSettingsConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBassFileEncoderSettingsConfigForm::TBassFileEncoderSettingsConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       TRef<IInterface> iObject,
                                                                       void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated("Configure Output File Format"));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* page = new QVBoxLayout(general);
    tabs->addTab(general, Translated("General"));

    // The three format buttons become children of the same page widget, which makes Qt treat them
    // as one exclusive group. Moving one into a container of its own would allow two formats to be
    // checked at once.
    fMP3 = NewFormatButton("rbMP3", "MP3 (LAME encoder)");
    page->addWidget(fMP3);
    QFormLayout* mp3 = NewPanel(*page);
    fMP3Mode = NewList("cbMP3Mode");
    // Each entry's position equals its TEncoderStereoMode value, which is what lets load and save
    // convert between index and mode directly.
    for (const char* text : kStereoModeTexts)
        fMP3Mode->addItem(Translated(text));
    mp3->addRow(Translated("Stereo mode:"), fMP3Mode);
    fMP3Bitrate = NewBitrateList("cbMP3Bitrate");
    mp3->addRow(Translated("Bit rate:"), fMP3Bitrate);
    fMP3Options = new QLineEdit;
    fMP3Options->setObjectName(QStringLiteral("edMP3EncoderOptions"));
    mp3->addRow(Translated("LAME options:"), fMP3Options);

    fOggVorbis = NewFormatButton("rbOggVorbis", "Ogg Vorbis (libvorbis encoder)");
    page->addWidget(fOggVorbis);
    QFormLayout* ogg = NewPanel(*page);
    fOggVorbisMode = NewList("cbOggVorbisMode");
    // This list has just two entries, 0 for mono and 1 for stereo, so its index is not a
    // TEncoderStereoMode value and has to be translated on load and save.
    fOggVorbisMode->addItem(Translated(kStereoModeTexts[esmMono]));
    fOggVorbisMode->addItem(Translated("stereo"));
    ogg->addRow(Translated("Stereo mode:"), fOggVorbisMode);
    fOggVorbisBitrate = NewBitrateList("cbOggVorbisBitrate");
    ogg->addRow(Translated("Bit rate:"), fOggVorbisBitrate);
    fOggVorbisOptions = new QLineEdit;
    fOggVorbisOptions->setObjectName(QStringLiteral("edOggVorbisEncoderOptions"));
    ogg->addRow(Translated("OggEnc options:"), fOggVorbisOptions);

    fWAV = NewFormatButton("rbWAV", "WAV (linear PCM)");
    page->addWidget(fWAV);
    QFormLayout* wav = NewPanel(*page);
    fWAVSampleFormat = NewList("cbWAVSampleFormat");
    // Index 0 means effWAV16 and index 1 effWAV32 in load and save.
    fWAVSampleFormat->addItem(Translated("16 bit"));
    fWAVSampleFormat->addItem(Translated("32 bit"));
    wav->addRow(Translated("Sample format:"), fWAVSampleFormat);
    page->addStretch(1);

    // No signal is connected yet, so checking MP3 does not trigger UpdateEnabled and it is called
    // by hand.
    ResetLists();
    fMP3->setChecked(true);
    UpdateEnabled();

    // A change in a panel checks its format.
    const auto checks = [this](QRadioButton* iButton) {
        return [iButton] { iButton->setChecked(true); };
    };
    // activated and textEdited fire for user input only, unlike currentIndexChanged and
    // textChanged. ResetLists and LoadFromObject can therefore fill a panel without switching the
    // format.
    for (QComboBox* list : {fMP3Mode, fMP3Bitrate})
        connect(list, &QComboBox::activated, this, checks(fMP3));
    connect(fMP3Options, &QLineEdit::textEdited, this, checks(fMP3));
    for (QComboBox* list : {fOggVorbisMode, fOggVorbisBitrate})
        connect(list, &QComboBox::activated, this, checks(fOggVorbis));
    connect(fOggVorbisOptions, &QLineEdit::textEdited, this, checks(fOggVorbis));
    connect(fWAVSampleFormat, &QComboBox::activated, this, checks(fWAV));
    // A switch toggles two buttons, the new one and the old one, so UpdateEnabled runs twice; it
    // only recomputes from the current state, so the repetition changes nothing.
    for (QRadioButton* button : {fMP3, fOggVorbis, fWAV})
        connect(button, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
}

void TBassFileEncoderSettingsConfigForm::ResetLists() {
    fMP3Mode->setCurrentIndex(esmStereo);
    SelectDefaultBitrate(*fMP3Bitrate);
    fOggVorbisMode->setCurrentIndex(0);
    SelectDefaultBitrate(*fOggVorbisBitrate);
    fWAVSampleFormat->setCurrentIndex(0);
}

// The WAV list is left out and stays enabled, so picking a sample format while MP3 is checked
// switches to WAV.
void TBassFileEncoderSettingsConfigForm::UpdateEnabled() {
    const bool mp3 = fMP3->isChecked();
    const bool ogg = fOggVorbis->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(fMP3Mode), static_cast<QWidget*>(fMP3Bitrate),
                             static_cast<QWidget*>(fMP3Options)})
        control->setEnabled(mp3);
    for (QWidget* control : {static_cast<QWidget*>(fOggVorbisMode), static_cast<QWidget*>(fOggVorbisBitrate),
                             static_cast<QWidget*>(fOggVorbisOptions)})
        control->setEnabled(ogg);
}

void TBassFileEncoderSettingsConfigForm::LoadFromObject() {
    const TRef<IBassFileEncoderSettings> settings = Supports<IBassFileEncoderSettings>(ConfiguredObject());
    if (!settings) return;
    // Formats other than the object's own would otherwise keep list values from an earlier load.
    ResetLists();
    const TEncoderStereoMode mode = settings->GetMode();
    switch (settings->GetAudioFormat()) {
    case effMP3:
        fMP3->setChecked(true);
        // A mode beyond esmDualMono has no entry in the list and is shown as stereo.
        fMP3Mode->setCurrentIndex(mode <= esmDualMono ? mode : esmStereo);
        SelectBitrate(*fMP3Bitrate, settings->GetBitrate());
        fMP3Options->setText(QString::fromStdString(settings->GetEncoderOptions()));
        break;
    case effOggVorbis:
        fOggVorbis->setChecked(true);
        // Everything but mono counts as stereo here: an object holding esmDualMono shows "stereo"
        // and is saved as esmStereo.
        fOggVorbisMode->setCurrentIndex(mode == esmMono ? 0 : 1);
        SelectBitrate(*fOggVorbisBitrate, settings->GetBitrate());
        fOggVorbisOptions->setText(QString::fromStdString(settings->GetEncoderOptions()));
        break;
    case effWAV16:
    case effWAV32:
        fWAV->setChecked(true);
        fWAVSampleFormat->setCurrentIndex(settings->GetAudioFormat() == effWAV32 ? 1 : 0);
        break;
    }
    // Checking a button that was already checked emits no toggled signal, so the enabled state is
    // refreshed explicitly.
    UpdateEnabled();
}

void TBassFileEncoderSettingsConfigForm::SaveToObject() {
    const TRef<IBassFileEncoderSettings> settings = Supports<IBassFileEncoderSettings>(ConfiguredObject());
    if (!settings) return;
    if (fMP3->isChecked()) {
        settings->SetAudioFormat(effMP3);
        settings->SetMode(static_cast<TEncoderStereoMode>(fMP3Mode->currentIndex()));
        // The object's present bit rate is the fallback, so unreadable text leaves it unchanged.
        settings->SetBitrate(ListBitrate(*fMP3Bitrate, settings->GetBitrate()));
        settings->SetEncoderOptions(fMP3Options->text().toStdString());
    } else if (fOggVorbis->isChecked()) {
        settings->SetAudioFormat(effOggVorbis);
        settings->SetMode(fOggVorbisMode->currentIndex() == 0 ? esmMono : esmStereo);
        settings->SetBitrate(ListBitrate(*fOggVorbisBitrate, settings->GetBitrate()));
        settings->SetEncoderOptions(fOggVorbisOptions->text().toStdString());
    } else if (fWAV->isChecked()) {
        settings->SetAudioFormat(fWAVSampleFormat->currentIndex() == 1 ? effWAV32 : effWAV16);
        // The WAV panel has no controls for these three, so fixed values replace whatever an
        // earlier MP3 or Ogg Vorbis choice left in the object.
        settings->SetEncoderOptions({});
        settings->SetMode(esmStereo);
        settings->SetBitrate(kDefaultBitrate);
    }
}

} // namespace korvandi
