/*
 * Turns a size and a time into a list of dot squares, paints them into a pixmap and shows that
 * pixmap on screen. Redraw is the one place where the picture is made; the polling, a resize, a
 * show and a colour change all end there, while paintEvent just copies the result. The tool window
 * puts one such clock in its panel and carries its two colours to and from the configuration. The
 * configuration page works on a preview clock of its own: it takes the window's colours on load
 * and hands them back on save.
 */
#include "playout/gui/led_clock.h"

#include <QColorDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Loading and saving share these keys, so renaming one loses the colours already stored under it.
constexpr const char* kDotColorKey = "DotColor";
constexpr const char* kBackgroundColorKey = "BackgroundColor";

// Seven segments per digit: bit 0 top, 1 upper left, 2 upper right, 3 middle,
// 4 lower left, 5 lower right, 6 bottom.
constexpr std::array<uint8_t, 10> kDigitMasks = {0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F};

int Trunc(double iValue) {
    // Held inside the int range, so a huge or broken value cannot overflow.
    return static_cast<int>(std::clamp(std::trunc(iValue), -1e9, 1e9));
}

// The dots of digit iDigit with its top left at (iX0, iY0).
void AddDigit(std::vector<QRect>& ioDots, const TLEDClockMeasures& iM, int iDigit, int iX0, int iY0) {
    // A digit outside 0..9 is held at the nearer end, so the table is never read out of bounds.
    const uint8_t mask = kDigitMasks[static_cast<size_t>(std::clamp(iDigit, 0, 9))];
    const double d = iM.Dot;
    // The lean of the digits: each of the ten row steps from the bottom to the top moves a dot
    // another eighth of its diameter to the right.
    const double slant = d / 8;
    // Room is taken off for the lean and for the dots' own size, as positions are top left
    // corners. With width 28, height 42 and dot 4 this gives w = 23 and h = 40.
    const int w = Trunc(iM.DigitWidth - 5 * slant - d / 2);
    const int h = Trunc(iM.DigitHeight - d / 2);
    const auto dot = [&](int iX, int iY) { ioDots.emplace_back(iX, iY, iM.Dot, iM.Dot); };
    // Pairs of row and mask bit: the horizontal segments lie on rows 0, 5 and 10 of the digit's
    // height.
    constexpr std::array<std::pair<int, int>, 3> kRows = {{{0, 0}, {5, 3}, {10, 6}}};
    for (const auto& [row, bit] : kRows) {
        if (!(mask & (1 << bit))) continue;
        const int y = Trunc(row * h / 10.0 + iY0);
        for (int j = 0; j < 4; ++j)
            dot(Trunc((j + 0.5) * w / 5.0 + iX0 + slant * (10 - row)), y);
    }
    // The vertical segments take four dots above the middle row and four below. The lower ones are
    // set half a step further down to leave room for that row: with h = 40 the upper dots end at
    // 16, the middle row is at 20 and the lower dots start at 23.
    for (int i = 1; i <= 8; ++i) {
        const bool upper = i <= 4;
        const int y = upper ? Trunc(i * h / 9.5 + iY0) : Trunc((i + 0.5) * h / 9.5 + iY0);
        if (mask & (1 << (upper ? 1 : 4))) dot(Trunc(iX0 + slant * (10 - i)), y);
        if (mask & (1 << (upper ? 2 : 5))) dot(Trunc(iX0 + 4.0 * w / 5 + slant * (10 - i)), y);
    }
}

} // namespace

// The shorter side decides, so the clock stays round in an oblong control. A 160 x 160 control
// gives radius 70, digits of 28 x 42 and dots of 4 pixels. When the shorter side is below 54
// pixels the dot size becomes 0 and PaintLEDClock draws no dots.
TLEDClockMeasures LEDClockMeasures(int iWidth, int iHeight) {
    TLEDClockMeasures m;
    m.Radius = std::min(iWidth, iHeight) / 2 - 10;
    m.DigitWidth = Trunc(m.Radius / 2.5);
    // Worked out from the radius, not from the truncated width: radius 67 gives width 26 but
    // height 40, where 26 * 1.5 would give 39.
    m.DigitHeight = Trunc(m.Radius / 2.5 * 1.5);
    m.Dot = Trunc(m.Radius / 2.5 * 1.5 / 10);
    return m;
}

std::vector<QRect> LEDClockDots(int iWidth, int iHeight, int iHour, int iMinute, int iSecond) {
    const TLEDClockMeasures m = LEDClockMeasures(iWidth, iHeight);
    const double cx = iWidth / 2.0, cy = iHeight / 2.0, d = m.Dot;
    std::vector<QRect> dots;
    // The most dots there can be: a digit has at most three rows of 4 and eight pairs at its
    // sides, 28 together.
    dots.reserve(12 + 60 + 2 + 4 * 28);
    // The angle runs clockwise because y grows downwards; half a dot is taken off to centre the
    // dot on the ring.
    const auto ring = [&](int iRadius, double iAngle) {
        dots.emplace_back(Trunc(cx + iRadius * std::cos(iAngle) - d / 2),
                          Trunc(cy + iRadius * std::sin(iAngle) - d / 2), m.Dot, m.Dot);
    };
    for (int i = 0; i < 12; ++i)
        ring(m.Radius, i * std::numbers::pi / 6);
    // Second 0 already lights the top dot and second 59 completes the ring of sixty. The shift by
    // 15 moves the start from the right to the top: on a 160 x 160 control dot 0 is at (78, 12)
    // and dot 15 at (144, 78). The ring lies one dot inside the hour ring, so the two do not
    // overlap.
    for (int i = 0; i <= std::clamp(iSecond, 0, 59); ++i)
        ring(m.Radius - m.Dot, (i - 15) * std::numbers::pi / 30);
    // The colon leans with the digits: its upper dot stands three quarters of a dot to the right
    // of the lower one.
    dots.emplace_back(Trunc(cx + d / 8), Trunc(cy - m.DigitHeight / 5.0), m.Dot, m.Dot);
    dots.emplace_back(Trunc(cx - 5 * d / 8), Trunc(cy + m.DigitHeight / 5.0), m.Dot, m.Dot);
    const int y0 = Trunc(cy - m.DigitHeight / 2.0);
    const double a = m.DigitWidth;
    // The offsets are in digit widths and leave a gap of 0.2 in the middle for the colon. Tens are
    // always drawn, so 7:05 shows as 07:05.
    AddDigit(dots, m, iHour / 10, Trunc(cx - 2.1 * a), y0);
    AddDigit(dots, m, iHour % 10, Trunc(cx - 1.1 * a), y0);
    AddDigit(dots, m, iMinute / 10, Trunc(cx + 0.1 * a), y0);
    AddDigit(dots, m, iMinute % 10, Trunc(cx + 1.1 * a), y0);
    return dots;
}

void PaintLEDClock(QPainter& ioPainter, int iWidth, int iHeight, int iHour, int iMinute, int iSecond,
                   const QColor& iDot, const QColor& iBackground) {
    // Redraw reuses its pixmap, so this fill is also what removes the dots of the previous second.
    ioPainter.fillRect(0, 0, iWidth, iHeight, iBackground);
    ioPainter.setRenderHint(QPainter::Antialiasing, true);
    ioPainter.setPen(Qt::NoPen);
    ioPainter.setBrush(iDot);
    for (const QRect& dot : LEDClockDots(iWidth, iHeight, iHour, iMinute, iSecond))
        if (dot.width() > 0) ioPainter.drawEllipse(dot);
}

// ---- TLEDClock --------------------------------------------------------------

TLEDClock::TLEDClock(QWidget* iParent, TRef<IInstanceData> iInstance)
    : QWidget(iParent), fInstance(std::move(iInstance)) {
    setObjectName(QStringLiteral("LEDClock"));
    // The pixmap covers the whole control: nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only while it is seen.
    fTimer = std::make_unique<TSeenPolling>(*this, [this] { TimerTick(); }, kLEDClockInterval);
}

// The polling calls back into this object, so it ends here, while the other fields still exist.
TLEDClock::~TLEDClock() {
    fTimer.reset();
}

void TLEDClock::SetBackgroundColor(TColor iValue) {
    fBackgroundColor = iValue;
    Redraw();
}

void TLEDClock::SetDotColor(TColor iValue) {
    fDotColor = iValue;
    Redraw();
}

void TLEDClock::TimerTick() {
    // A hidden clock draws again when it is shown.
    if (!isVisible()) return;
    // Compared for difference, not for greater, so a clock set back is noticed too. Most looks
    // within a second end here without drawing.
    if (DecodeDateTime(fInstance->FakeNow()).Second != fLastSecond) Redraw();
}

// The time is read once, so the second remembered for TimerTick is the one in the picture.
void TLEDClock::Redraw() {
    const TDateTimeParts now = DecodeDateTime(fInstance->FakeNow());
    fLastSecond = now.Second;
    const QSize size = this->size();
    if (fPicture.size() != size) fPicture = QPixmap(size);
    // A control without area has a null pixmap, on which a painter cannot be opened.
    if (!fPicture.isNull()) {
        QPainter painter(&fPicture);
        PaintLEDClock(painter, size.width(), size.height(), now.Hour, now.Minute, now.Second,
                      ToQColor(fDotColor), ToQColor(fBackgroundColor));
    }
    update();
}

void TLEDClock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, fPicture);
}

// paintEvent draws the pixmap unscaled, so it has to be made anew in the new size.
void TLEDClock::resizeEvent(QResizeEvent*) {
    Redraw();
}

// TimerTick skips a hidden clock, so the picture may be old by now.
void TLEDClock::showEvent(QShowEvent*) {
    Redraw();
}

// ---- TLEDClockToolWindowForm ------------------------------------------------

const TLEDClockToolWindowForm::TClass TLEDClockToolWindowForm::Class;

std::string TLEDClockToolWindowForm::TClass::GetClassDescription() const {
    return _("LED Clock");
}

TBaseToolWindowForm*
TLEDClockToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TLEDClockToolWindowForm(*this, iOwner, iInstance);
}

TLEDClockToolWindowForm::TLEDClockToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance) {
    fClock = new TLEDClock(nullptr, iInstance);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the clock to the panel's layout makes the panel its parent, which frees it; fClock
    // must not be deleted separately.
    layout->addWidget(fClock);
}

TBaseConfigForm* TLEDClockToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TLEDClockToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

// The clock's present colours are passed as the defaults. Each setter redraws, so the loaded
// colours show without a further call.
void TLEDClockToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    fClock->SetDotColor(config.ReadColor(iCategory, iSection, kDotColorKey, fClock->GetDotColor()));
    fClock->SetBackgroundColor(
        config.ReadColor(iCategory, iSection, kBackgroundColorKey, fClock->GetBackgroundColor()));
}

void TLEDClockToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteColor(iCategory, iSection, kDotColorKey, fClock->GetDotColor());
    config.WriteColor(iCategory, iSection, kBackgroundColorKey, fClock->GetBackgroundColor());
}

// ---- TLEDClockToolWindowConfigForm ------------------------------------------

const TLEDClockToolWindowConfigForm::TClass TLEDClockToolWindowConfigForm::Class;

// The wrapper is tested first, so an object of another kind gives 0 without being asked for its
// window.
int TLEDClockToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(iObject);
    return wrapper && dynamic_cast<TLEDClockToolWindowForm*>(wrapper->GetToolWindow()) ? 2 : 0;
}

TBaseToolWindowConfigForm*
TLEDClockToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                     TBaseToolWindowForm* iWindow) const {
    return new TLEDClockToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TLEDClockToolWindowConfigForm::TLEDClockToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAppearance"));
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(Translated("LED Clock"));
    auto* groupLayout = new QHBoxLayout(group);
    fPreview = new TLEDClock(nullptr, iInstance);
    fPreview->setObjectName(QStringLiteral("ledPreview"));
    fPreview->setMinimumSize(160, 160);
    groupLayout->addWidget(fPreview, 1);
    auto* colours = new QVBoxLayout;
    // Builds one label, swatch and button line and stores the last two through the references. The
    // members have no value before this runs, so connecting the buttons and ShowSwatches must come
    // later.
    const auto row = [&](const char* iLabel, const char* iSwatch, const char* iButton, QFrame*& oSwatch,
                         QPushButton*& oButton) {
        colours->addWidget(new QLabel(Translated(iLabel)));
        auto* line = new QHBoxLayout;
        oSwatch = NewColorSwatch(iSwatch);
        line->addWidget(oSwatch);
        oButton = new QPushButton(Translated("Select..."));
        oButton->setObjectName(QString::fromLatin1(iButton));
        line->addWidget(oButton);
        colours->addLayout(line);
    };
    row("Dot color:", "shDotColor", "btnDotColor", fDotSwatch, fDotButton);
    row("Background color:", "shBackgroundColor", "btnBackgroundColor", fBackgroundSwatch, fBackgroundButton);
    colours->addStretch(1);
    groupLayout->addLayout(colours);
    layout->addWidget(group, 1);
    connect(fDotButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { SelectDotColor(); }));
    connect(fBackgroundButton, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { SelectBackgroundColor(); }));
    Pages()->insertTab(0, page, Translated("Appearance"));
    // Inserting a page in front of others leaves the earlier one selected, so the new page is
    // chosen explicitly.
    Pages()->setCurrentIndex(0);
    ShowSwatches();
}

void TLEDClockToolWindowConfigForm::ShowSwatches() {
    ShowSwatchColor(*fDotSwatch, fPreview->GetDotColor());
    ShowSwatchColor(*fBackgroundSwatch, fPreview->GetBackgroundColor());
}

// Changes the preview alone; the window's clock follows in SaveToObject. Without a chooser, or
// when it returns no colour, nothing changes.
void TLEDClockToolWindowConfigForm::SelectDotColor() {
    if (!ChooseColor) return;
    if (const std::optional<QColor> chosen = ChooseColor(ToQColor(fPreview->GetDotColor()))) {
        fPreview->SetDotColor(FromQColor(*chosen));
        ShowSwatches();
    }
}

void TLEDClockToolWindowConfigForm::SelectBackgroundColor() {
    if (!ChooseColor) return;
    if (const std::optional<QColor> chosen = ChooseColor(ToQColor(fPreview->GetBackgroundColor()))) {
        fPreview->SetBackgroundColor(FromQColor(*chosen));
        ShowSwatches();
    }
}

// Outside the type check, ShowSwatches still runs for a window of another kind, and the swatches
// then show the preview's own colours.
void TLEDClockToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    if (auto* window = dynamic_cast<TLEDClockToolWindowForm*>(Window())) {
        fPreview->SetDotColor(window->Clock()->GetDotColor());
        fPreview->SetBackgroundColor(window->Clock()->GetBackgroundColor());
    }
    ShowSwatches();
}

// The window's clock redraws at once through its setters; storing the colours in the configuration
// is left to the window's SaveToConfig.
void TLEDClockToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TLEDClockToolWindowForm*>(Window())) {
        window->Clock()->SetDotColor(fPreview->GetDotColor());
        window->Clock()->SetBackgroundColor(fPreview->GetBackgroundColor());
    }
}

} // namespace korvandi
