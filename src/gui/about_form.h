#pragma once

// The About box of the main windows: the program's picture and version,
// the credits and the header of the translation in use.

#include <string>
#include <vector>

#include "gui/form_base.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace korvandi {

// The program's home page, opened by "Visit Homepage".
inline constexpr const char* kHomepageAddress = "https://korvandi.example.org/";

// The credit lines, in order: author, artwork, icon set and the projects
// whose code the program uses.
std::vector<std::string> AboutCreditLines();
// The lines of the catalogue's header (the translation of the empty text);
// none without a catalogue.
std::vector<std::string> TranslationHeaderLines();

class TAboutForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;
    TAboutForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    QLabel* Image() const { return fImage; }
    QLabel* VersionLabel() const { return fVersion; }
    QTabWidget* Pages() const { return fPages; }
    QListWidget* Credits() const { return fCredits; }
    QListWidget* Localization() const { return fLocalization; }
    QPushButton* CloseButton() const { return fCloseButton; }

    void btnCloseClick();
    // Opens the home page in the system's web browser.
    void btnHomepageClick();

private:
    QLabel* fImage;
    QLabel* fVersion;
    QTabWidget* fPages;
    QListWidget* fCredits;
    QListWidget* fLocalization;
    QPushButton* fCloseButton;
    QPushButton* fHomepageButton;
};

} // namespace korvandi
