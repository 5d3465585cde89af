/*
 * Holds the dialogs in which a single encoder connection is edited: a common base with regions,
 * plug-ins and custom caption, a server layer on top of it, and the Shoutcast, Icecast and
 * aircheck dialogs. Each constructor runs after its base's, so derived classes insert their tabs
 * in front and add rows to forms that already exist. LoadFromObject and SaveToObject climb the
 * same chain, calling the base first and then asking the connection for the interface of their own
 * level. Lists whose row numbers stand for values, such as regions and modes, must keep the same
 * order in both directions.
 */
#include "streaming/gui/encoder_connection_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "audio/tools/dsp_plugin.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "streaming/gui/encoder_config_pages.h"

namespace korvandi {

namespace {

QSpinBox* NewUpDown(int iMin, int iMax) {
    auto* box = new QSpinBox;
    // QSpinBox holds its value within the range, so a stored value outside it is shown as the
    // nearest bound when it is loaded.
    box->setRange(iMin, iMax);
    return box;
}

// The number typed, or iCurrent when the text is not a number.
int32_t TypedNumber(const QLineEdit& iEdit, int32_t iCurrent) {
    // Empty text, letters and numbers beyond int make toInt fail, and the present value is
    // returned: with port 8000 stored, "80a" leaves 8000.
    bool ok = false;
    const int value = iEdit.text().trimmed().toInt(&ok);
    return ok ? value : iCurrent;
}

// An edit of the dialog's pages with its note on the line below.
QWidget* WithNote(QWidget* iEdit, const char* iNote) {
    // The returned box becomes the parent of the edit. The caller puts the box into its form but
    // keeps its pointer to the edit for loading and saving.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(iEdit);
    layout->addWidget(new QLabel(Translated(iNote)));
    return box;
}

} // namespace

// ---- TBaseEncoderConnectionConfigForm ---------------------------------------

TBaseEncoderConnectionConfigForm::TBaseEncoderConnectionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, iObject, iParams),
      fConnection(Supports<IEncoderConnection>(iObject)) {
    // fConnection is null when the object is no encoder connection; LoadFromObject and
    // SaveToObject then stop after their base call. The title set here is a default that a derived
    // constructor may replace.
    setWindowTitle(Translated(kEncoderConnectionCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    fPages = new QTabWidget;
    layout->addWidget(fPages);

    // Kept in a field because the tab's position is looked up through the page later.
    fRegionsPage = new QWidget;
    fRegionsPage->setObjectName(QStringLiteral("tsRegions"));
    auto* regions = new QVBoxLayout(fRegionsPage);
    regions->addWidget(new QLabel(Translated("Include the broadcast signal for the following regions:")));
    fRegions = new QListWidget;
    fRegions->setObjectName(QStringLiteral("clbRegions"));
    regions->addWidget(fRegions);
    fPages->addTab(fRegionsPage, Translated("Regions"));

    // The same plug-in page that the encoder's page embeds, here with the runtime flag off. It has
    // no owner until addTab puts it under the tab widget.
    fPlugins =
        new TBassDSPPluginsConfigPageForm(TBassDSPPluginsConfigPageForm::Class, nullptr, iInstance, false);
    fPages->addTab(fPlugins, Translated("Plugins"));

    auto* advanced = new QWidget;
    advanced->setObjectName(QStringLiteral("tsAdvanced"));
    auto* advancedLayout = new QVBoxLayout(advanced);
    auto* caption = new QGroupBox(Translated("Custom Caption"));
    auto* captionLayout = new QVBoxLayout(caption);
    fCustomCaption = new QLineEdit;
    fCustomCaption->setObjectName(QStringLiteral("edCustomCaption"));
    captionLayout->addWidget(fCustomCaption);
    advancedLayout->addWidget(caption);
    advancedLayout->addStretch(1);
    fPages->addTab(advanced, Translated("Advanced"));

    // The instance's regions, one box each.
    if (const TRef<IStrings> names = iInstance->GetRegions())
        for (int i = 0; i < names->GetCount(); ++i) {
            // The row number is the region's number in loading and saving, so the names must be
            // added in the instance's order, with none skipped.
            auto* item = new QListWidgetItem(Text(names->GetItem(i)), fRegions);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A list item shows its box only once a check state is set, so unchecked has to be set
            // explicitly.
            item->setCheckState(Qt::Unchecked);
        }
    // The page is hidden, not removed: its rows still take part in loading and saving. The
    // position is asked from the tab widget, so it stays right when tabs are added before this
    // one.
    fPages->setTabVisible(fPages->indexOf(fRegionsPage), RegionsShown());
}

bool TBaseEncoderConnectionConfigForm::RegionsShown() const {
    // With one region or none there is nothing to choose, so the page is shown from two regions
    // on.
    return fRegions->count() > 1;
}

void TBaseEncoderConnectionConfigForm::LoadFromObject() {
    // The base loads first; without a connection the widgets of this class then keep the state the
    // constructor gave them.
    TBaseConfigForm::LoadFromObject();
    if (!fConnection) return;
    fCustomCaption->setText(Text(fConnection->GetCustomCaption()));
    const TRegions regions = fConnection->GetRegions();
    // Rows up to 255 are converted to TRegion, and a later row always shows unchecked. The bound
    // is tested before the cast, so such a number never reaches the set's lookup.
    for (int i = 0; i < fRegions->count(); ++i)
        fRegions->item(i)->setCheckState(
            i <= 255 && regions.count(static_cast<TRegion>(i)) > 0 ? Qt::Checked : Qt::Unchecked);
    // The page gets the list of this one connection, not the encoder's own. SaveToObject has no
    // matching step for the plug-ins.
    fPlugins->ListView()->SetList(TRef<IBaseList>(fConnection->GetDSPPlugins()));
}

void TBaseEncoderConnectionConfigForm::SaveToObject() {
    TBaseConfigForm::SaveToObject();
    if (!fConnection) return;
    fConnection->SetCustomCaption(fCustomCaption->text().toStdString());
    // Built anew from the boxes, so a cleared region drops out. The hidden page counts too: with a
    // single region that the connection includes, loading checks row 0 and saving writes the set
    // {0} again.
    TRegions regions;
    for (int i = 0; i < fRegions->count() && i <= 255; ++i)
        if (fRegions->item(i)->checkState() == Qt::Checked) regions.insert(static_cast<TRegion>(i));
    fConnection->SetRegions(regions);
}

// ---- TBaseShoutcastEncoderConnectionConfigForm ------------------------------

TBaseShoutcastEncoderConnectionConfigForm::TBaseShoutcastEncoderConnectionConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseEncoderConnectionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // Server
    auto* server = new QWidget;
    server->setObjectName(QStringLiteral("tsServer"));
    auto* serverLayout = new QVBoxLayout(server);
    auto* parameters = new QGroupBox(Translated("Connection Parameters"));
    // Kept in a field, like the format form below, so that a derived dialog can add its own rows.
    fServerForm = new QFormLayout(parameters);
    fHost = new QLineEdit;
    fHost->setObjectName(QStringLiteral("edHost"));
    fServerForm->addRow(Translated("Host name or IP:"), fHost);
    // A start value that LoadFromObject replaces with the connection's port.
    fPort = new QLineEdit(QStringLiteral("8000"));
    fPort->setObjectName(QStringLiteral("edPort"));
    fPort->setMaximumWidth(80);
    fServerForm->addRow(Translated("Port:"), fPort);
    fPassword = new QLineEdit;
    fPassword->setObjectName(QStringLiteral("edPassword"));
    // The echo mode changes just the display; text() still returns the characters typed, and
    // SaveToObject relies on that.
    fPassword->setEchoMode(QLineEdit::Password);
    fServerForm->addRow(Translated("Password:"), fPassword);
    serverLayout->addWidget(parameters);

    auto* format = new QGroupBox(Translated("Stream Format"));
    fFormatForm = new QFormLayout(format);
    fBitrate = new QComboBox;
    fBitrate->setObjectName(QStringLiteral("cbBitrate"));
    // The bit rate is stored as the item's data as well, so loading and saving go by the number
    // and do not depend on the row.
    for (int bitrate : kStreamBitrates)
        fBitrate->addItem(QString::number(bitrate), bitrate);
    fFormatForm->addRow(Translated("Bit rate:"), fBitrate);
    fMode = new QComboBox;
    fMode->setObjectName(QStringLiteral("cbMode"));
    // The row is cast to TAudioMode and back, so these three texts must stand in the order of that
    // enum's values.
    fMode->addItems({Translated("mono"), Translated("stereo"), Translated("joint stereo")});
    fFormatForm->addRow(Translated("Mode:"), fMode);
    fEncoderOptions = new QLineEdit;
    fEncoderOptions->setObjectName(QStringLiteral("edEncoderOptions"));
    fFormatForm->addRow(Translated("Encoder options:"), fEncoderOptions);
    serverLayout->addWidget(format);

    auto* settings = new QGroupBox(Translated("Settings"));
    auto* settingsForm = new QFormLayout(settings);
    // Starts at 1, so there is always a pause between two attempts; the reconnect delay below also
    // allows 0.
    fConnectDelay = NewUpDown(1, 60);
    fConnectDelay->setObjectName(QStringLiteral("edConnectDelay"));
    settingsForm->addRow(Translated("Seconds between connect attempts and checks:"), fConnectDelay);
    fReconnectDelay = NewUpDown(0, 240);
    fReconnectDelay->setObjectName(QStringLiteral("edReconnectDelay"));
    settingsForm->addRow(Translated("Seconds before trying to re-establish a lost connection:"),
                         fReconnectDelay);
    fCountListeners = new QCheckBox(Translated("Retrieve listener count"));
    fCountListeners->setObjectName(QStringLiteral("cbCountListeners"));
    settingsForm->addRow(fCountListeners);
    fNoStreaming = new QCheckBox(Translated("Do not stream, only count listeners"));
    fNoStreaming->setObjectName(QStringLiteral("cbNoStreaming"));
    settingsForm->addRow(fNoStreaming);
    serverLayout->addWidget(settings);
    serverLayout->addStretch(1);

    // Metadata
    auto* metadata = new QWidget;
    metadata->setObjectName(QStringLiteral("tsMetadata"));
    auto* metadataLayout = new QVBoxLayout(metadata);
    auto* stream = new QGroupBox(Translated("Stream Metadata"));
    auto* streamForm = new QFormLayout(stream);
    // Adds a labelled edit to the stream form and returns it for its field. The lambda captures by
    // reference and is used within this constructor alone, while streamForm is still in scope.
    const auto edit = [&](const char* iLabel, const char* iName) {
        auto* line = new QLineEdit;
        line->setObjectName(QString::fromLatin1(iName));
        streamForm->addRow(Translated(iLabel), line);
        return line;
    };
    fTitle = edit("Title:", "edTitle");
    fURL = edit("URL:", "edURL");
    fGenre = edit("Genre:", "edGenre");
    fDescription = edit("Description:", "edDescription");
    fAIM = edit("AIM:", "edAIM");
    fIRC = edit("IRC:", "edIRC");
    fICQ = edit("ICQ:", "edICQ");
    fPublic = new QCheckBox(Translated("Stream is public (list in directories)"));
    fPublic->setObjectName(QStringLiteral("cbPublic"));
    streamForm->addRow(fPublic);
    metadataLayout->addWidget(stream);

    auto* titles = new QGroupBox(Translated("Title Update"));
    auto* titlesForm = new QFormLayout(titles);
    fLogFormat = new QLineEdit;
    fLogFormat->setObjectName(QStringLiteral("edLogFormat"));
    // The form receives the wrapper with the note, while fLogFormat goes on pointing to the edit
    // inside it.
    titlesForm->addRow(Translated("Log Format:"),
                       WithNote(fLogFormat, "(leave empty to disable title update)"));
    // The list stays empty here; LoadFromObject passes it to ItemTypesToCheckList, and
    // SaveToObject reads it through CheckListToItemTypes.
    fItemTypes = new QListWidget;
    fItemTypes->setObjectName(QStringLiteral("clbItemTypes"));
    fItemTypes->setMinimumHeight(80);
    titlesForm->addRow(Translated("Item Type Filter:"), fItemTypes);
    fDelay = NewUpDown(0, 3600);
    fDelay->setObjectName(QStringLiteral("edDelay"));
    titlesForm->addRow(Translated("Delay (seconds):"), fDelay);
    metadataLayout->addWidget(titles);

    // The base constructor has already added its tabs, so inserting at 0 and 1 gives the order
    // Server, Metadata, Regions, Plugins, Advanced.
    Pages()->insertTab(0, server, Translated("Server"));
    Pages()->insertTab(1, metadata, Translated("Metadata"));
    // Tabs inserted in front leave the former current tab selected, so the first one has to be
    // chosen for the dialog to open on it.
    Pages()->setCurrentIndex(0);
}

void TBaseShoutcastEncoderConnectionConfigForm::LoadFromObject() {
    // The base goes first and fills the common pages, which works for objects without the server
    // interface too; those return below before the server widgets are touched.
    TBaseEncoderConnectionConfigForm::LoadFromObject();
    const TRef<IBaseShoutcastEncoderConnection> connection =
        Supports<IBaseShoutcastEncoderConnection>(Connection());
    if (!connection) return;
    fHost->setText(Text(connection->GetHostname()));
    fPort->setText(QString::number(connection->GetPort()));
    fPassword->setText(Text(connection->GetPassword()));
    // findData gives -1 for a rate that is not in kStreamBitrates, and the first rate is then
    // selected so that the box is never left without a choice.
    const int bitrate = fBitrate->findData(connection->GetBitrate());
    fBitrate->setCurrentIndex(bitrate < 0 ? 0 : bitrate);
    // The enum value serves directly as the row, the reverse of the cast in SaveToObject.
    fMode->setCurrentIndex(static_cast<int>(connection->GetMode()));
    fEncoderOptions->setText(Text(connection->GetEncoderOptions()));
    fConnectDelay->setValue(connection->GetConnectDelay());
    fReconnectDelay->setValue(connection->GetReconnectDelay());
    fCountListeners->setChecked(connection->GetCountListeners());
    fNoStreaming->setChecked(connection->GetNoStreaming());
    fTitle->setText(Text(connection->GetTitle()));
    fURL->setText(Text(connection->GetURL()));
    fGenre->setText(Text(connection->GetGenre()));
    fDescription->setText(Text(connection->GetDescription()));
    fAIM->setText(Text(connection->GetAIM()));
    fIRC->setText(Text(connection->GetIRC()));
    fICQ->setText(Text(connection->GetICQ()));
    fPublic->setChecked(connection->GetPublic());
    fLogFormat->setText(Text(connection->GetLogFormat()));
    // The connection's set of item types decides which rows of the filter are checked.
    ItemTypesToCheckList(*fItemTypes, connection->GetIncludeItemTypes());
    fDelay->setValue(connection->GetTitleUpdateDelay());
}

void TBaseShoutcastEncoderConnectionConfigForm::SaveToObject() {
    // Common values are written before the server's own, in the same order in which they were
    // loaded.
    TBaseEncoderConnectionConfigForm::SaveToObject();
    const TRef<IBaseShoutcastEncoderConnection> connection =
        Supports<IBaseShoutcastEncoderConnection>(Connection());
    if (!connection) return;
    connection->SetHostname(fHost->text().toStdString());
    // Text that is no number passes the connection's own port back to it, so the port stays as it
    // was.
    connection->SetPort(TypedNumber(*fPort, connection->GetPort()));
    connection->SetPassword(fPassword->text().toStdString());
    // Reads the item's data, the rate itself, and not the row.
    connection->SetBitrate(fBitrate->currentData().toInt());
    // A box without a selection has the index -1; max turns it into 0, the first mode, so that no
    // negative number is cast to the enum.
    connection->SetMode(static_cast<TAudioMode>(std::max(0, fMode->currentIndex())));
    connection->SetEncoderOptions(fEncoderOptions->text().toStdString());
    connection->SetConnectDelay(fConnectDelay->value());
    connection->SetReconnectDelay(fReconnectDelay->value());
    connection->SetCountListeners(fCountListeners->isChecked());
    connection->SetNoStreaming(fNoStreaming->isChecked());
    connection->SetTitle(fTitle->text().toStdString());
    connection->SetURL(fURL->text().toStdString());
    connection->SetGenre(fGenre->text().toStdString());
    connection->SetDescription(fDescription->text().toStdString());
    connection->SetAIM(fAIM->text().toStdString());
    connection->SetIRC(fIRC->text().toStdString());
    connection->SetICQ(fICQ->text().toStdString());
    connection->SetPublic(fPublic->isChecked());
    // An empty format is written like any other text, since the note beside the edit gives it the
    // meaning of no title updates.
    connection->SetLogFormat(fLogFormat->text().toStdString());
    connection->SetIncludeItemTypes(CheckListToItemTypes(*fItemTypes));
    connection->SetTitleUpdateDelay(fDelay->value());
}

// ---- TShoutcastEncoderConnectionConfigForm ----------------------------------

const TShoutcastEncoderConnectionConfigForm::TClass TShoutcastEncoderConnectionConfigForm::Class;

// Decided by the interface the object supports, not by its class: 3 for a Shoutcast connection, 0
// for an object this dialog cannot edit.
int TShoutcastEncoderConnectionConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IShoutcastEncoderConnection>(iObject) ? 3 : 0;
}

TBaseConfigForm* TShoutcastEncoderConnectionConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                        const TRef<IInstanceData>& iInstance,
                                                                        const TRef<IInterface>& iObject,
                                                                        void* iParams) const {
    // The class object passes itself along, so the form knows which class it was made from. The
    // form belongs to iOwner or, without one, to the caller.
    return new TShoutcastEncoderConnectionConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

// ---- TIcecastEncoderConnectionConfigForm ------------------------------------

const TIcecastEncoderConnectionConfigForm::TClass TIcecastEncoderConnectionConfigForm::Class;

// Same scheme as the Shoutcast dialog, but asking for the Icecast interface, so each of the two
// picks out its own kind of connection.
int TIcecastEncoderConnectionConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IIcecastEncoderConnection>(iObject) ? 3 : 0;
}

TBaseConfigForm* TIcecastEncoderConnectionConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance,
                                                                      const TRef<IInterface>& iObject,
                                                                      void* iParams) const {
    return new TIcecastEncoderConnectionConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TIcecastEncoderConnectionConfigForm::TIcecastEncoderConnectionConfigForm(const TClass& iClass,
                                                                         QWidget* iOwner,
                                                                         const TRef<IInstanceData>& iInstance,
                                                                         TRef<IInterface> iObject,
                                                                         void* iParams)
    : TBaseShoutcastEncoderConnectionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fMount = new QLineEdit;
    fMount->setObjectName(QStringLiteral("edMount"));
    // The server form was built by the base constructor, so the mount point is appended below the
    // password.
    ServerForm()->addRow(Translated("Mount point:"), fMount);
    fAudioFormat = new QComboBox;
    fAudioFormat->setObjectName(QStringLiteral("cbAudioFormat"));
    // Row 0 is MP3 and row 1 Ogg Vorbis; loading and saving compare with these numbers.
    fAudioFormat->addItems({Translated("MP3"), Translated("Ogg Vorbis")});
    // Inserted at row 0, so the format stands above bit rate, mode and encoder options.
    FormatForm()->insertRow(0, Translated("Audio Format:"), fAudioFormat);
}

void TIcecastEncoderConnectionConfigForm::LoadFromObject() {
    TBaseShoutcastEncoderConnectionConfigForm::LoadFromObject();
    if (const TRef<IIcecastEncoderConnection> connection =
            Supports<IIcecastEncoderConnection>(Connection())) {
        // Mount point and format need the Icecast interface; the base call above has already
        // loaded everything shared with Shoutcast.
        fMount->setText(Text(connection->GetMount()));
        // Ogg Vorbis selects row 1, and any other format value is shown as MP3.
        fAudioFormat->setCurrentIndex(connection->GetAudioFormat() == sfOggVorbis ? 1 : 0);
    }
}

void TIcecastEncoderConnectionConfigForm::SaveToObject() {
    TBaseShoutcastEncoderConnectionConfigForm::SaveToObject();
    if (const TRef<IIcecastEncoderConnection> connection =
            Supports<IIcecastEncoderConnection>(Connection())) {
        connection->SetMount(fMount->text().toStdString());
        // Mirrors the loading: row 1 saves Ogg Vorbis, and anything else, no selection included,
        // saves MP3.
        connection->SetAudioFormat(fAudioFormat->currentIndex() == 1 ? sfOggVorbis : sfMP3);
    }
}

// ---- TAircheckEncoderConnectionConfigForm -----------------------------------

const TAircheckEncoderConnectionConfigForm::TClass TAircheckEncoderConnectionConfigForm::Class;

// Gives 2 where the two server dialogs give 3; 0 again means that the object is none of this
// dialog's.
int TAircheckEncoderConnectionConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IAircheckEncoderConnection>(iObject) ? 2 : 0;
}

TBaseConfigForm* TAircheckEncoderConnectionConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       const TRef<IInterface>& iObject,
                                                                       void* iParams) const {
    return new TAircheckEncoderConnectionConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TAircheckEncoderConnectionConfigForm::TAircheckEncoderConnectionConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseEncoderConnectionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams),
      fSettings(CreateObject<TBassFileEncoderSettings>(iInstance)) {
    // Runs after the base constructor and so replaces the general connection title. fSettings,
    // created just before, is the dialog's own working copy of the file format: loading fills it,
    // the Change button edits it, and saving hands it back to the connection.
    setWindowTitle(Translated(kAircheckCaption));
    // The folder choice is held in a replaceable function, so BrowseClick does not depend on the
    // file dialog itself. Qt returns an empty name when the user cancels, which becomes nullopt
    // here.
    ChooseFolder = [this](const std::string& iTitle,
                          const std::string& iStart) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(this, Text(iTitle), Text(iStart));
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    };

    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* layout = new QVBoxLayout(general);

    auto* filename = new QGroupBox(Translated("Filename"));
    auto* filenameForm = new QFormLayout(filename);
    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    fDirectory = new QLineEdit;
    fDirectory->setObjectName(QStringLiteral("edDirectory"));
    folderLayout->addWidget(fDirectory, 1);
    fBrowse = new QPushButton(QStringLiteral("..."));
    fBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fBrowse->setFixedWidth(32);
    // With the dialog as context object, Qt drops the connection when the dialog is destroyed, so
    // the captured pointer is not used after that.
    connect(fBrowse, &QPushButton::clicked, this, [this] { GuardGuiCall([this] { BrowseClick(); }); });
    folderLayout->addWidget(fBrowse);
    filenameForm->addRow(Translated("Output folder:"), folderRow);
    fFilenameFormat = new QLineEdit;
    fFilenameFormat->setObjectName(QStringLiteral("edFilenameFormat"));
    filenameForm->addRow(Translated("Filename format:"),
                         WithNote(fFilenameFormat, "(extension will be added automatically)"));
    layout->addWidget(filename);

    auto* fileFormat = new QGroupBox(Translated("File Format"));
    auto* formatLayout = new QHBoxLayout(fileFormat);
    fSummary = new QLabel;
    fSummary->setObjectName(QStringLiteral("lblFormat"));
    fSummary->setWordWrap(true);
    formatLayout->addWidget(fSummary, 1);
    fChangeFormat = new QPushButton(Translated("Change..."));
    fChangeFormat->setObjectName(QStringLiteral("btnChangeFormat"));
    connect(fChangeFormat, &QPushButton::clicked, this,
            [this] { GuardGuiCall([this] { ChangeFormatClick(); }); });
    formatLayout->addWidget(fChangeFormat);
    layout->addWidget(fileFormat);

    auto* settings = new QGroupBox(Translated("Settings"));
    auto* settingsForm = new QFormLayout(settings);
    // The lower bound 0 has to stay reachable, because the label offers it as the way to turn
    // splitting off.
    fSplitDuration = NewUpDown(0, 3600);
    fSplitDuration->setObjectName(QStringLiteral("edSplitDuration"));
    settingsForm->addRow(Translated("Number of minutes after which a new file is started (0=disable):"),
                         fSplitDuration);
    layout->addWidget(settings);
    layout->addStretch(1);

    // Goes in front of the base's tabs and is then selected, as the former current tab would
    // otherwise stay open.
    Pages()->insertTab(0, general, Translated("General"));
    Pages()->setCurrentIndex(0);
    // Without a dialog for the file format there is nothing to change.
    fChangeFormat->setEnabled(FindConfigForm(iInstance, TRef<IInterface>(fSettings)) != nullptr);
}

void TAircheckEncoderConnectionConfigForm::LoadFromObject() {
    TBaseEncoderConnectionConfigForm::LoadFromObject();
    const TRef<IAircheckEncoderConnection> connection = Supports<IAircheckEncoderConnection>(Connection());
    if (!connection) return;
    fDirectory->setText(Text(connection->GetDirectory()));
    fFilenameFormat->setText(Text(connection->GetFilenameFormat()));
    fSplitDuration->setValue(connection->GetSplitDuration());
    // The working copy must be filled before the summary is read; in the other order the label
    // would describe the settings from before.
    fSettings->Assign(connection->GetEncoderSettings());
    fSummary->setText(Text(fSettings->GetSummary()));
}

void TAircheckEncoderConnectionConfigForm::SaveToObject() {
    TBaseEncoderConnectionConfigForm::SaveToObject();
    const TRef<IAircheckEncoderConnection> connection = Supports<IAircheckEncoderConnection>(Connection());
    if (!connection) return;
    // The folder is saved as typed, whether it came from the edit or from the Browse button, since
    // BrowseClick puts its result into the same edit.
    connection->SetDirectory(fDirectory->text().toStdString());
    connection->SetFilenameFormat(fFilenameFormat->text().toStdString());
    connection->SetSplitDuration(fSplitDuration->value());
    // The opposite direction to loading: the working copy is assigned to the settings object the
    // connection returns. Until this line a changed format exists in the dialog alone, so closing
    // it without saving leaves the connection's format untouched.
    connection->GetEncoderSettings()->Assign(fSettings);
}

void TAircheckEncoderConnectionConfigForm::BrowseClick() {
    // ChooseFolder can be replaced, and calling an empty std::function would throw, so an unset
    // one makes the button do nothing.
    if (!ChooseFolder) return;
    // The folder typed so far is the starting point. A cancelled choice gives no value, and the
    // edit then keeps its text.
    if (const std::optional<std::string> folder =
            ChooseFolder(_(kSelectDirectory), fDirectory->text().toStdString()))
        fDirectory->setText(Text(*folder));
}

void TAircheckEncoderConnectionConfigForm::ChangeFormatClick() {
    // The format dialog receives the working copy and not the connection's settings, so its
    // changes still wait for SaveToObject. The same reference is used to find the dialog and to
    // configure.
    const TRef<IInterface> settings(fSettings);
    if (const TRef<IConfigFormAdapter> dialog = FindConfigForm(Instance(), settings))
        dialog->Configure(Instance(), settings, false, nullptr);
    // Read again whatever the dialog did, as its outcome is not looked at here; after a cancelled
    // dialog the label is simply set from the settings as they stand.
    fSummary->setText(Text(fSettings->GetSummary()));
}

} // namespace korvandi
