/*
 * Shows the time of day, countdowns and player times in text windows that a timer refreshes. At
 * each tick TimerTick asks GetText for the line and puts it, or the message of an exception, into
 * the panel. The base GetText formats GetTimeValue and sets it into the text format with
 * ApplyTextFormat; the event and player countdowns bring their own GetText, which tells ShowWhen
 * whether there is anything to show. The dialogs try their edited formats in a live preview and
 * hand them to the window only in SaveToObject.
 */
#include "playout/gui/time_screen_objects.h"

#include <fmt/printf.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/base/date_time_format.h"
#include "core/base/item_time.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/option_check_list.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"
#include "playout/gui/adjust_time_form.h"
#include "playout/playback_control.h"
#include "playout/player_control.h"

namespace korvandi {

namespace {

constexpr TEnumValueText kPlayerCountdownTypes[] = {
    {"Remain", "Remaining time"}, {"Elapsed", "Elapsed time"},     {"Duration", "Duration"},
    {"Ramp", "Remaining ramp"},   {"EOF", "EOF warning"},          {"Outro", "Remaining time to outro"},
};
constexpr TEnumValueText kPlayerCountdownOptions[] = {
    {"NearestRamp", "Show only nearest ramp"},
    {"EOFWarningAfterEffectiveEnd", "Show EOF warning after effective end"},
};

constexpr const char* kTimeFormatKey = "TimeFormat";
constexpr const char* kTextFormatKey = "TextFormat";
constexpr const char* kCountdownTypeKey = "CountdownType";
// Bounds both width and precision: 1024 passes, 1025 throws. A mistyped format such as %99999999s
// can then neither overflow the int nor ask for a huge run of spaces.
constexpr int kMaxFormatWidth = 1024;
constexpr int64_t kMsPerHour = 3'600'000;
constexpr int64_t kMsPerDay = 86'400'000;

constexpr const char* kTimeFormatChoices[] = {"hh:nn:ss",         "t",                "tt",
                                              "dd.mm.yyyy",       "ddd, dd.mm.yyyy",  "dddd, dd.mm.yyyy",
                                              "ddddd",            "dddddd",           "ddddd, tt"};
constexpr const char* kDurationFormatChoices[] = {"nn:ss", "nn:ss.zzz", "hh:nn:ss", "ss"};

[[noreturn]] void InvalidTextFormat(std::string_view iFormat) {
    // The format itself may be long; the message names its start.
    constexpr size_t kShown = 80;
    std::string shown(iFormat.substr(0, kShown));
    if (iFormat.size() > kShown) shown += "...";
    throw EConvertError(fmt::sprintf(_(kInvalidTextFormat), shown));
}

// Whole seconds, rounded up, from iFrom to iTo; the difference is taken to
// the millisecond first, so that an exact number of seconds stays exact.
int64_t SecondsUntil(TDateTime iFrom, TDateTime iTo) {
    const double ms = std::round((iTo - iFrom) * static_cast<double>(kMsPerDay));
    // The negated test is also true for NaN, which a plain >= would let through to the cast below,
    // where it is undefined. Huge positive differences end as the largest 32-bit number, NaN and
    // huge negative ones as 0.
    if (!(std::abs(ms) < 1e15)) return ms > 0 ? std::numeric_limits<int32_t>::max() : 0;
    const auto whole = static_cast<int64_t>(ms);
    // 1 ms gives 1000 / 1000 = 1, 1000 ms gives 1999 / 1000 = 1 and 1001 ms gives 2. Integer
    // division cuts towards zero, so the negative branch rounds up as well: -1500 ms gives -1.
    return whole > 0 ? (whole + 999) / 1000 : -((-whole) / 1000);
}

std::string FormatDuration(const std::string& iFormat, TTimeValue iSeconds) {
    return FormatDateTimeEx(iFormat, TimeValueToDateTime(iSeconds));
}

} // namespace

KORVANDI_ENUM_TEXTS(TPlayerCountdownType, kPlayerCountdownTypes)
KORVANDI_ENUM_TEXTS(TPlayerCountdownOption, kPlayerCountdownOptions, kUnknownOptionText)

std::string ApplyTextFormat(std::string_view iFormat, std::string_view iValue) {
    // Understands %% and at most one %s with an optional minus, width and precision, as in %-8.5s;
    // other placeholders throw. The format is parsed here by hand, so a configured %d or a second
    // %s cannot make a printf read an argument that is not there. A format without a placeholder
    // yields only its own text.
    std::string text;
    text.reserve(iFormat.size() + iValue.size());
    bool used = false;
    for (size_t i = 0; i < iFormat.size(); ++i) {
        if (iFormat[i] != '%') {
            text += iFormat[i];
            continue;
        }
        size_t j = i + 1;
        if (j < iFormat.size() && iFormat[j] == '%') {
            text += '%';
            i = j;
            continue;
        }
        const bool left = j < iFormat.size() && iFormat[j] == '-';
        if (left) ++j;
        // Reads digits at j and moves j past them; -1 stays when there are none. For 12 the value
        // goes -1, 1, 12. The limit is tested after each digit, so the value cannot grow beyond
        // 10249 before the throw.
        const auto number = [&](int& oValue) {
            oValue = -1;
            while (j < iFormat.size() && iFormat[j] >= '0' && iFormat[j] <= '9') {
                oValue = std::max(oValue, 0) * 10 + (iFormat[j] - '0');
                if (oValue > kMaxFormatWidth) InvalidTextFormat(iFormat);
                ++j;
            }
        };
        int width = -1, precision = -1;
        number(width);
        if (j < iFormat.size() && iFormat[j] == '.') {
            ++j;
            number(precision);
            if (precision < 0) precision = 0;
        }
        // Rejects a second placeholder, a format that ends inside one, and a letter other than s
        // or S.
        if (used || j >= iFormat.size() || (iFormat[j] != 's' && iFormat[j] != 'S')) InvalidTextFormat(iFormat);
        used = true;
        std::string_view value = iValue;
        // Cuts by bytes: %.2s of 05:00 gives 05.
        if (precision >= 0 && value.size() > static_cast<size_t>(precision)) value = value.substr(0, precision);
        // The comparison comes first because the unsigned subtraction would wrap for a value
        // longer than the width. %8s with 05:00 gets 8 - 5 = 3 spaces in front, %-8s gets them
        // behind.
        const size_t pad = width > 0 && static_cast<size_t>(width) > value.size() ? width - value.size() : 0;
        if (!left) text.append(pad, ' ');
        text += value;
        if (left) text.append(pad, ' ');
        i = j;
    }
    return text;
}

int SecondsToFullHour(TDateTime iNow) {
    // Removes the date and rounds the time of day to whole milliseconds. Just before midnight this
    // can round up to 86400000, which the modulo below turns into 0, the start of an hour.
    const double ofDay = std::round((iNow - std::floor(iNow)) * static_cast<double>(kMsPerDay));
    const int64_t inHour = static_cast<int64_t>(ofDay) % kMsPerHour;
    // Rounded up, so the result runs from 1 to 3600. At 12:00:00 sharp inHour is 0 and the result
    // 3600; half a second before one o'clock 500 ms remain and (500 + 999) / 1000 gives 1.
    return static_cast<int>((kMsPerHour - inHour + 999) / 1000);
}

// ---- TBaseTimeToolWindowForm ------------------------------------------------

TBaseTimeToolWindowForm::TBaseTimeToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance)
    : TBaseTextToolWindowForm(iClass, iOwner, iInstance) {
    // Only while its place is seen: the window hides itself with nothing to show.
    fTimer = std::make_unique<TSeenPolling>(*this, [this] { TimerTick(); }, kTimeToolWindowInterval, true);
}

TBaseTimeToolWindowForm::~TBaseTimeToolWindowForm() {
    // The timer's callback uses this form, so the timer goes before the other members are
    // destroyed, whatever the order in which they are declared.
    fTimer.reset();
}

// With the time format nn:ss and the text format "- %s", five minutes become 05:00 and then "-
// 05:00". A bad text format throws here and is caught in TimerTick.
void TBaseTimeToolWindowForm::GetText(std::string& oText) {
    oText = ApplyTextFormat(fTextFormat, FormatDateTimeEx(fTimeFormat, GetTimeValue()));
}

void TBaseTimeToolWindowForm::TimerTick() {
    std::string text;
    try {
        GetText(text);
    } catch (const std::exception& e) {
        text = e.what();
    }
    SetPanelText(text);
}

// Placement comes first: a window that is not placed stays hidden even with a text. A placed one
// hides only when it has no text and auto-hide is on.
void TBaseTimeToolWindowForm::ShowWhen(bool iHasText) {
    const bool visible = GetPlaced() && (iHasText || !GetAutoHide());
    if (isVisible() != visible) setVisible(visible);
}

TBaseConfigForm* TBaseTimeToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TBaseTimeToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

// The formats set before the call serve as defaults, so a countdown without saved settings keeps
// the nn:ss of its constructor. These keys stand without the prefix that the look's keys carry.
void TBaseTimeToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    fTimeFormat = config.ReadString(iCategory, iSection, kTimeFormatKey, fTimeFormat);
    fTextFormat = config.ReadString(iCategory, iSection, kTextFormatKey, fTextFormat);
}

void TBaseTimeToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kTimeFormatKey, fTimeFormat);
    config.WriteString(iCategory, iSection, kTextFormatKey, fTextFormat);
}

// ---- TTimeToolWindowForm ----------------------------------------------------

const TTimeToolWindowForm::TClass TTimeToolWindowForm::Class;

std::string TTimeToolWindowForm::TClass::GetClassDescription() const {
    return _("Date or time");
}

TBaseToolWindowForm* TTimeToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance) const {
    return new TTimeToolWindowForm(*this, iOwner, iInstance);
}

TTimeToolWindowForm::TTimeToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance)
    : TBaseTimeToolWindowForm(iClass, iOwner, iInstance) {
    SetTimeFormat(LocaleFormatSettings().LongTimeFormat);
}

std::string TTimeToolWindowForm::GetCaption() {
    return fmt::sprintf("%s (%s)", FormClass().GetClassDescription(), GetTimeFormat());
}

// Reads the instance's clock rather than the system's; the hour and event countdowns use the same
// one, so the displays agree.
TDateTime TTimeToolWindowForm::GetTimeValue() {
    return Instance()->FakeNow();
}

void TTimeToolWindowForm::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    iEvent->accept();
    GuardGuiCall([this] {
        const TFormPtr<TAdjustTimeForm> dialog(new TAdjustTimeForm(this, Instance()));
        RunModal(*dialog);
    });
}

// ---- THourCountdownToolWindowForm -------------------------------------------

const THourCountdownToolWindowForm::TClass THourCountdownToolWindowForm::Class;

std::string THourCountdownToolWindowForm::TClass::GetClassDescription() const {
    return _("Countdown to top of the hour");
}

TBaseToolWindowForm*
THourCountdownToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance) const {
    return new THourCountdownToolWindowForm(*this, iOwner, iInstance);
}

THourCountdownToolWindowForm::THourCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance)
    : TBaseTimeToolWindowForm(iClass, iOwner, iInstance) {
    SetTimeFormat("nn:ss");
    SetTextFormat("- %s");
}

TDateTime THourCountdownToolWindowForm::GetTimeValue() {
    // The whole seconds become a fraction of a day: at 12:55:00 the 300 seconds give 300 / 86400,
    // which nn:ss shows as 05:00.
    return SecondsToFullHour(Instance()->FakeNow()) / static_cast<double>(kSecondsPerDay);
}

// ---- TEventCountdownToolWindowForm ------------------------------------------

const TEventCountdownToolWindowForm::TClass TEventCountdownToolWindowForm::Class;

std::string TEventCountdownToolWindowForm::TClass::GetClassDescription() const {
    return _("Countdown to next event");
}

TBaseToolWindowForm*
TEventCountdownToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                        const TRef<IInstanceData>& iInstance) const {
    return new TEventCountdownToolWindowForm(*this, iOwner, iInstance);
}

TEventCountdownToolWindowForm::TEventCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance)
    : TBaseTimeToolWindowForm(iClass, iOwner, iInstance) {
    SetTimeFormat("nn:ss");
    SetTextFormat("- %s");
}

// Looks for the earliest next execution among the event lists of all playback controls, passing
// over controls without a list. Without an engine or an event it yields kNoEventText, which can be
// seen only while auto-hide is off.
void TEventCountdownToolWindowForm::GetText(std::string& oText) {
    std::optional<TDateTime> next;
    if (const TRef<IEngine> engine = Instance()->GetEngine()) {
        const int count = engine->GetPlaybackControlCount();
        for (int i = 0; i < count; ++i) {
            const TRef<IPlaybackControl> control = engine->GetPlaybackControl(i);
            const TRef<IEventList> events = control ? control->GetEventList() : nullptr;
            if (!events) continue;
            const TDateTime at = events->GetNextExecution();
            // Times of -1 and below are not taken as events; of the rest the smallest wins.
            if (at > -1 && (!next || at < *next)) next = at;
        }
    }
    // Comes before the formatting, which can throw: the window has then already been told to
    // appear and can show the message.
    ShowWhen(next.has_value());
    if (!next) {
        oText = kNoEventText;
        return;
    }
    // An event a moment overdue (its list fires it within its next pass)
    // counts as due now rather than as a day ahead.
    const int64_t seconds = std::max<int64_t>(0, SecondsUntil(Instance()->FakeNow(), *next));
    oText = ApplyTextFormat(GetTextFormat(),
                            FormatDateTime(GetTimeFormat(), seconds / static_cast<double>(kSecondsPerDay)));
}

// ---- TPlayerCountdownToolWindowForm -----------------------------------------

const TPlayerCountdownToolWindowForm::TClass TPlayerCountdownToolWindowForm::Class;

std::string TPlayerCountdownToolWindowForm::TClass::GetClassDescription() const {
    return _("Player countdown");
}

TBaseToolWindowForm*
TPlayerCountdownToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance) const {
    return new TPlayerCountdownToolWindowForm(*this, iOwner, iInstance);
}

TPlayerCountdownToolWindowForm::TPlayerCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance)
    : TBaseTimeToolWindowForm(iClass, iOwner, iInstance) {
    SetTimeFormat("nn:ss");
    // Read once from the common gui settings, not from this window's section, so a change reaches
    // only windows created afterwards.
    fRampSeparator = ConfigOf(*iInstance).ReadString("gui", "General", "RampSeparator", "/");
}

std::string TPlayerCountdownToolWindowForm::GetCaption() {
    return fmt::sprintf("%s (%s)", FormClass().GetClassDescription(), EnumToDisplayName(fCountdownType));
}

void TPlayerCountdownToolWindowForm::GetText(std::string& oText) {
    // Emptied first: if PlayerText throws, the destructor below sees an empty text and treats it
    // as nothing to show.
    oText.clear();
    // Shown or hidden by what there is to show, even when the formatting fails.
    struct TShow {
        TPlayerCountdownToolWindowForm& Form;
        std::string& Text;
        // Runs after the assignment below on a normal return, and during unwinding when PlayerText
        // throws.
        ~TShow() { Form.ShowWhen(!Text.empty()); }
    } show{*this, oText};
    oText = PlayerText();
}

// An empty result means nothing to show. Only the first active player counts, and its item has to
// be playable and cueable; a missing link in the chain from engine to item ends the method early.
std::string TPlayerCountdownToolWindowForm::PlayerText() {
    const TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine) return {};
    const std::vector<TRef<IPlayerControl>> players = engine->GetActivePlayers();
    if (players.empty() || !players.front()) return {};
    IPlayerControl& player = *players.front();
    const TRef<IAudioSource> source = player.GetSource();
    if (!source || !source->IsCueable()) return {};
    const TRef<IPlaylistItem> item = source->GetItem();
    if (!item || !item->IsPlayable() || !item->IsCueable()) return {};
    const TTimeValue position = source->GetPosition();
    const std::string& format = GetTimeFormat();
    const auto playing = [&] { return IsOneOf(player.GetState(), {psPlaying, psFading}); };
    switch (fCountdownType) {
    case pctRemain:
        return FormatDuration(format, std::max<TTimeValue>(0, item->GetEffectiveDisplayEnd() - position));
    case pctElapsed:
        // Counts from the cue-in point: position 12 with a cue-in at 2 gives 10 seconds, and a
        // position before the cue-in gives 0.
        return FormatDuration(format, std::max<TTimeValue>(0, position - item->GetCuePosition(ptCueIn)));
    case pctDuration:
        return FormatDuration(format, item->GetEffectiveDisplayDuration());
    case pctRamp: {
        // Ramp and EOF times show only while the player plays or fades; the other types do not
        // look at the player's state.
        if (!playing()) return {};
        TRampTimeSource ramps = RampSourceOf(*item);
        ramps.SourcePosition = position;
        return FormatItemRampTime(ramps, fOptions.Contains(pcoNearestRamp), fRampSeparator, format);
    }
    case pctEOF: {
        const TTimeValue warning = player.GetEOFWarning();
        if (!playing() || warning <= 0) return {};
        const TTimeValue end = item->GetEffectiveDisplayEnd();
        // With a warning of 10 and an end at 180, positions up to 170 show nothing, 175 shows 5
        // seconds and 180 shows 0. Past 180 the option decides between the text EOF and nothing.
        if (end - warning >= position) return {};
        if (end >= position) return FormatDuration(format, end - position);
        return fOptions.Contains(pcoEOFWarningAfterEffectiveEnd) ? "EOF" : "";
    }
    case pctOutro: {
        const TTimeValue outro = item->GetCuePosition(ptOutro);
        // An outro of 0 or less counts as not set. With an outro at 170 a position of 150 gives 20
        // seconds; from 170 on there is nothing to show.
        if (outro > 0 && position < outro) return FormatDuration(format, outro - position);
        return {};
    }
    }
    return {};
}

TBaseConfigForm* TPlayerCountdownToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TPlayerCountdownToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TPlayerCountdownToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTimeToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    // The current type serves twice: as the default for a missing key and as the fallback for a
    // text that names no type.
    fCountdownType =
        StrToEnum(config.ReadString(iCategory, iSection, kCountdownTypeKey, EnumToStr(fCountdownType)),
                  fCountdownType);
    for (int i = 0; i < EnumCount<TPlayerCountdownOption>; ++i) {
        const auto option = static_cast<TPlayerCountdownOption>(i);
        // Each option has its own key, and its present state is the default. Both branches are
        // needed because a saved off has to clear an option that is on.
        if (config.ReadOnOff(iCategory, iSection, EnumToStr(option), fOptions.Contains(option)))
            fOptions.Include(option);
        else
            fOptions.Exclude(option);
    }
}

void TPlayerCountdownToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTimeToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kCountdownTypeKey, EnumToStr(fCountdownType));
    for (int i = 0; i < EnumCount<TPlayerCountdownOption>; ++i) {
        const auto option = static_cast<TPlayerCountdownOption>(i);
        // Writes off as well as on, so that the next load does not fall back to the option's
        // default.
        config.WriteOnOff(iCategory, iSection, EnumToStr(option), fOptions.Contains(option));
    }
}

// ---- TBaseTimeToolWindowConfigForm ------------------------------------------

const TBaseTimeToolWindowConfigForm::TClass TBaseTimeToolWindowConfigForm::Class("TBaseTimeToolWindowConfigForm");

int TBaseTimeToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TBaseTimeToolWindowForm>(iObject, 3);
}

TBaseToolWindowConfigForm*
TBaseTimeToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                     TBaseToolWindowForm* iWindow) const {
    return new TBaseTimeToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TBaseTimeToolWindowConfigForm::TBaseTimeToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TBaseToolWindowForm* iWindow)
    : TBaseTextToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    auto* formats = new QWidget;
    auto* layout = new QFormLayout(formats);
    layout->setContentsMargins(0, 0, 0, 0);
    fTimeFormat = new QComboBox;
    fTimeFormat->setObjectName(QStringLiteral("cbTimeFormat"));
    fTimeFormat->setEditable(true);
    for (const char* choice : kTimeFormatChoices)
        fTimeFormat->addItem(QString::fromLatin1(choice));
    layout->addRow(Translated("Time format:"), fTimeFormat);
    fTextFormat = new QLineEdit;
    fTextFormat->setObjectName(QStringLiteral("edTextFormat"));
    layout->addRow(Translated("Text format:"), fTextFormat);
    layout->addRow(QString(), new QLabel(Translated(kTimeFormatNote)));
    AddToAppearance(formats);
    connect(fTextFormat, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    // Connected after the box is filled, since adding the first item already changes its current
    // text.
    connect(fTimeFormat, &QComboBox::currentTextChanged, this, [this] { UpdatePreview(); });
    // The preview shows a running time, so it needs a refresh even when no field changes.
    fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { UpdatePreview(); }); },
                                           kTimeToolWindowInterval);
}

TBaseTimeToolWindowConfigForm::~TBaseTimeToolWindowConfigForm() {
    fTimer.reset();
}

TBaseTimeToolWindowForm* TBaseTimeToolWindowConfigForm::TimeWindow() const {
    return dynamic_cast<TBaseTimeToolWindowForm*>(Window());
}

// Combines the formats as they stand in the fields with the window's live time value, so the
// window itself stays untouched while the user types.
void TBaseTimeToolWindowConfigForm::UpdatePreview() {
    TBaseTimeToolWindowForm* window = TimeWindow();
    if (!window) return;
    std::string text;
    try {
        text = ApplyTextFormat(fTextFormat->text().toStdString(),
                               FormatDateTime(fTimeFormat->currentText().toStdString(), window->GetTimeValue()));
    } catch (const std::exception& e) {
        // A half-typed format can throw, a lone % for example; the message then stands in the
        // preview until the format is valid.
        text = e.what();
    }
    LookEditor()->SetPreviewText(text);
}

void TBaseTimeToolWindowConfigForm::LoadFromObject() {
    TBaseTextToolWindowConfigForm::LoadFromObject();
    if (TBaseTimeToolWindowForm* window = TimeWindow()) {
        fTimeFormat->setCurrentText(Text(window->GetTimeFormat()));
        fTextFormat->setText(Text(window->GetTextFormat()));
    }
    // Needed besides the signals: Qt sends none when the texts set above equal the ones already
    // there, and the preview would keep the panel text loaded by the base.
    UpdatePreview();
}

void TBaseTimeToolWindowConfigForm::SaveToObject() {
    TBaseTextToolWindowConfigForm::SaveToObject();
    if (TBaseTimeToolWindowForm* window = TimeWindow()) {
        window->SetTimeFormat(fTimeFormat->currentText().toStdString());
        window->SetTextFormat(fTextFormat->text().toStdString());
    }
}

// ---- TPlayerCountdownToolWindowConfigForm -----------------------------------

const TPlayerCountdownToolWindowConfigForm::TClass TPlayerCountdownToolWindowConfigForm::Class;

int TPlayerCountdownToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TPlayerCountdownToolWindowForm>(iObject, 4);
}

TBaseToolWindowConfigForm*
TPlayerCountdownToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner,
                                                            const TRef<IInstanceData>& iInstance,
                                                            TBaseToolWindowForm* iWindow) const {
    return new TPlayerCountdownToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TPlayerCountdownToolWindowConfigForm::TPlayerCountdownToolWindowConfigForm(const TClass& iClass,
                                                                           QWidget* iOwner,
                                                                           const TRef<IInstanceData>& iInstance,
                                                                           TBaseToolWindowForm* iWindow)
    : TBaseTimeToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    {
        // The base constructor has already connected this box, so clearing and refilling it would
        // update the preview at each change. The braces end the silence right after the refill.
        const QSignalBlocker quiet(TimeFormatBox());
        TimeFormatBox()->clear();
        for (const char* choice : kDurationFormatChoices)
            TimeFormatBox()->addItem(QString::fromLatin1(choice));
    }
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCountdown"));
    auto* layout = new QVBoxLayout(page);
    auto* typeGroup = new QGroupBox(Translated("Countdown Type"));
    auto* typeLayout = new QVBoxLayout(typeGroup);
    fType = new QListWidget;
    fType->setObjectName(QStringLiteral("lbCountdownType"));
    // Rows are added in the order of the enumeration, so a row number is the type's value;
    // LoadFromObject and SaveToObject rely on it.
    for (int i = 0; i < EnumCount<TPlayerCountdownType>; ++i)
        fType->addItem(Text(EnumToDisplayName(static_cast<TPlayerCountdownType>(i))));
    typeLayout->addWidget(fType);
    layout->addWidget(typeGroup);
    auto* optionsGroup = new QGroupBox(Translated("Options"));
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    fOptions = NewOptionCheckList(optionsGroup, "clbOptions", TPlayerCountdownOptions{});
    optionsLayout->addWidget(fOptions);
    layout->addWidget(optionsGroup);
    // Index 1 puts the page right behind Appearance, which the base placed at 0.
    Pages()->insertTab(1, page, Translated("Countdown"));
}

void TPlayerCountdownToolWindowConfigForm::LoadFromObject() {
    TBaseTimeToolWindowConfigForm::LoadFromObject();
    if (auto* window = dynamic_cast<TPlayerCountdownToolWindowForm*>(Window())) {
        fType->setCurrentRow(window->GetCountdownType());
        OptionsToCheckList(window->GetOptions(), TPlayerCountdownOptions::All(), *fOptions);
    }
}

void TPlayerCountdownToolWindowConfigForm::SaveToObject() {
    TBaseTimeToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TPlayerCountdownToolWindowForm*>(Window())) {
        // The row is -1 when nothing is selected; the window then keeps its type.
        if (fType->currentRow() >= 0)
            window->SetCountdownType(static_cast<TPlayerCountdownType>(fType->currentRow()));
        window->SetOptions(CheckListToOptions(*fOptions, TPlayerCountdownOptions::All()));
    }
}

} // namespace korvandi
