/*
 * Builds a dialog whose fixed texts are worked out once, in the constructor, and then only shown.
 * Two free functions supply the rows of its two list pages: one joins translated sentences with a
 * constant table of projects, the other splits the translation catalogue's header into lines. The
 * version text comes from the instance passed in. After construction only the two buttons act, one
 * closing the window and the other handing an address to the desktop.
 */
#include "gui/about_form.h"

#include <algorithm>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"

namespace korvandi {

namespace {

// Both pointers must be non-null, as AboutCreditLines appends them to a std::string.
struct TCreditedProject {
    const char* Name;
    const char* Address;
};

// The projects whose code the program is built on, by the part they play:
// the audio libraries, the XML document model, the component libraries, the
// regular expressions and JSON. (No script engine or skinned buttons are used.)
constexpr TCreditedProject kProjects[] = {
    {"FFmpeg", "https://ffmpeg.org/"},
    {"PortAudio", "https://www.portaudio.com/"},
    {"JACK Audio Connection Kit", "https://jackaudio.org/"},
    {"pugixml", "https://pugixml.org/"},
    {"Qt", "https://www.qt.io/"},
    {"PCRE2", "https://www.pcre.org/"},
    {"JSON for Modern C++", "https://github.com/nlohmann/json"},
};

// Cuts at each newline and keeps blank lines inside the text, but a final newline adds no extra
// row: "a\n\nb\n" gives "a", "" and "b". Empty input gives no lines.
std::vector<std::string> SplitLines(const std::string& iText) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < iText.size()) {
        const size_t end = iText.find('\n', start);
        lines.push_back(iText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        // After a newline that ends the text, start equals the size and the loop stops.
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> AboutCreditLines() {
    // The blank spacer rows stay outside _(), because translating the empty text would put the
    // catalogue's header there.
    std::vector<std::string> lines = {
        _("Written by the Korvandi developers"),
        "",
        _("Artwork by the Korvandi developers"),
        _("Icons: Adwaita icon theme, GNOME project (LGPL 3 or CC BY-SA 3.0)"),
        "",
        _("Using code portions from the following projects:"),
        "",
    };
    // The std::string comes first because two plain character pointers cannot be joined with +.
    for (const TCreditedProject& project : kProjects)
        lines.push_back(std::string("* ") + project.Name + " - " + project.Address);
    return lines;
}

std::vector<std::string> TranslationHeaderLines() {
    // The catalogue answers the empty text with its header; without a
    // catalogue it stays empty.
    return SplitLines(Translate(""));
}

const TBaseInstanceForm::TClass TAboutForm::Class("TAboutForm");

// iInstance must not be null, since the version is read through it. Texts are translated here, so
// a later change of language does not reach an open form.
TAboutForm::TAboutForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance) {
    setWindowTitle(QString::fromStdString(_("About Korvandi...")));
    setSizeGripEnabled(false);
    resize(520, 380);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    fImage = new QLabel(this);
    fImage->setObjectName("imgAbout");
    fImage->setPixmap(QPixmap::fromImage(GetImage("other__about")));
    top->addWidget(fImage);
    int major = 0, minor = 0, release = 0, build = 0;
    std::string beta;
    iInstance->GetProductVersion(major, minor, release, build, beta);
    std::string version = FormatVersionString(major, minor, release, build, true, true);
    // Without a beta text nothing is added, not even the space.
    if (!beta.empty()) version += " " + beta;
    fVersion = new QLabel(QString::fromStdString(_("Version ") + version), this);
    fVersion->setObjectName("lblVersion");
    top->addWidget(fVersion, 1);
    layout->addLayout(top);

    fPages = new QTabWidget(this);
    fPages->setObjectName("pcAbout");
    // Made without a parent; addTab hands the list to the tab widget, which deletes it with the
    // form.
    fCredits = new QListWidget();
    fCredits->setObjectName("lbCredits");
    for (const std::string& line : AboutCreditLines())
        fCredits->addItem(QString::fromStdString(line));
    fPages->addTab(fCredits, QString::fromStdString(_("Credits")));
    fLocalization = new QListWidget();
    fLocalization->setObjectName("lbLocalization");
    for (const std::string& line : TranslationHeaderLines())
        fLocalization->addItem(QString::fromStdString(line));
    fPages->addTab(fLocalization, QString::fromStdString(_("Localization")));
    // The stretch of 1 gives the pages the extra height when the window grows.
    layout->addWidget(fPages, 1);

    auto* buttons = new QHBoxLayout();
    fHomepageButton = new QPushButton(QString::fromStdString(_("Visit Homepage")), this);
    fHomepageButton->setObjectName("btnHomepage");
    connect(fHomepageButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { btnHomepageClick(); }));
    FitCaption(*fHomepageButton);
    buttons->addWidget(fHomepageButton);
    // Takes up the spare width, keeping the homepage button at the left and Close at the right.
    buttons->addStretch(1);
    fCloseButton = new QPushButton(QString::fromStdString(_("Close")), this);
    fCloseButton->setObjectName("btnClose");
    // Enter presses Close unless another button has the focus.
    fCloseButton->setDefault(true);
    connect(fCloseButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { btnCloseClick(); }));
    FitCaption(*fCloseButton);
    buttons->addWidget(fCloseButton);
    layout->addLayout(buttons);
}

void TAboutForm::btnCloseClick() {
    close();
}

void TAboutForm::btnHomepageClick() {
    // fromLatin1 reads each byte as one character, so the address must stay within Latin-1.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomepageAddress)));
}

} // namespace korvandi
