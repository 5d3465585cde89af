#pragma once

// The screen objects that show one line of text (clocks, countdowns, the
// on-air status, static texts): the text stands in a label that fills the
// base's main panel, in its own font, background colour and alignment, read
// from and written to the object's section under a key prefix. The dialog
// adds the page "Appearance" with a preview of that look.

#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

#include "core/config/configuration.h"
#include "playout/gui/tool_window.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace korvandi {

// How a text panel looks: its font (with the colour of the text), its
// background and the text's alignment.
struct TTextLook {
    TFontDesc Font;
    TColor Background = 0;
    TTextAlignment Alignment = TTextAlignment::Center;
};

// Qt's font dialog, then the colour dialog for the font's colour: the
// chosen font, nothing when the font dialog is cancelled.
std::optional<TFontDesc> RunFontDialog(QWidget* iParent, const TFontDesc& iStart);

// The default of every text panel: Arial 32 pixels high (24 points at 96 dots
// per inch), black on the button face colour, centred.
TTextLook DefaultTextLook();
// A plain-text label that shows the look (font size clamped, see
// ClampFontPoints) and asks for no room of its own, so that no text, however
// long, widens its window.
QLabel* NewTextPanel(const char* iName);
void ApplyTextLook(QLabel& ioLabel, const TTextLook& iLook);
// The keys iPrefix + FontName, FontSize, FontStyle, FontColor,
// BackgroundColor and Alignment, each read with the look's value as default
// ("Left", "Right", "Center"; another text keeps the alignment).
void ReadTextLook(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                  const std::string& iPrefix, TTextLook& ioLook);
void WriteTextLook(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                   const std::string& iPrefix, const TTextLook& iLook);

class TBaseTextToolWindowForm : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        using TBaseToolWindowForm::TClass::TClass;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TBaseTextToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Put in front of the look's keys; set before the configuration is read.
    void SetKeyPrefix(std::string iValue) { fKeyPrefix = std::move(iValue); }

    QLabel* TextPanel() const { return fText; }
    std::string GetPanelText() const;
    void SetPanelText(const std::string& iText);
    const TTextLook& GetLook() const { return fLook; }
    void SetLook(const TTextLook& iLook);

    // The font's height in pixels plus the main panel's top and bottom margins.
    int GetDefaultHeight() override;
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The base keys, then font, background and alignment under the prefix.
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    std::string fKeyPrefix;
    TTextLook fLook;
    QLabel* fText;
};

// A preview of a text look with "Change Font...", "Change Background
// Color..." and the alignments "Left", "Center", "Right"; every change shows
// in the preview at once.
class TTextLookEditor final : public QWidget {
    Q_OBJECT

public:
    explicit TTextLookEditor(QWidget* iParent = nullptr);

    const TTextLook& GetLook() const { return fLook; }
    void SetLook(const TTextLook& iLook);
    void SetPreviewText(const std::string& iText);
    QLabel* Preview() const { return fPreview; }
    QPushButton* FontButton() const { return fFontButton; }
    QPushButton* BackgroundButton() const { return fBackgroundButton; }
    QRadioButton* AlignmentButton(TTextAlignment iAlignment) const;

    // The font dialog and the colour dialog: the choice, nothing on cancel.
    // Qt's dialogs (the font's colour asked after the font) unless a test
    // answers them.
    std::function<std::optional<TFontDesc>(const TFontDesc&)> ChooseFont;
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;
    void ChangeFont();
    void ChangeBackground();

private:
    void Show();

    TTextLook fLook;
    QLabel* fPreview;
    QPushButton* fFontButton;
    QPushButton* fBackgroundButton;
    QRadioButton* fLeft;
    QRadioButton* fCenter;
    QRadioButton* fRight;
};

// The page "Appearance": the window's look in a preview that shows its text.
class TBaseTextToolWindowConfigForm : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        using TBaseToolWindowConfigForm::TClass::TClass;
        // 2 for a wrapper of a text window (or a window derived from it).
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TBaseTextToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TBaseToolWindowForm* iWindow);

    TBaseTextToolWindowForm* TextWindow() const;
    // Adds a group of fields of a derived dialog below those already on the page.
    void AddToAppearance(QWidget* iWidget);
    TTextLookEditor* LookEditor() const { return fLook; }

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QWidget* fAppearancePage;
    QVBoxLayout* fAppearanceLayout;
    TTextLookEditor* fLook;
};

} // namespace korvandi
