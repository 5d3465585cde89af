#pragma once

// The program's own message box: any number of buttons with free captions
// (translated by the caller), a chosen default and cancel button, the icon of
// the message type, and Ctrl+C to copy the whole message as text. It answers
// the index of the pressed button; closing it any other way (Escape, the close
// box) answers the cancel index.

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvandi {

// The kind of message, which decides the icon.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

class TMessageForm : public QDialog {
    Q_OBJECT

public:
    TMessageForm(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                 int iCancelIndex, int iDefaultIndex, const std::vector<std::string>& iCaptions);

    // The index of the pressed button; the cancel index until one is pressed.
    int Answer() const { return fAnswer; }
    QLabel* MessageLabel() const { return fMessage; }
    // Null for the custom type.
    QLabel* Image() const { return fImage; }
    const std::vector<QPushButton*>& Buttons() const { return fButtons; }
    // What Ctrl+C puts on the clipboard.
    std::string ClipboardText() const;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* iEvent) override;

private:
    QLabel* fMessage = nullptr;
    QLabel* fImage = nullptr;
    std::vector<QPushButton*> fButtons;
    int fCancelIndex;
    int fAnswer;
};

// A new dialog (without owner); the caller shows it and frees it.
TMessageForm* CreateMessageDialog(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                                  int iCancelIndex, int iDefaultIndex,
                                  const std::vector<std::string>& iCaptions);

// Shows the dialog modally and answers the index of the pressed button.
int ShowMessageDialog(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                      int iCancelIndex, int iDefaultIndex, const std::vector<std::string>& iCaptions);

} // namespace korvandi
