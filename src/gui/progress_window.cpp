#include "gui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "gui/form_base.h"
#include "gui/message_dialog.h"

namespace korvandi {

namespace {
// A centred label that shortens a text too long for it in the middle (a long
// path keeps its drive and its file name), showing the whole text as tip.
class TElidingLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void SetFullText(const QString& iText) {
        fFullText = iText;
        setToolTip(iText);
        Elide();
        if (fHideWhenEmpty) setVisible(!iText.isEmpty());
    }
    // An empty line takes no room: the window shrinks to the lines written.
    void SetHideWhenEmpty() {
        fHideWhenEmpty = true;
        setVisible(!fFullText.isEmpty());
    }

protected:
    void resizeEvent(QResizeEvent* iEvent) override {
        QLabel::resizeEvent(iEvent);
        Elide();
    }

private:
    void Elide() { setText(fontMetrics().elidedText(fFullText, Qt::ElideMiddle, contentsRect().width())); }

    QString fFullText;
    bool fHideWhenEmpty = false;
};

TElidingLabel* CenteredLabel(const char* iName, QWidget* iParent) {
    auto* label = new TElidingLabel(iParent);
    label->setObjectName(iName);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    // A long file name is cut, not the window widened.
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
} // namespace

TProgressForm::TProgressForm(QWidget* iOwner)
    : QDialog(iOwner, Qt::Tool), fItem(CenteredLabel("lblItem", this)),
      fPosition(CenteredLabel("lblPosition", this)), fRemaining(CenteredLabel("lblRemaining", this)),
      fProgress(new QProgressBar(this)), fCancel(new QPushButton(QString::fromStdString(_("Cancel")), this)),
      fWorkTimer(new QTimer(this)) {
    setObjectName("ProgressForm");
    fProgress->setObjectName("pbProgress");
    fProgress->setRange(0, 100);
    fProgress->setValue(0);
    fProgress->setTextVisible(false);
    fCancel->setObjectName("btnCancel");
    fCancel->setAutoDefault(false);
    fWorkTimer->setObjectName("timWork");
    fWorkTimer->setInterval(kWorkIntervalMs);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fItem);
    layout->addWidget(fPosition);
    layout->addWidget(fRemaining);
    layout->addWidget(fProgress);
    layout->addWidget(fCancel, 0, Qt::AlignHCenter);
    const int labelHeight = fontMetrics().height();
    for (QLabel* label : {fItem, fPosition, fRemaining})
        label->setFixedHeight(labelHeight);
    // The item line is always there; the position and remaining-time lines
    // show only once they have a text (nothing writes them yet).
    static_cast<TElidingLabel*>(fPosition)->SetHideWhenEmpty();
    static_cast<TElidingLabel*>(fRemaining)->SetHideWhenEmpty();
    resize(400, sizeHint().height());
    layout->activate();

    connect(fCancel, &QPushButton::clicked, this, [this] { fCanceled = true; });
    connect(fWorkTimer, &QTimer::timeout, this, &TProgressForm::WorkTick);
}

int TProgressForm::ExecuteWork() {
    fWorkError = nullptr;
    const int result = RunModal(*this);
    if (fWorkError) std::rethrow_exception(std::exchange(fWorkError, nullptr));
    return result;
}

void TProgressForm::showEvent(QShowEvent* iEvent) {
    QDialog::showEvent(iEvent);
    // Only a modal show runs the work: shown by StartProgress the window
    // reports on work its caller runs, and a tick would close it.
    if (fFirstShow && windowModality() != Qt::NonModal) {
        fFirstShow = false;
        fWorkTimer->start();
    }
}

void TProgressForm::WorkTick() {
    fWorkTimer->stop();
    fWorking = true;
    try {
        if (fOnWork) fOnWork(*this);
    } catch (...) {
        // Passed on by ExecuteWork: nothing crosses the event loop.
        fWorkError = std::current_exception();
    }
    fWorking = false;
    done(fCanceled || fWorkError ? QDialog::Rejected : QDialog::Accepted);
}

void TProgressForm::reject() {
    fCanceled = true;
}

void TProgressForm::StartProgress() {
    fProgress->setValue(0);
    static_cast<TElidingLabel*>(fItem)->SetFullText({});
    show();
}

void TProgressForm::StopProgress() {
    hide();
}

void TProgressForm::SetMax(int iValue) {
    fProgress->setMaximum(iValue);
}

void TProgressForm::StepIt() {
    // Past the maximum the bar stays full.
    fProgress->setValue(std::min(fProgress->value() + 1, fProgress->maximum()));
    fProgress->repaint();
    QApplication::processEvents();
}

void TProgressForm::SetTitle(const std::string& iValue) {
    setWindowTitle(QString::fromStdString(iValue));
}

void TProgressForm::SetCurrentItem(const std::string& iValue) {
    static_cast<TElidingLabel*>(fItem)->SetFullText(QString::fromStdString(iValue));
}

TSkipRetryAbort TProgressForm::SkipRetryAbort(const std::string& iMessage) {
    switch (ShowMessageDialog(iMessage, TMsgDlgType::mtConfirmation, _("Error"), 2, 1,
                              {_("Skip"), _("Retry"), _("Abort")})) {
    case 0:
        return TSkipRetryAbort::srtSkip;
    case 1:
        return TSkipRetryAbort::srtRetry;
    default:
        return TSkipRetryAbort::srtAbort;
    }
}

TRef<IProgressIndicator> TProgressForm::CreateSubIndicator() {
    return MakeRef<TProgressFormWrapper>();
}

TProgressFormWrapper::TProgressFormWrapper() : fForm(new TProgressForm()) {}

TProgressFormWrapper::~TProgressFormWrapper() {
    fForm->hide();
    fForm->deleteLater();
}

} // namespace korvandi
