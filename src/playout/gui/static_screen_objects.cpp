/*
 * Builds three kinds of screen window and the dialog that edits each. A static TClass object
 * creates the instances of its class, and a dialog's TClass also scores in SupportsObject how well
 * it fits an object. Settings travel on two paths: LoadFromConfig and SaveToConfig move them
 * between window and configuration, LoadFromObject and SaveToObject between window and dialog
 * controls. These overrides call the base version first and then handle their own values. Picture
 * loading and comment drops are free functions, so they can be used without these windows.
 */
#include "playout/gui/static_screen_objects.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <filesystem>

#include <fmt/format.h>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playlist_contracts.h"
#include "gui/picture_file.h"
#include "gui/colors.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playout/gui/button_tool_windows.h"

namespace korvandi {

namespace {

constexpr const char* kTextKey = "Text";
constexpr const char* kClickCommandKey = "ClickCommand";
constexpr const char* kFilenameKey = "Filename";
constexpr const char* kLoadPictureTitle = "Load Picture";
constexpr const char* kAllPictures = "All pictures";
constexpr int kCommentViewerHeight = 200;
// Arial 19 pixels high, in points at 96 dots per inch.
constexpr int kCommentFontPoints = 14;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;

// Center leaves the switch and shares the final return, so a value outside the enumeration is
// centred as well. The result holds a horizontal flag and no vertical one.
Qt::Alignment ToQtAlignment(TTextAlignment iAlignment) {
    switch (iAlignment) {
    case TTextAlignment::Left:
        return Qt::AlignLeft;
    case TTextAlignment::Right:
        return Qt::AlignRight;
    case TTextAlignment::Center:
        break;
    }
    return Qt::AlignHCenter;
}

} // namespace

TTextLook DefaultCommentLook() {
    TTextLook look;
    look.Font = TFontDesc{"Arial", kCommentFontPoints, 0, clWindowText};
    look.Background = clWindow;
    look.Alignment = TTextAlignment::Left;
    return look;
}

namespace {

// A page of the dialog in front of "Advanced".
QVBoxLayout* InsertPage(TBaseToolWindowConfigForm& iForm, const char* iName, const char* iCaption) {
    // The page starts without a parent; insertTab hands it to the tab widget, which then owns it.
    // Inserting in front of the current tab would leave the old page selected, hence the explicit
    // switch to index 0. The caller fills the returned layout.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(iName));
    iForm.Pages()->insertTab(0, page, Translated(iCaption));
    iForm.Pages()->setCurrentIndex(0);
    return new QVBoxLayout(page);
}

void ShowPicture(QLabel& ioLabel, const QImage& iPicture) {
    ioLabel.setPixmap(iPicture.isNull() ? QPixmap() : QPixmap::fromImage(iPicture));
}

} // namespace

// Turns the null image that reports a failed read into an exception, so that callers can differ in
// their answer: SetFilename swallows it and keeps the old picture, while ChooseFile lets
// GuardGuiCall deal with it.
QImage LoadPicture(const std::string& iFilename) {
    std::string error;
    QImage picture = ReadPictureFile(iFilename, error);
    if (picture.isNull()) throw EImageError(iFilename + ": " + error);
    return picture;
}

// Builds pairs of description and mask, separated by "|", with the entry for all formats in front.
// With the formats jpg and png the untranslated result is "All pictures
// (*.jpg;*.png)|*.jpg;*.png|JPG (*.jpg)|*.jpg|PNG (*.png)|*.png". Each single entry brings its own
// leading "|", so the parts can simply be joined.
std::string PictureFileFilter() {
    std::string all;
    std::string each;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const std::string mask = "*." + format.toLower().toStdString();
        all += (all.empty() ? "" : ";") + mask;
        each += "|" + format.toUpper().toStdString() + " (" + mask + ")|" + mask;
    }
    return _(kAllPictures) + " (" + all + ")|" + all + each;
}

void ApplyMemoLook(QTextEdit& ioMemo, const TTextLook& iLook) {
    ioMemo.setFont(ToQFont(iLook.Font));
    QPalette colours = ioMemo.palette();
    // A text edit paints its background with the Base role, not with Window, so the look's
    // background has to go there.
    colours.setColor(QPalette::Base, ToQColor(iLook.Background));
    colours.setColor(QPalette::Text, ToQColor(iLook.Font.Color));
    ioMemo.setPalette(colours);
    // The alignment is set on the document and not on the current paragraph, so it also holds for
    // text put in later. The option is copied first to keep its other settings, such as wrapping
    // and tab stops.
    QTextOption option = ioMemo.document()->defaultTextOption();
    option.setAlignment(ToQtAlignment(iLook.Alignment));
    ioMemo.document()->setDefaultTextOption(option);
}

// A drag without a provider did not come from the program itself and is refused here. This asks
// only whether a playlist is on offer; the data is fetched in DropComment.
bool CanDropComment(const QMimeData& iData) {
    IDragDataProvider* provider = DragDataProviderOf(&iData);
    return provider && provider->SupportsDragData(IPlaylist::IID);
}

void DropComment(QTextEdit& ioMemo, const QMimeData& iData) {
    if (!CanDropComment(iData)) return;
    // The offer was only a promise: the object handed over is checked again for the playlist
    // interface, and a null or empty one leaves the memo as it was.
    const TRef<IPlaylist> playlist = Supports<IPlaylist>(DragDataProviderOf(&iData)->GetDragData(IPlaylist::IID));
    if (!playlist || playlist->GetCount() < 1) return;
    // Set as plain text, so markup characters in a comment appear literally. Of a drop with three
    // items, only the comment of item 0 is used.
    ioMemo.setPlainText(QString::fromStdString(playlist->GetItem(0)->GetComment()));
}

bool CommentMemoDragEvent(QTextEdit& ioMemo, QEvent& iEvent) {
    switch (iEvent.type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto& event = static_cast<QDragMoveEvent&>(iEvent);
        // Stays false when the check throws inside GuardGuiCall; the event then goes on to the
        // memo like a foreign drag.
        bool accept = false;
        GuardGuiCall([&] { accept = CanDropComment(*event.mimeData()); });
        if (!accept) return false; // text from elsewhere goes to the memo
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }
    case QEvent::Drop: {
        auto& event = static_cast<QDropEvent&>(iEvent);
        // This test is wider than the one for entering: a drop from the program is taken even when
        // it offers no playlist. DropComment then changes nothing, and returning true keeps the
        // memo from inserting the drag's data as text.
        if (!DragDataProviderOf(event.mimeData())) return false;
        GuardGuiCall([&] { DropComment(ioMemo, *event.mimeData()); });
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }
    default:
        return false;
    }
}

// ---- TStaticTextToolWindowForm ----------------------------------------------

const TStaticTextToolWindowForm::TClass TStaticTextToolWindowForm::Class;

std::string TStaticTextToolWindowForm::TClass::GetClassDescription() const {
    return _("Static Text");
}

TBaseToolWindowForm*
TStaticTextToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TStaticTextToolWindowForm(*this, iOwner, iInstance);
}

TStaticTextToolWindowForm::TStaticTextToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance)
    : TBaseTextToolWindowForm(iClass, iOwner, iInstance) {
    // The mouse events go to the panel, a widget of its own, so the window has to watch them
    // through a filter to notice a click.
    TextPanel()->installEventFilter(this);
}

void TStaticTextToolWindowForm::Click() {
    if (fClickCommand.empty()) return;
    // Click is called from an event filter, and Qt does not support exceptions passing through its
    // event delivery. The guard therefore encloses the whole command, and a missing remote
    // controller means that nothing is run.
    GuardGuiCall([this] {
        if (const TRef<IRemoteController> remotes = Instance()->GetRemoteController())
            remotes->ExecuteCommand(fClickCommand);
    });
}

bool TStaticTextToolWindowForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The command runs when the left button is released, not when it is pressed. Returning true
    // ends the handling of that release; other buttons and events continue to the base class.
    if (iObject == TextPanel() && iEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(iEvent)->button() == Qt::LeftButton) {
        Click();
        return true;
    }
    return TBaseTextToolWindowForm::eventFilter(iObject, iEvent);
}

void TStaticTextToolWindowForm::ExecuteCommand(const std::string& iCommand) {
    // The base class sees each command first, including those handled below. After that at most
    // one branch applies: the text, the background colour or a font property.
    TBaseTextToolWindowForm::ExecuteCommand(iCommand);
    if (const std::optional<std::string> text = MatchTextCommand(iCommand, "TEXT")) {
        SetPanelText(*text);
        return;
    }
    // Works on a copy, which goes back through SetLook only if a command matched. An unknown
    // command therefore leaves the look untouched.
    TTextLook look = GetLook();
    if (const std::optional<TColor> colour = MatchColorCommand(iCommand, "BACKGROUNDCOLOR", look.Background)) {
        look.Background = *colour;
        SetLook(look);
        return;
    }
    if (ExecuteFontCommand(iCommand, "", look.Font)) SetLook(look);
}

std::string TStaticTextToolWindowForm::GetCaption() {
    return fmt::format("{} ({})", TBaseTextToolWindowForm::GetCaption(), GetPanelText());
}

TBaseConfigForm* TStaticTextToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TStaticTextToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TStaticTextToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    // The current values serve as defaults, so a key absent from the section leaves the text or
    // the command as it is.
    SetPanelText(config.ReadString(iCategory, iSection, kTextKey, GetPanelText()));
    fClickCommand = config.ReadString(iCategory, iSection, kClickCommandKey, fClickCommand);
}

void TStaticTextToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kTextKey, GetPanelText());
    if (!fClickCommand.empty()) config.WriteString(iCategory, iSection, kClickCommandKey, fClickCommand);
}

// ---- TImageToolWindowForm ---------------------------------------------------

const TImageToolWindowForm::TClass TImageToolWindowForm::Class;

std::string TImageToolWindowForm::TClass::GetClassDescription() const {
    return _("Image");
}

TBaseToolWindowForm*
TImageToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TImageToolWindowForm(*this, iOwner, iInstance);
}

TImageToolWindowForm::TImageToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                           const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance) {
    fImage = new QLabel;
    fImage->setObjectName(QStringLiteral("imgImage"));
    fImage->setAlignment(Qt::AlignCenter);
    // A large picture is cut, never stretched, and does not widen the window.
    fImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fImage);
}

void TImageToolWindowForm::SetFilename(const std::string& iFilename) {
    // The name is stored before the load is tried and stays after a failure, so SaveToConfig
    // writes it back even if the file was out of reach this time. An empty name returns early and
    // leaves the picture in place.
    fFilename = iFilename;
    if (fFilename.empty()) return;
    try {
        // fPicture is assigned only after LoadPicture has returned, so a failed load leaves the
        // stored image and the label in agreement. Exceptions other than EImageError pass on to
        // the caller.
        fPicture = LoadPicture(fFilename);
        ShowPicture(*fImage, fPicture);
    } catch (const EImageError&) {
        // The window shows what it showed.
    }
}

std::string TImageToolWindowForm::GetCaption() {
    // For "/pics/logo.png" the part in brackets is "logo.png"; without a file name the brackets
    // are empty.
    return fmt::format("{} ({})", TBaseToolWindowForm::GetCaption(),
                       std::filesystem::path(fFilename).filename().string());
}

int TImageToolWindowForm::GetDefaultHeight() {
    return fPicture.height();
}

TBaseConfigForm* TImageToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TImageToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TImageToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    // Goes through SetFilename so that the picture is loaded together with the name, which
    // GetDefaultHeight depends on. The present name is the default for a missing key.
    SetFilename(ConfigOf(*Instance()).ReadString(iCategory, iSection, kFilenameKey, fFilename));
}

void TImageToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    ConfigOf(*Instance()).WriteString(iCategory, iSection, kFilenameKey, fFilename);
}

// ---- TCommentViewerToolWindowForm -------------------------------------------

const TCommentViewerToolWindowForm::TClass TCommentViewerToolWindowForm::Class;

std::string TCommentViewerToolWindowForm::TClass::GetClassDescription() const {
    return _("Comment Viewer");
}

TBaseToolWindowForm*
TCommentViewerToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance) const {
    return new TCommentViewerToolWindowForm(*this, iOwner, iInstance);
}

TCommentViewerToolWindowForm::TCommentViewerToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance), fLook(DefaultCommentLook()) {
    resize(width(), kCommentViewerHeight);
    fMemo = new QTextEdit;
    fMemo->setObjectName(QStringLiteral("memComment"));
    // Pasted or dropped formatted text is reduced to plain text, so the memo keeps the one look
    // set by ApplyMemoLook.
    fMemo->setAcceptRichText(false);
    fMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fMemo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Drags reach the memo's viewport; the window takes the program's own.
    fMemo->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fMemo);
    ApplyMemoLook(*fMemo, fLook);
}

std::string TCommentViewerToolWindowForm::GetCommentText() const {
    return fMemo->toPlainText().toStdString();
}

// Changes of the look should come through here: SaveToConfig writes fLook and does not read the
// memo, so a font or colour set directly on the memo would be lost.
void TCommentViewerToolWindowForm::SetLook(const TTextLook& iLook) {
    fLook = iLook;
    ApplyMemoLook(*fMemo, fLook);
}

bool TCommentViewerToolWindowForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The filter sits on the viewport, not on the memo, because that is the widget under the
    // mouse. Events of other watched objects belong to the base class; for the viewport, a false
    // result lets the memo handle the event itself.
    if (iObject != fMemo->viewport()) return TBaseToolWindowForm::eventFilter(iObject, iEvent);
    return CommentMemoDragEvent(*fMemo, *iEvent);
}

int TCommentViewerToolWindowForm::GetDefaultHeight() {
    return kCommentViewerHeight;
}

TBaseConfigForm* TCommentViewerToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TCommentViewerToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TCommentViewerToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    // Reading starts from a copy of the look in use, and SetLook then applies the result to the
    // memo in one step.
    TTextLook look = fLook;
    ReadTextLook(ConfigOf(*Instance()), iCategory, iSection, "", look);
    SetLook(look);
}

void TCommentViewerToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    WriteTextLook(ConfigOf(*Instance()), iCategory, iSection, "", fLook);
}

// ---- TStaticTextToolWindowConfigForm ----------------------------------------

const TStaticTextToolWindowConfigForm::TClass TStaticTextToolWindowConfigForm::Class;

int TStaticTextToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    // Scores 3 where the image and comment viewer dialogs return 2. The window handled here
    // derives from the text window, so a change to this number has to be weighed against the
    // scores of other dialogs.
    return ScoreFor<TStaticTextToolWindowForm>(iObject, 3);
}

TBaseToolWindowConfigForm*
TStaticTextToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                       TBaseToolWindowForm* iWindow) const {
    return new TStaticTextToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TStaticTextToolWindowConfigForm::TStaticTextToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TBaseToolWindowForm* iWindow)
    : TBaseTextToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    auto* text = new QWidget;
    auto* textLayout = new QFormLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    fText = new QLineEdit;
    fText->setObjectName(QStringLiteral("edText"));
    textLayout->addRow(Translated("Text:"), fText);
    AddToAppearance(text);
    // textChanged also fires when the program sets the text, so the setText call in LoadFromObject
    // brings the preview up to date without further code.
    connect(fText, &QLineEdit::textChanged, this,
            [this](const QString& iText) { LookEditor()->SetPreviewText(iText.toStdString()); });

    auto* click = new QGroupBox(Translated("When Clicked, Execute Command"));
    auto* clickLayout = new QVBoxLayout(click);
    fClickCommand = new QComboBox;
    fClickCommand->setObjectName(QStringLiteral("cbClickCommand"));
    fClickCommand->setEditable(true);
    // The box accepts commands that are not in its list. NoInsert keeps Enter from adding the
    // typed text as a new entry.
    fClickCommand->setInsertPolicy(QComboBox::NoInsert);
    // Without an instance or a command list the box stays empty, and a command can still be typed.
    if (const TRef<IStrings> commands = iInstance ? iInstance->GetCommandList() : nullptr)
        for (int i = 0; i < commands->GetCount(); ++i)
            fClickCommand->addItem(QString::fromStdString(commands->GetItem(i)));
    clickLayout->addWidget(fClickCommand);
    AddToAppearance(click);
}

void TStaticTextToolWindowConfigForm::LoadFromObject() {
    TBaseTextToolWindowConfigForm::LoadFromObject();
    // The cast gives null for a missing window or one of another type; the controls then keep
    // their contents. SaveToObject has the same check.
    if (auto* window = dynamic_cast<TStaticTextToolWindowForm*>(Window())) {
        fText->setText(Text(window->GetPanelText()));
        // Sets the edit text instead of selecting an entry, so a stored command that is not in the
        // list is shown too.
        fClickCommand->setEditText(Text(window->GetClickCommand()));
    }
}

void TStaticTextToolWindowConfigForm::SaveToObject() {
    TBaseTextToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TStaticTextToolWindowForm*>(Window())) {
        window->SetPanelText(fText->text().toStdString());
        // Trimming turns a command of blanks into an empty one, for which Click does nothing and
        // SaveToConfig writes no key. The panel text above is kept with its blanks.
        window->SetClickCommand(fClickCommand->currentText().trimmed().toStdString());
    }
}

// ---- TImageToolWindowConfigForm ---------------------------------------------

const TImageToolWindowConfigForm::TClass TImageToolWindowConfigForm::Class;

int TImageToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TImageToolWindowForm>(iObject, 2);
}

TBaseToolWindowConfigForm*
TImageToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                  TBaseToolWindowForm* iWindow) const {
    return new TImageToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TImageToolWindowConfigForm::TImageToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance,
                                                       TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    QVBoxLayout* layout = InsertPage(*this, "tsImage", "Image");
    fPreview = new QLabel;
    fPreview->setObjectName(QStringLiteral("imgPreview"));
    fPreview->setAlignment(Qt::AlignCenter);
    fPreview->setFrameShape(QFrame::Box);
    fPreview->setMinimumSize(200, 120);
    // With the size hint ignored, a large picture is cut to the preview instead of widening the
    // dialog; the minimum of 200 x 120 keeps the preview visible.
    fPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(fPreview, 1);
    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton(Translated("Load..."));
    load->setObjectName(QStringLiteral("btnLoad"));
    connect(load, &QPushButton::clicked, this, GuardedSlot([this](bool) { btnLoadClick(); }));
    buttons->addWidget(load);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void TImageToolWindowConfigForm::ChooseFile(const std::string& iFilename) {
    GuardGuiCall([&] {
        // Loading comes first because it throws on failure: the two lines after it are then
        // skipped, and fFilename and the preview still belong together.
        const QImage picture = LoadPicture(iFilename);
        fFilename = iFilename;
        ShowPicture(*fPreview, picture);
    });
}

void TImageToolWindowConfigForm::btnLoadClick() {
    TFileDialogRequest request;
    request.Title = _(kLoadPictureTitle);
    request.Filter = PictureFileFilter();
    request.FileName = fFilename;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // No answer means that the dialog was cancelled, and the earlier choice stays. Of several
    // files only the first is taken.
    if (answer && !answer->Files.empty()) ChooseFile(answer->Files.front());
}

void TImageToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    if (auto* window = dynamic_cast<TImageToolWindowForm*>(Window())) {
        // The name is taken over before the picture is tried. If the file cannot be read now,
        // ChooseFile leaves fFilename alone, and SaveToObject gives the window the same name back
        // instead of clearing it.
        fFilename = window->GetFilename();
        if (!fFilename.empty()) ChooseFile(fFilename);
    }
}

void TImageToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    // Passes the name, not the image, so the window reads the file again itself.
    if (auto* window = dynamic_cast<TImageToolWindowForm*>(Window())) window->SetFilename(fFilename);
}

// ---- TCommentViewerToolWindowConfigForm -------------------------------------

const TCommentViewerToolWindowConfigForm::TClass TCommentViewerToolWindowConfigForm::Class;

int TCommentViewerToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TCommentViewerToolWindowForm>(iObject, 2);
}

TBaseToolWindowConfigForm*
TCommentViewerToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                          TBaseToolWindowForm* iWindow) const {
    return new TCommentViewerToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TCommentViewerToolWindowConfigForm::TCommentViewerToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    QVBoxLayout* layout = InsertPage(*this, "tsAppearance", "Appearance");
    fLook = new TTextLookEditor;
    fLook->setObjectName(QStringLiteral("edLook"));
    // The dialog previews the look on a fixed sample text; the comment now in the window is not
    // shown.
    fLook->SetPreviewText(_(kCommentDemoText));
    layout->addWidget(fLook);
    layout->addStretch(1);
}

void TCommentViewerToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    // The look is copied into the editor, so edits reach the window only when SaveToObject hands
    // the whole look back through SetLook, which updates the memo at the same time.
    if (auto* window = dynamic_cast<TCommentViewerToolWindowForm*>(Window())) fLook->SetLook(window->GetLook());
}

void TCommentViewerToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TCommentViewerToolWindowForm*>(Window())) window->SetLook(fLook->GetLook());
}

} // namespace korvandi
