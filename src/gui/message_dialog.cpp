/*
 * Shows a message box with free button captions and returns the index of the button pressed.
 * ShowMessageDialog makes the form, gives it an owner window, runs it modally and reads the
 * answer. The form's constructor lays everything out by hand: it measures font, captions and
 * message first, fixes the window size from these, and only then places icon, text and buttons. A
 * button click and reject() both write the same answer field before the modal loop ends.
 */
#include "gui/message_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "gui/form_base.h"
#include "gui/gui_startup.h"

namespace korvandi {

namespace {

// A rounded multiply-divide.
int MulDiv(int iValue, int iNumerator, int iDenominator) {
    // Adding half the denominator before dividing rounds a half up: 10 * 7 / 4 is 17.5, computed
    // as (140 + 4) / 8 = 18. The product is taken as long long so that it can't overflow an int.
    return static_cast<int>((static_cast<long long>(iValue) * iNumerator * 2 + iDenominator) /
                            (2 * iDenominator));
}

constexpr int kIconSize = 32;

QStyle::StandardPixmap IconOf(TMsgDlgType iType) {
    switch (iType) {
    case TMsgDlgType::mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError:
        return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation:
    case TMsgDlgType::mtCustom:
        break;
    }
    // Confirmation ends here. The custom type would too, but the constructor asks for no icon in
    // that case.
    return QStyle::SP_MessageBoxQuestion;
}

QString StripAccelerators(QString iText) {
    // The text is a copy, so the caller's caption keeps its mark: "&Yes" is measured and copied to
    // the clipboard as "Yes".
    return iText.remove('&');
}

} // namespace

TMessageForm::TMessageForm(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                           int iCancelIndex, int iDefaultIndex, const std::vector<std::string>& iCaptions)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), fCancelIndex(iCancelIndex),
      fAnswer(iCancelIndex) {
    setObjectName("MessageForm");
    setLayoutDirection(QApplication::layoutDirection());
    // The font of message boxes.
    setFont(QApplication::font("QMessageBox"));
    // Taken after setFont, because every size below is derived from the font the box really uses.
    const QFontMetrics metrics(font());

    // Spacing in units of the average character.
    const int charWidth =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    const int charHeight = metrics.height();
    // With an average character of 7 by 16 pixels the margins become 14 and 16, the spacings 18
    // and 20, the gap between buttons 7, and a button at least 88 by 28.
    const int horzMargin = MulDiv(8, charWidth, 4);
    const int vertMargin = MulDiv(8, charHeight, 8);
    const int horzSpacing = MulDiv(10, charWidth, 4);
    const int vertSpacing = MulDiv(10, charHeight, 8);
    const int buttonSpacing = MulDiv(4, charWidth, 4);
    const int buttonHeight = std::max(MulDiv(14, charHeight, 8), metrics.height() + 10);
    int buttonWidth = MulDiv(50, charWidth, 4);
    for (const std::string& caption : iCaptions) {
        const QString text = StripAccelerators(QString::fromStdString(caption));
        // One width serves every button, so the longest caption sets it for the whole row.
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(text) + 8 + 2 * charWidth);
    }

    // The message wraps at half the screen's width.
    const QString message = QString::fromStdString(iMessage);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
    // The rectangle limits only the width; its height of 0 is no bound, and the result is the size
    // the wrapped text needs.
    const QRect textRect = metrics.boundingRect(QRect(0, 0, screenWidth / 2, 0), kTextFlags, message);

    const bool withIcon = iType != TMsgDlgType::mtCustom;
    const int iconTextWidth = textRect.width() + (withIcon ? horzSpacing + kIconSize : 0);
    const int iconTextHeight = withIcon ? std::max(textRect.height(), kIconSize) : textRect.height();
    const int buttonCount = static_cast<int>(iCaptions.size());
    // Three buttons of 88 with gaps of 7 take 3 * 88 + 2 * 7 = 278. The max keeps the gap count
    // from going negative when there are no buttons.
    const int buttonGroupWidth = buttonCount * buttonWidth + std::max(0, buttonCount - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + vertSpacing + buttonHeight + 2 * vertMargin;
    setFixedSize(clientWidth, clientHeight);

    // Right-to-left reading mirrors every position.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    auto place = [&](QWidget* iWidget, int iX, int iY, int iWidth, int iHeight) {
        // In a client area 300 wide, an icon of width 32 at x 14 moves to 300 - 14 - 32 = 254 when
        // mirrored.
        iWidget->setGeometry(mirrored ? clientWidth - iX - iWidth : iX, iY, iWidth, iHeight);
    };

    // The custom type ignores iCaption and shows the application's title.
    setWindowTitle(QString::fromStdString(iType == TMsgDlgType::mtCustom ? ApplicationTitle() : iCaption));
    int textLeft = horzMargin;
    if (withIcon) {
        fImage = new QLabel(this);
        fImage->setObjectName("Image");
        fImage->setPixmap(style()->standardIcon(IconOf(iType), nullptr, this).pixmap(kIconSize, kIconSize));
        place(fImage, horzMargin, vertMargin, kIconSize, kIconSize);
        textLeft += kIconSize + horzSpacing;
    }
    fMessage = new QLabel(message, this);
    fMessage->setObjectName("Message");
    fMessage->setWordWrap(true);
    // Plain text shows a message that contains tags exactly as written.
    fMessage->setTextFormat(Qt::PlainText);
    fMessage->setAlignment(mirrored ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    fMessage->setFont(font());
    place(fMessage, textLeft, vertMargin, textRect.width(), textRect.height());

    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = vertMargin + iconTextHeight + vertSpacing;
    for (int index = 0; index < buttonCount; ++index) {
        auto* button = new QPushButton(QString::fromStdString(iCaptions[index]), this);
        button->setObjectName(QString("Button%1").arg(index));
        button->setProperty("Tag", index);
        // Push buttons in a QDialog are auto-default, which lets the default move with the focus.
        // Switched off, the button chosen below stays the default.
        button->setAutoDefault(false);
        place(button, x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        connect(button, &QPushButton::clicked, this, [this, index] {
            // Stored before done() ends the modal loop. Each button ends the dialog as Accepted,
            // the cancel button too, so only this index tells them apart.
            fAnswer = index;
            done(QDialog::Accepted);
        });
        fButtons.push_back(button);
    }
    // An index outside the list, such as -1, leaves the box without a default button.
    if (iDefaultIndex >= 0 && iDefaultIndex < buttonCount) {
        fButtons[iDefaultIndex]->setDefault(true);
        fButtons[iDefaultIndex]->setFocus();
    }
}

void TMessageForm::reject() {
    // Escape, the close box, Alt+F4.
    fAnswer = fCancelIndex;
    QDialog::reject();
}

std::string TMessageForm::ClipboardText() const {
    const QString separator = QString(27, '-') + "\r\n";
    QString buttons;
    for (const QPushButton* button : fButtons)
        buttons += StripAccelerators(button->text()) + "   ";
    const QString text = separator + windowTitle() + "\r\n" + separator + fMessage->text() + "\r\n" +
                         separator + buttons + "\r\n" + separator;
    return text.toStdString();
}

void TMessageForm::keyPressEvent(QKeyEvent* iEvent) {
    if (iEvent->matches(QKeySequence::Copy)) {
        QApplication::beep();
        QGuiApplication::clipboard()->setText(QString::fromStdString(ClipboardText()));
        iEvent->accept();
        return;
    }
    // Other keys go on to QDialog, which turns Escape into reject() and Enter into a click on the
    // default button.
    QDialog::keyPressEvent(iEvent);
}

TMessageForm* CreateMessageDialog(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                                  int iCancelIndex, int iDefaultIndex,
                                  const std::vector<std::string>& iCaptions) {
    return new TMessageForm(iMessage, iType, iCaption, iCancelIndex, iDefaultIndex, iCaptions);
}

int ShowMessageDialog(const std::string& iMessage, TMsgDlgType iType, const std::string& iCaption,
                      int iCancelIndex, int iDefaultIndex, const std::vector<std::string>& iCaptions) {
    TFormPtr<TMessageForm> form(
        CreateMessageDialog(iMessage, iType, iCaption, iCancelIndex, iDefaultIndex, iCaptions));
    // The box belongs to the window the person works in, so it stands over
    // that window, also over one that stays on top.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    // The active widget is raised to its top-level window, which is what the box has to stand
    // over.
    if (owner) owner = owner->window();
    // A window on its way out (hidden, its deletion pending) would take the box along.
    if (owner && owner != form.get() && owner->isVisible()) form->setParent(owner, form->windowFlags());
    // An owner deletes its children, so the form can die inside the nested event loop. The
    // QPointer turns null when that happens.
    const QPointer<TMessageForm> alive(form.get());
    RunModal(*form);
    // A window that went while the box was open took the box with it.
    if (!alive) {
        (void)form.release();
        // release() gives the pointer up without deleting the form a second time. Its answer field
        // is gone with it, so the parameter is returned.
        return iCancelIndex;
    }
    return form->Answer();
}

} // namespace korvandi
