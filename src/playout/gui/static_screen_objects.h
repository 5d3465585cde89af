#pragma once

// Three simple screen objects: a static text that can run a command when
// clicked and be changed by remote commands, a picture from a file, and a
// comment viewer that shows the comment of an item dragged onto it; with
// their dialogs.

#include <functional>
#include <optional>
#include <string>

#include <QImage>

#include "playout/gui/text_tool_window.h"

class QComboBox;
class QLineEdit;
class QEvent;
class QMimeData;
class QTextEdit;

namespace korvandi {

inline constexpr const char* kCommentDemoText = "This is a demo comment.";

class TStaticTextToolWindowForm final : public TBaseTextToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTextToolWindowForm::TClass {
    public:
        TClass() : TBaseTextToolWindowForm::TClass("TStaticTextToolWindowForm") {}
        std::string GetClassID() const override { return "StaticText"; }
        std::string GetClassDescription() const override;
        TToolWindowCapabilities GetCapabilities() const override { return {twcRemoteControl}; }
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TStaticTextToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    const std::string& GetClickCommand() const { return fClickCommand; }
    void SetClickCommand(std::string iValue) { fClickCommand = std::move(iValue); }
    // Hands the click command to the remote controller, as a remote would.
    void Click();

    // TEXT, BACKGROUNDCOLOR, FONTNAME, FONTSIZE, FONTSTYLE, FONTCOLOR; the
    // changes are not stored.
    void ExecuteCommand(const std::string& iCommand) override;
    // "Static Text (<text>)".
    std::string GetCaption() override;
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The text window's keys, "Text", and "ClickCommand" (written only when set).
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    std::string fClickCommand;
};

class TImageToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TImageToolWindowForm") {}
        std::string GetClassID() const override { return "Image"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TImageToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    const std::string& GetFilename() const { return fFilename; }
    // Keeps the name; a picture that cannot be loaded from it leaves the
    // previous picture.
    void SetFilename(const std::string& iFilename);
    const QImage& Picture() const { return fPicture; }
    QLabel* ImagePanel() const { return fImage; }

    // "Image (<file name without its folder>)".
    std::string GetCaption() override;
    // The picture's height (0 without one).
    int GetDefaultHeight() override;
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    std::string fFilename;
    QImage fPicture;
    QLabel* fImage;
};

// The picture in a file; raises EImageError with the reader's reason when it
// cannot be read.
QImage LoadPicture(const std::string& iFilename);
// The open dialog's filter of every picture format the reader knows.
std::string PictureFileFilter();

class TCommentViewerToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TCommentViewerToolWindowForm") {}
        std::string GetClassID() const override { return "CommentViewer"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TCommentViewerToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    QTextEdit* Memo() const { return fMemo; }
    std::string GetCommentText() const;
    const TTextLook& GetLook() const { return fLook; }
    void SetLook(const TTextLook& iLook);

    int GetDefaultHeight() override;
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The memo's font, "BackgroundColor" and "Alignment".
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    TTextLook fLook;
    QTextEdit* fMemo;
};

// Shows a text look on a memo.
void ApplyMemoLook(QTextEdit& ioMemo, const TTextLook& iLook);
// A comment memo's look before any configuration: Arial, left aligned, in
// the window colours.
TTextLook DefaultCommentLook();

// Comment memos take drags of the program's own that offer a playlist: the
// first dropped item's comment becomes the memo's text (an empty playlist
// changes nothing); other drags, text from elsewhere included, go to the
// memo as usual.
bool CanDropComment(const QMimeData& iData);
void DropComment(QTextEdit& ioMemo, const QMimeData& iData);
// For an event filter on the memo's viewport: true when the drag event was taken.
bool CommentMemoDragEvent(QTextEdit& ioMemo, QEvent& iEvent);

// The text window's page with "Text:" (the preview follows it) and the
// group "When Clicked, Execute Command" offering the known commands.
class TStaticTextToolWindowConfigForm final : public TBaseTextToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseTextToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseTextToolWindowConfigForm::TClass("TStaticTextToolWindowConfigForm") {}
        // 3 for a wrapper of a static text.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TStaticTextToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    TBaseToolWindowForm* iWindow);

    QLineEdit* TextEdit() const { return fText; }
    QComboBox* ClickCommandBox() const { return fClickCommand; }

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QLineEdit* fText;
    QComboBox* fClickCommand;
};

// The page "Image": a preview and "Load...".
class TImageToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TImageToolWindowConfigForm") {}
        // 2 for a wrapper of an image.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TImageToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               TBaseToolWindowForm* iWindow);

    QLabel* Preview() const { return fPreview; }
    // Shows the picture of the file; a file that cannot be read is reported
    // and the previous choice stays.
    void ChooseFile(const std::string& iFilename);
    void btnLoadClick();

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QLabel* fPreview;
    std::string fFilename;
};

// The page "Appearance": a preview memo with the font, background colour and
// alignment.
class TCommentViewerToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TCommentViewerToolWindowConfigForm") {}
        // 2 for a wrapper of a comment viewer.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TCommentViewerToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                       const TRef<IInstanceData>& iInstance, TBaseToolWindowForm* iWindow);

    TTextLookEditor* LookEditor() const { return fLook; }

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    TTextLookEditor* fLook;
};

} // namespace korvandi
