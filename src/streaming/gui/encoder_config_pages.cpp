/*
 * Builds the encoder's configuration page and the two list pages embedded in it, and moves values
 * between their widgets and the streaming encoder. The page looks up its encoder first, builds
 * four tabs and then fills them in LoadFromEncoder, so the widgets must exist before that call.
 * ApplyConfig goes the opposite way, and SaveConfig runs it before the encoder writes its
 * settings. Both directions share conventions that must change together: a playback item's data
 * packs device and speaker pair, the record device is a row number, and an option's row is its
 * enum value.
 */
#include "streaming/gui/encoder_config_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/qt_text.h"
#include "audio/bass_audio_module.h"
#include "audio/tools/dsp_plugin.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "streaming/streaming_module.h"

namespace korvandi {

namespace {

// Column numbers in the order SetupColumns passes the captions to SetColumns. GetNodeText and the
// header calls address columns by these numbers, so a changed order there has to be followed here.
constexpr int kServerColumn = 0;
constexpr int kStatusColumn = 1;
constexpr int kListenersColumn = 2;
// Packs a playback device and its speaker pair into one number: device 2 with pair 1 gives 2 ×
// 65536 + 1 = 131073. Division and remainder split it again as long as the pair stays within 0 to
// 65535.
constexpr int kSpeakerFactor = 65536;

// Draws its column's texts right-aligned.
class TRightAlignedDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option from the model first. Set before that call, the alignment
    // could be overwritten by one the model supplies.
    void initStyleOption(QStyleOptionViewItem* ioOption, const QModelIndex& iIndex) const override {
        QStyledItemDelegate::initStyleOption(ioOption, iIndex);
        ioOption->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

QSpinBox* NewUpDown(int iStep, int iValue) {
    auto* box = new QSpinBox;
    // The range has to come before the value: a new QSpinBox ends at 99, so a start value of 500
    // set first would be cut to 99.
    box->setRange(0, 32767);
    box->setSingleStep(iStep);
    box->setValue(iValue);
    return box;
}

// The number typed, or iCurrent when the text is not a number.
int TypedNumber(const QLineEdit& iEdit, int iCurrent) {
    // toInt fails for empty text, letters, decimals and numbers beyond int, and the old value then
    // stays. With iCurrent 44100, " 48000 " is trimmed and gives 48000, while "44.1" gives 44100.
    bool ok = false;
    const int value = iEdit.text().trimmed().toInt(&ok);
    return ok ? value : iCurrent;
}

} // namespace

std::string EncoderConnectionStateText(TEncoderConnectionState iState) {
    switch (iState) {
    case ecsConnected:
        return _("Connected");
    case ecsConnecting:
        return _("Connecting...");
    case ecsDisconnected:
        return _("Disconnected");
    case ecsError:
        return _("Error");
    }
    // Reached by a value outside the four states. Without a default label above, a compiler can
    // warn when a new state is missing from the switch.
    return {};
}

// ---- TEncoderConnectionListTreeView -----------------------------------------

TEncoderConnectionListTreeView::TEncoderConnectionListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance,
                                                               bool iRuntime)
    : TConfigObjectListTreeView(iOwner, std::move(iInstance), iRuntime) {
    // A virtual call made while a base constructor runs cannot reach this class's override, so the
    // columns are set up here, where the object already has its final type.
    SetupColumns();
}

void TEncoderConnectionListTreeView::SetupColumns() {
    // The columns must exist before the header calls below, which address sections by number.
    Model().SetColumns({Translated("Server"), Translated("Status"), Translated("Listeners")});
    setRootIsDecorated(false);
    header()->setVisible(true);
    // The free width goes to the server column instead of the last one, so the two narrow columns
    // keep their sizes.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(kServerColumn, QHeaderView::Stretch);
    header()->resizeSection(kServerColumn, 120);
    header()->resizeSection(kStatusColumn, 100);
    header()->resizeSection(kListenersColumn, 80);
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    setItemDelegateForColumn(kListenersColumn, new TRightAlignedDelegate(this));
    // Outside the running program both columns are hidden, not left out, so the column numbers
    // mean the same in either case.
    setColumnHidden(kStatusColumn, !GetRuntime());
    setColumnHidden(kListenersColumn, !GetRuntime());
}

QString TEncoderConnectionListTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    // A node whose item is no connection is left to the base class, which also keeps the calls
    // below from using a null reference.
    const TRef<IEncoderConnection> connection = Supports<IEncoderConnection>(iNode->Item);
    if (!connection) return TConfigObjectListTreeView::GetNodeText(iNode, iColumn);
    switch (iColumn) {
    case kServerColumn:
        return QString::fromStdString(connection->GetCaption());
    case kStatusColumn:
        return QString::fromStdString(EncoderConnectionStateText(connection->GetState()));
    case kListenersColumn:
        // A count is shown in the connected state alone; in the other states the cell stays blank,
        // so it cannot be mistaken for a real count of 0.
        return connection->GetState() == ecsConnected ? QString::number(connection->GetListeners())
                                                      : QString();
    default:
        return {};
    }
}

// ---- TEncoderConnectionsConfigPageForm --------------------------------------

const TEncoderConnectionsConfigPageForm::TClass TEncoderConnectionsConfigPageForm::Class;

TBaseConfigPageForm*
TEncoderConnectionsConfigPageForm::TClass::CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                      bool iRuntime) const {
    return new TEncoderConnectionsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TEncoderConnectionsConfigPageForm::TEncoderConnectionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     bool iRuntime)
    : TBaseListConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    fView = new TEncoderConnectionListTreeView(this, iInstance, iRuntime);
    // Object names give the widgets a fixed key for findChild and style sheets, independent of the
    // translated captions.
    fView->setObjectName(QStringLiteral("tvConnections"));
    // FormCreate receives the finished view together with the classes the instance's factory lists
    // for IEncoderConnection, so the view has to be created before this call.
    FormCreate(fView, iInstance->GetFactory()->GetClasses(IEncoderConnection::IID));
}

// ---- TBassDSPPluginsListTreeView --------------------------------------------

TBassDSPPluginsListTreeView::TBassDSPPluginsListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TBaseListTreeView(iOwner, std::move(iInstance)) {
    Model().SetColumns({Translated("Name"), Translated("Priority")});
    setRootIsDecorated(false);
    header()->setVisible(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->resizeSection(1, 70);
    setItemDelegateForColumn(1, new TRightAlignedDelegate(this));
}

QString TBassDSPPluginsListTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    // An item that is no effect plug-in gives empty text in both columns.
    const TRef<IBassDSPPlugin> plugin = Supports<IBassDSPPlugin>(iNode->Item);
    if (!plugin) return {};
    // With two columns set up in the constructor, anything but column 0 is the priority; a third
    // column would need its own case here.
    return iColumn == 0 ? QString::fromStdString(plugin->GetCaption())
                        : QString::number(plugin->GetPriority());
}

// ---- TBassDSPPluginsConfigPageForm ------------------------------------------

const TBassDSPPluginsConfigPageForm::TClass TBassDSPPluginsConfigPageForm::Class;

TBaseConfigPageForm* TBassDSPPluginsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       bool iRuntime) const {
    return new TBassDSPPluginsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TBassDSPPluginsConfigPageForm::TBassDSPPluginsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             bool iRuntime)
    : TBaseListConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // Unlike the connections view, this one takes no runtime flag: its columns are the same in
    // both programs.
    fView = new TBassDSPPluginsListTreeView(this, iInstance);
    fView->setObjectName(QStringLiteral("tvPlugins"));
    FormCreate(fView, iInstance->GetFactory()->GetClasses(IBassDSPPlugin::IID));
}

// ---- TBassStreamingConfigPageForm -------------------------------------------

const TBassStreamingConfigPageForm::TClass TBassStreamingConfigPageForm::Class;

std::string TBassStreamingConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Encoder"});
}

TBaseConfigPageForm* TBassStreamingConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance,
                                                                      bool iRuntime) const {
    return new TBassStreamingConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TBassStreamingConfigPageForm::TBassStreamingConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime), fEncoder(FindStreamingEncoder(iInstance)) {
    // The encoder is already looked up in the initializer list, before a widget is built, because
    // LoadFromEncoder at the end uses it without a check.
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fTabs = new QTabWidget;
    layout->addWidget(fTabs);

    // Connections
    fConnections = new TEncoderConnectionsConfigPageForm(TEncoderConnectionsConfigPageForm::Class, nullptr,
                                                         iInstance, iRuntime);
    // The embedded page is created without an owner; addTab makes it a child of the tab widget,
    // which then deletes it.
    fTabs->addTab(fConnections, Translated("Connections"));

    // Devices
    auto* devices = new QWidget;
    auto* devicesLayout = new QVBoxLayout(devices);
    auto* recordGroup = new QGroupBox(Translated("Record Device"));
    auto* recordLayout = new QVBoxLayout(recordGroup);
    fRecordDevice = new QComboBox;
    fRecordDevice->setObjectName(QStringLiteral("cbRecordDevice"));
    recordLayout->addWidget(fRecordDevice);
    devicesLayout->addWidget(recordGroup);
    auto* playbackGroup = new QGroupBox(Translated("Playback Device"));
    auto* playbackLayout = new QVBoxLayout(playbackGroup);
    fPlaybackDevice = new QComboBox;
    fPlaybackDevice->setObjectName(QStringLiteral("cbPlaybackDevice"));
    playbackLayout->addWidget(fPlaybackDevice);
    devicesLayout->addWidget(playbackGroup);
    devicesLayout->addStretch(1);
    fTabs->addTab(devices, Translated("Devices"));

    // Options
    auto* options = new QWidget;
    auto* optionsLayout = new QVBoxLayout(options);
    auto* settings = new QGroupBox(Translated("Settings"));
    auto* form = new QFormLayout(settings);
    // Puts a box and its unit into one row. The form layout takes over the returned layout and
    // gives the box its parent, so the caller keeps using its own pointer to the box.
    const auto withUnit = [](QWidget* iBox) {
        auto* row = new QHBoxLayout;
        row->addWidget(iBox);
        row->addWidget(new QLabel(Translated("ms")));
        row->addStretch(1);
        return row;
    };
    // The start texts and values on this tab last until LoadFromEncoder replaces them at the end
    // of the constructor.
    fSamplerate = new QLineEdit(QStringLiteral("44100"));
    fSamplerate->setObjectName(QStringLiteral("edSamplerate"));
    fSamplerate->setMaximumWidth(100);
    form->addRow(Translated("Sample rate:"), fSamplerate);
    fBufferSize = NewUpDown(100, 500);
    fBufferSize->setObjectName(QStringLiteral("edBufferSize"));
    form->addRow(Translated("Buffer size:"), withUnit(fBufferSize));
    fRecordSamplerate = new QLineEdit(QStringLiteral("44100"));
    fRecordSamplerate->setObjectName(QStringLiteral("edRecordSamplerate"));
    fRecordSamplerate->setMaximumWidth(100);
    form->addRow(Translated("Record sample rate:"), fRecordSamplerate);
    fRecordDelay = NewUpDown(100, 0);
    fRecordDelay->setObjectName(QStringLiteral("edRecordDelay"));
    form->addRow(Translated("Record delay:"), withUnit(fRecordDelay));
    optionsLayout->addWidget(settings);
    auto* optionGroup = new QGroupBox(Translated("Options"));
    auto* optionGroupLayout = new QVBoxLayout(optionGroup);
    fOptions = new QListWidget;
    fOptions->setObjectName(QStringLiteral("clbOptions"));
    optionGroupLayout->addWidget(fOptions);
    optionsLayout->addWidget(optionGroup, 1);
    fTabs->addTab(options, Translated("Options"));

    // Plugins
    fPlugins =
        new TBassDSPPluginsConfigPageForm(TBassDSPPluginsConfigPageForm::Class, nullptr, iInstance, iRuntime);
    fTabs->addTab(fPlugins, Translated("Plugins"));

    // Has to stay last, since it fills widgets on all four tabs.
    LoadFromEncoder();
}

void TBassStreamingConfigPageForm::LoadFromEncoder() {
    // Playback: no output first, then the cards' outputs with device × 65536 + pair.
    fPlaybackDevice->clear();
    // Row 0 carries 0 as its data, which ApplyConfig splits into device 0 and speakers 0. Without
    // a manager it remains the sole entry.
    fPlaybackDevice->addItem(Translated("No local output"), 0);
    if (const TRef<IBassManager> manager = GetBassManager(Instance())) {
        if (const TRef<IStrings> outputs = manager->GetDeviceList())
            for (int i = 0; i < outputs->GetCount(); ++i)
                fPlaybackDevice->addItem(QString::fromStdString(outputs->GetItem(i)),
                                         static_cast<qlonglong>(outputs->GetData(i)));
        // The recording devices by number, 0 on.
        fRecordDevice->clear();
        // The recording devices are asked from the concrete module class, hence the cast. These
        // items carry no data: the row itself is the device number, so the list's order must be
        // kept.
        if (auto* module = dynamic_cast<TBassAudioModule*>(manager.Get()))
            if (const TRef<IStrings> inputs = module->GetRecordDeviceList())
                for (int i = 0; i < inputs->GetCount(); ++i)
                    fRecordDevice->addItem(QString::fromStdString(inputs->GetItem(i)));
    }

    fConnections->ListView()->SetList(TRef<IBaseList>(fEncoder->GetConnections()));
    fPlugins->ListView()->SetList(TRef<IBaseList>(fEncoder->GetDSPPlugins()));

    fSamplerate->setText(QString::number(fEncoder->GetSamplerate()));
    fRecordSamplerate->setText(QString::number(fEncoder->GetRecordSamplerate()));
    fBufferSize->setValue(fEncoder->GetBufferSize());
    fRecordDelay->setValue(fEncoder->GetRecordDelay());

    // Limits the stored number to the last row: with two devices listed, a stored 5 selects row 1.
    // An empty list gives -1, which means no selection in Qt.
    fRecordDevice->setCurrentIndex(std::min(fRecordDevice->count() - 1, fEncoder->GetRecordDevice()));

    // Widened before multiplying, because from device 32768 on the product no longer fits a 32-bit
    // int.
    const qlonglong wanted = static_cast<qlonglong>(fEncoder->GetPlaybackDevice()) * kSpeakerFactor +
                             fEncoder->GetPlaybackSpeakers();
    // An output that is not in the list falls back to row 0, no local output. The search starts at
    // 1 because row 0 is that fallback.
    int selected = 0;
    for (int i = 1; i < fPlaybackDevice->count(); ++i)
        if (fPlaybackDevice->itemData(i).toLongLong() == wanted) {
            selected = i;
            break;
        }
    fPlaybackDevice->setCurrentIndex(selected);

    // Clearing first keeps a repeated load from doubling the rows. Row i must stand for enum value
    // i, as ApplyConfig turns the row back into the option.
    fOptions->clear();
    const TEncoderOptions current = fEncoder->GetOptions();
    for (int i = 0; i < EnumCount<TEncoderOption>; ++i) {
        // Passing the list as parent both appends the item and hands over its ownership.
        auto* item = new QListWidgetItem(QString::fromStdString(EncoderOptionText(i)), fOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(current.Contains(static_cast<TEncoderOption>(i)) ? Qt::Checked : Qt::Unchecked);
    }
}

void TBassStreamingConfigPageForm::ApplyConfig() {
    // The bracket lives until the function returns, so all the setters below fall into one update.
    TUpdateBracket bracket(*fEncoder);
    if (fPlaybackDevice->currentIndex() >= 0) {
        const qlonglong value = fPlaybackDevice->currentData().toLongLong();
        // Undoes the packing of the list: 131073 / 65536 gives device 2, and 131073 % 65536 gives
        // pair 1.
        fEncoder->SetPlaybackDevice(static_cast<int>(value / kSpeakerFactor));
        fEncoder->SetPlaybackSpeakers(static_cast<int>(value % kSpeakerFactor));
    }
    fEncoder->SetRecordDevice(fRecordDevice->currentIndex());
    // Text that is no number leaves the encoder's present rate in place. The edit keeps showing
    // what was typed.
    fEncoder->SetSamplerate(TypedNumber(*fSamplerate, fEncoder->GetSamplerate()));
    fEncoder->SetRecordSamplerate(TypedNumber(*fRecordSamplerate, fEncoder->GetRecordSamplerate()));
    fEncoder->SetBufferSize(fBufferSize->value());
    fEncoder->SetRecordDelay(fRecordDelay->value());
    // Starts from an empty set, so an option whose box is cleared is dropped from the encoder.
    TEncoderOptions options;
    for (int i = 0; i < fOptions->count() && i < EnumCount<TEncoderOption>; ++i)
        if (fOptions->item(i)->checkState() == Qt::Checked) options.Include(static_cast<TEncoderOption>(i));
    fEncoder->SetOptions(options);
}

void TBassStreamingConfigPageForm::SaveConfig() {
    ApplyConfig();
    // The bracket inside ApplyConfig has ended by now, so writing gets its own. SaveConfig belongs
    // to the concrete encoder class; for another implementation of the interface the cast gives
    // null and the values are just applied.
    TUpdateBracket bracket(*fEncoder);
    // The encoder writes its keys, its connections ("Connection%d") and its plug-ins.
    if (auto* encoder = dynamic_cast<TBassStreamingEncoder*>(fEncoder.Get())) encoder->SaveConfig();
}

} // namespace korvandi
