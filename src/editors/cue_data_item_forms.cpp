/*
 * Provides the forms that edit a cue data item: its time in four spin boxes and, for a track, also
 * title and artists. Loading splits the position in seconds into whole parts, and saving joins
 * them again. The loaded position and its parts are remembered in between, so an untouched time
 * goes back exactly as it came. The track form adds its rows to the base form's grid and runs the
 * base form's load and save before its own.
 */
#include "editors/cue_data_item_forms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "gui/qt_text.h"
#include "playlist/items/cue_data.h"

namespace korvandi {

namespace {

// Whole numbers shown with at least iDigits digits ("005").
class TDigitsSpinBox final : public QSpinBox {
public:
    TDigitsSpinBox(QWidget* iParent, int iDigits) : QSpinBox(iParent), fDigits(iDigits) {}

protected:
    QString textFromValue(int iValue) const override {
        // The width is a minimum: with two digits 5 shows as "05", while 1234 hours still show in
        // full.
        return QStringLiteral("%1").arg(iValue, fDigits, 10, QLatin1Char('0'));
    }

private:
    int fDigits;
};

QSpinBox* NewPart(QWidget* iParent, const char* iName, int iMax, int iDigits) {
    auto* box = new TDigitsSpinBox(iParent, iDigits);
    box->setObjectName(iName);
    // Starting at 0 rules out negative parts, so the joined time cannot be negative either.
    box->setRange(0, iMax);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Hours, minutes, seconds and milliseconds of a time in seconds (0 for a
// negative time; the hours held at what a spin box takes).
std::array<int, 4> SplitTime(double iSeconds) {
    // Written as a negated comparison so that NaN ends here too; a test for iSeconds <= 0 would
    // let it through.
    if (!(iSeconds > 0)) return {0, 0, 0, 0};
    // The largest hour count in milliseconds, about 7.7e15. It is below 2^53, so a double holds it
    // exactly, and the hours computed from it still fit an int.
    const double limit = double(INT_MAX) * 3600000.0;
    // Rounded to whole milliseconds before splitting, so that a carry reaches the higher parts:
    // 59.9996 s becomes 60000 ms and shows as one minute, not as 59 seconds and 1000 milliseconds.
    const int64_t all = static_cast<int64_t>(std::llround(std::min(iSeconds * 1000.0, limit)));
    // For example 3723.5 s is 3723500 ms, which gives 1 hour, 2 minutes, 3 seconds and 500
    // milliseconds.
    return {static_cast<int>(all / 3600000), static_cast<int>(all / 60000 % 60),
            static_cast<int>(all / 1000 % 60), static_cast<int>(all % 1000)};
}

template <class TForm, int kScore, class I> class TCueDataFormClass final : public TBaseConfigForm::TClass {
public:
    using TBaseConfigForm::TClass::TClass;
    int SupportsObject(const TRef<IInterface>& iObject) const override {
        // An object that offers both interfaces scores 1 with kBaseClass and 2 with kTrackClass,
        // so the more specific form rates higher. Null scores 0.
        return iObject && Supports<I>(iObject) ? kScore : 0;
    }
    TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                             void* iParams) const override {
        return new TForm(*this, iOwner, iInstance, iObject, iParams);
    }
};

const TCueDataFormClass<TBaseCueDataItemConfigForm, 1, ICueDataItem> kBaseClass("TBaseCueDataItemConfigForm");
const TCueDataFormClass<TTrackCueDataItemConfigForm, 2, ITrackCueDataItem> kTrackClass(
    "TTrackCueDataItemConfigForm");

} // namespace

const TBaseConfigForm::TClass& TBaseCueDataItemConfigForm::Class = kBaseClass;
const TBaseConfigForm::TClass& TTrackCueDataItemConfigForm::Class = kTrackClass;

// ---- TBaseCueDataItemConfigForm -----------------------------------------------

TBaseCueDataItemConfigForm::TBaseCueDataItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance,
                                                       TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setObjectName(QString::fromStdString(iClass.GetClassName()));
    setWindowTitle(Translated("Edit Cue Data"));
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    auto* main = new QVBoxLayout(MainPanel());
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(fPages);
    fGeneralPage = new QWidget(fPages);
    fGeneralPage->setObjectName("tsGeneral");
    fPages->addTab(fGeneralPage, Translated("General"));
    fGrid = new QGridLayout(fGeneralPage);

    auto* timeLabel = new QLabel(Translated("Time:"), fGeneralPage);
    // The hours go as high as SplitTime can return. The other boxes stop at 59 and 999, so no part
    // can overflow into the next.
    fHours = NewPart(fGeneralPage, "edHours", INT_MAX, 2);
    fMinutes = NewPart(fGeneralPage, "edMinutes", 59, 2);
    fSeconds = NewPart(fGeneralPage, "edSeconds", 59, 2);
    fMilliseconds = NewPart(fGeneralPage, "edMilliseconds", 999, 3);
    timeLabel->setBuddy(fHours);
    auto* row = new QHBoxLayout();
    row->addWidget(fHours);
    row->addWidget(new QLabel(":", fGeneralPage));
    row->addWidget(fMinutes);
    row->addWidget(new QLabel(":", fGeneralPage));
    row->addWidget(fSeconds);
    row->addWidget(new QLabel(".", fGeneralPage));
    row->addWidget(fMilliseconds);
    row->addStretch(1);
    fGrid->addWidget(timeLabel, 0, 0);
    fGrid->addLayout(row, 0, 1);
    fGrid->setColumnStretch(1, 1);
    // An otherwise empty row takes the spare height and keeps the fields at the top. Rows 1 to 9
    // are free for derived forms.
    fGrid->setRowStretch(10, 1);
}

// The order must match SplitTime, because SaveToObject compares the two arrays element by element.
std::array<int, 4> TBaseCueDataItemConfigForm::ShownParts() const {
    return {fHours->value(), fMinutes->value(), fSeconds->value(), fMilliseconds->value()};
}

void TBaseCueDataItemConfigForm::LoadFromObject() {
    TRef<ICueDataItem> item = Supports<ICueDataItem>(ConfiguredObject());
    if (!item) return;
    // Kept unrounded, since the boxes show whole milliseconds only.
    fLoadedPosition = item->GetPosition();
    fLoadedParts = SplitTime(fLoadedPosition);
    fHours->setValue(fLoadedParts[0]);
    fMinutes->setValue(fLoadedParts[1]);
    fSeconds->setValue(fLoadedParts[2]);
    fMilliseconds->setValue(fLoadedParts[3]);
}

void TBaseCueDataItemConfigForm::SaveToObject() {
    TRef<ICueDataItem> item = Supports<ICueDataItem>(ConfiguredObject());
    if (!item) return;
    const std::array<int, 4> parts = ShownParts();
    // Unchanged parts mean the time was not edited. A position of 12.3456 shows as 12.346, and
    // writing the shown value would shift the item; a negative position, shown as zeros, is kept
    // the same way.
    if (parts == fLoadedParts) {
        item->SetPosition(fLoadedPosition);
        return;
    }
    // Multiplied in 64 bits, because 597 hours in milliseconds already exceed a 32-bit int.
    const int64_t ms = int64_t(parts[0]) * 3600000 + int64_t(parts[1]) * 60000 + int64_t(parts[2]) * 1000 + parts[3];
    item->SetPosition(double(ms) / 1000.0);
}

// ---- TTrackCueDataItemConfigForm ----------------------------------------------

TTrackCueDataItemConfigForm::TTrackCueDataItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseCueDataItemConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    auto* titleLabel = new QLabel(Translated("Title:"), GeneralPage());
    fTitle = new QLineEdit(GeneralPage());
    fTitle->setObjectName("edTitle");
    titleLabel->setBuddy(fTitle);
    auto* artistsLabel = new QLabel(Translated("Artists:"), GeneralPage());
    fArtists = new QPlainTextEdit(GeneralPage());
    fArtists->setObjectName("mmArtists");
    // Without wrapping, a long name stays on one line and cannot be taken for two.
    fArtists->setLineWrapMode(QPlainTextEdit::NoWrap);
    artistsLabel->setBuddy(fArtists);
    GeneralGrid()->addWidget(titleLabel, 1, 0);
    GeneralGrid()->addWidget(fTitle, 1, 1);
    GeneralGrid()->addWidget(artistsLabel, 2, 0, Qt::AlignTop);
    GeneralGrid()->addWidget(fArtists, 2, 1);
    // The artists box now takes the spare height, so the stretch the base form gave to row 10 is
    // withdrawn; otherwise the two rows would share it.
    GeneralGrid()->setRowStretch(2, 1);
    GeneralGrid()->setRowStretch(10, 0);
}

void TTrackCueDataItemConfigForm::LoadFromObject() {
    TBaseCueDataItemConfigForm::LoadFromObject();
    TRef<ITrackCueDataItem> track = Supports<ITrackCueDataItem>(ConfiguredObject());
    if (!track) return;
    fTitle->setText(Text(track->GetTitle()));
    fArtists->setPlainText(Text(track->GetArtists()->GetText()));
}

void TTrackCueDataItemConfigForm::SaveToObject() {
    // Runs first and on its own terms: an object that is a cue item but no track still gets its
    // time saved before the return below.
    TBaseCueDataItemConfigForm::SaveToObject();
    TRef<ITrackCueDataItem> track = Supports<ITrackCueDataItem>(ConfiguredObject());
    if (!track) return;
    // Title and artists are written whether or not they were edited; only the position has a check
    // for that.
    track->SetTitle(fTitle->text().toStdString());
    track->GetArtists()->SetText(fArtists->toPlainText().toStdString());
}

} // namespace korvandi
