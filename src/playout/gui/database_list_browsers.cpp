/*
 * Fills the read-only lists of two panes from the instance's databases: one shows the playlist
 * stored for a single hour, the other the results of a search. In the hour pane the arrows, date,
 * hour and Refresh go through ShowSlot, which sets the controls, asks the chosen database and puts
 * any failure into a label under the list. In the search pane StartSearch hands the same result
 * list to the databases it asks and keeps their handlers. The handlers' done messages arrive
 * through a queue, and UpdateSearchState derives the button and the enabled controls from the
 * handlers still active. A queue subscription must end before its handler is released, so
 * subscribed handlers are unsubscribed first.
 */
#include "playout/gui/database_list_browsers.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "gui/clipboard.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/text_playlist_view.h"
#include "playout/database_playlist_actions.h"
#include "playout/playback_engine.h"

namespace korvandi {

namespace {

constexpr const char* kPreferences = "preferences";
constexpr int kHoursPerDay = 24;

// Takes the references while the list is bracketed for reading, so the count and the indexes
// belong together; callers then work on the vector after the bracket has ended. Without a database
// list the result is empty. Entries can be null as far as this function is concerned, so callers
// test each one.
std::vector<TRef<IDatabase>> ListedDatabases(IInstanceData& iInstance) {
    std::vector<TRef<IDatabase>> databases;
    if (const TRef<IDatabaseList> list = iInstance.GetDatabases()) {
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i)
            databases.push_back(list->GetItem(i));
    }
    return databases;
}

// "Item0", "Item1" ... of a section up to the first empty value.
std::vector<std::string> ReadNumberedList(IConfiguration& iConfig, const char* iCategory,
                                          const char* iSection) {
    // A gap ends the list: with Item0 = "a", Item1 empty and Item2 = "b" only "a" is returned.
    // Whoever writes such a section must therefore number it from 0 without holes.
    std::vector<std::string> values;
    for (int n = 0;; ++n) {
        std::string value = iConfig.ReadString(iCategory, iSection, fmt::format("Item{}", n), "");
        if (value.empty()) break;
        values.push_back(std::move(value));
    }
    return values;
}

// The bit of a column in the mask of visible columns: a column with value 3 gives 1 << 3 = 8. The
// masks are combined with | and hold 32 bits, so a column value must stay below 32.
constexpr uint32_t ColumnBit(TTextPlaylistColumn iColumn) {
    return 1u << iColumn;
}

// The view of a pane that shows a database's list: read-only, without the
// Time column, the Title column taking what the others leave.
void SetUpListView(TTextPlaylistTreeView& iView, uint32_t iColumns, TTextPlaylistColumn iSortColumn) {
    iView.SetReadOnly(true);
    iView.SetVisibleColumns(iColumns);
    // A stretched last section would compete with Title for the spare width, so it is switched off
    // before Title gets the stretch mode.
    iView.header()->setStretchLastSection(false);
    iView.header()->setSectionResizeMode(tpcTitle, QHeaderView::Stretch);
    iView.sortByColumn(iSortColumn, Qt::AscendingOrder);
}

// Day 0 of a TDateTime is 30 December 1899 and the fraction is the time of day. The floor drops
// the time: 45000.75 becomes day 45000, which is 15 March 2023.
QDate DateOfDay(TDateTime iValue) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(iValue)));
}

// The reverse of DateOfDay for whole days: 15 March 2023 gives 45000.0, midnight. The caller adds
// the hour as a fraction of a day.
TDateTime DayOfDate(const QDate& iDate) {
    return static_cast<double>(QDate(1899, 12, 30).daysTo(iDate));
}

QToolButton* NewToolButton(QWidget* iParent, const char* iName) {
    auto* button = new QToolButton(iParent);
    button->setObjectName(iName);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// ---- Hour playlist pane ---------------------------------------------------------

const TDatabasePlaylistBrowserForm::TClass TDatabasePlaylistBrowserForm::Class;

std::string TDatabasePlaylistBrowserForm::TClass::GetClassDescription() const {
    return _("Database Playlist");
}

TBaseBrowserForm* TDatabasePlaylistBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                               const TRef<IInstanceData>& iInstance) const {
    return new TDatabasePlaylistBrowserForm(iOwner, iCaption, iInstance);
}

// Builds the controls, fills both combos and only then connects their signals. Adding the first
// entry to an empty combo already changes its current index, so connecting earlier would query a
// database for a slot that is not set yet.
TDatabasePlaylistBrowserForm::TDatabasePlaylistBrowserForm(QWidget* iOwner, std::string iCaption,
                                                           const TRef<IInstanceData>& iInstance)
    : TBasePlaylistBrowserForm(Class, iOwner, std::move(iCaption), iInstance,
                               iInstance->GetFactory()->CreatePlaylist()) {
    SetUpListView(*View(),
                  ColumnBit(tpcNumber) | ColumnBit(tpcTitle) | ColumnBit(tpcArtist) | ColumnBit(tpcDuration),
                  tpcNumber);

    auto* controls = new QWidget(this);
    controls->setObjectName("pnlControls");
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    fDatabaseCombo = new QComboBox(controls);
    fDatabaseCombo->setObjectName("cbDatabaseID");
    rows->addWidget(fDatabaseCombo);
    auto* slotRow = new QHBoxLayout;
    slotRow->setSpacing(2);
    fPrevious = NewToolButton(controls, "btnPrevious");
    fPrevious->setArrowType(Qt::LeftArrow);
    fDate = new QDateEdit(controls);
    fDate->setObjectName("dtpPlaylistDate");
    fDate->setCalendarPopup(true);
    UseProgramDateFormat(*fDate, TDateEditFormat::Short);

    fHour = new QComboBox(controls);
    fHour->setObjectName("cbPlaylistHour");
    fNext = NewToolButton(controls, "btnNext");
    fNext->setArrowType(Qt::RightArrow);
    fMenuButton = NewToolButton(controls, "btnMenu");
    // The menu sign: three bars.
    fMenuButton->setText(QString(QChar(0x2261)));
    fMenuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The date with the menu, then the hour between the arrows: the pane is narrow.
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(2);
    dateRow->addWidget(fDate, 1);
    dateRow->addWidget(fMenuButton);
    rows->addLayout(dateRow);
    slotRow->addWidget(fPrevious);
    slotRow->addWidget(fHour, 1);
    slotRow->addWidget(fNext);
    rows->addLayout(slotRow);
    fError = new QLabel(this);
    fError->setObjectName("lblErrorMessage");
    fError->setWordWrap(true);
    fError->hide();
    // The cast is unchecked: the base form has to create its layout as a QVBoxLayout. Index 0 puts
    // the controls above whatever the base form placed there, and the error label goes to the
    // bottom.
    auto* pane = static_cast<QVBoxLayout*>(layout());
    pane->insertWidget(0, controls);
    pane->addWidget(fError);

    fActions = new QMenu(this);
    fActions->setObjectName("mnuActions");
    connect(fActions->addAction(QString::fromStdString(_("Load into playlist"))), &QAction::triggered, this,
            GuardedSlot([this](bool) { LoadIntoPlaylist(); }));
    connect(fActions->addAction(QString::fromStdString(_("Append to playlist"))), &QAction::triggered, this,
            GuardedSlot([this](bool) { AppendToPlaylist(); }));
    fActions->addSeparator();
    connect(fActions->addAction(QString::fromStdString(_("Copy to clipboard"))), &QAction::triggered, this,
            GuardedSlot([this](bool) { CopyToClipboard(); }));

    // One entry per database, or per category of a database with several;
    // a database without categories has none.
    const std::vector<TRef<IDatabase>> databases = ListedDatabases(*iInstance);
    for (const TRef<IDatabase>& database : databases) {
        if (!database) continue;
        const TRef<IStrings> categories = database->GetPlaylistCategories();
        const int count = categories ? categories->GetCount() : 0;
        for (int j = 0; j < count; ++j) {
            std::string text = database->GetCaption();
            if (count > 1)
                text = databases.size() < 2
                           ? categories->GetItem(j)
                           : fmt::format("{} - {}", database->GetCaption(), categories->GetItem(j));
            // The combo row and the index in fDatabases have to stay equal, so both grow together
            // here, with the database repeated for each of its categories. The item data holds the
            // category's index within that database. With A having categories x and y and B having
            // one, the rows read "A - x", "A - y" and "B", fDatabases is A, A, B and the data is
            // 0, 1, 0.
            fDatabaseCombo->addItem(QString::fromStdString(text), j);
            fDatabases.push_back(database);
        }
    }
    if (fDatabaseCombo->count() > 0) fDatabaseCombo->setCurrentIndex(0);
    // The row number is the hour itself, and the text is that fraction of a day in the locale's
    // short time format: row 18 formats 18 / 24 = 0.75, which is six in the evening.
    const std::string hourFormat = LocaleFormatSettings().ShortTimeFormat;
    for (int hour = 0; hour < kHoursPerDay; ++hour)
        fHour->addItem(
            QString::fromStdString(FormatDateTime(hourFormat, hour / static_cast<double>(kHoursPerDay))));

    connect(fDatabaseCombo, &QComboBox::currentIndexChanged, this, GuardedSlot([this](int) {
                if (!fShowing) ShowSlot(fSlot);
            }));
    connect(fDate, &QDateEdit::dateChanged, this, GuardedSlot([this](QDate) { DateOrHourChanged(); }));
    connect(fHour, &QComboBox::currentIndexChanged, this, GuardedSlot([this](int) { DateOrHourChanged(); }));
    connect(fPrevious, &QToolButton::clicked, this, GuardedSlot([this](bool) { StepHour(-1); }));
    connect(fNext, &QToolButton::clicked, this, GuardedSlot([this](bool) { StepHour(1); }));
    connect(fMenuButton, &QToolButton::clicked, this, GuardedSlot([this](bool) {
                fActions->popup(fMenuButton->mapToGlobal(fMenuButton->rect().bottomLeft()));
            }));

    // The instance's hour, as the hour-playlist actions take it.
    fSlot = HourSlotOf(iInstance->FakeNow());
    // The first query waits until control is back in the event loop, so creating the pane does not
    // wait for a database. With the pane as context object, Qt drops the call if the pane is
    // destroyed before then.
    QTimer::singleShot(0, this, GuardedSlot([this] { ShowSlot(fSlot); }));
}

// The one way to change the hour on display. It stores the slot first, so Refresh and a change of
// database repeat the same hour even after a failed query.
void TDatabasePlaylistBrowserForm::ShowSlot(TDateTime iSlot) {
    // Every slot is the start of its hour, taken to the millisecond, so that
    // steps of 1/24 never drift across an hour or across midnight.
    const TDateTime slot = HourSlotOf(iSlot);
    fSlot = slot;
    {
        // setDate and setCurrentIndex emit their change signals at once, and fShowing makes
        // DateOrHourChanged ignore them. Otherwise a step from 23:00 on the 15th to midnight on
        // the 16th would set the date while the hour box still says 23, and that signal would show
        // 23:00 on the 16th. The former value is put back rather than false, so that a nested call
        // does not lift the guard of an outer one.
        const bool wasShowing = std::exchange(fShowing, true);
        fDate->setDate(DateOfDay(slot));
        // For slot 45000.75 this is 0.75 * 24 = 18, row 18. Fractions such as 1/24 are not exact
        // in binary, so the product is rounded; cutting it off could select the hour before. The
        // modulo keeps the row within 0 to 23.
        fHour->setCurrentIndex(static_cast<int>(std::lround((slot - std::floor(slot)) * kHoursPerDay)) %
                               kHoursPerDay);
        fShowing = wasShowing;
    }
    try {
        const int entry = fDatabaseCombo->currentIndex();
        // The current index is -1 when the combo has no entries, which happens if no database
        // offers a category. The list is then simply empty and no error is shown.
        if (entry < 0 || entry >= static_cast<int>(fDatabases.size())) {
            Playlist()->Clear();
        } else {
            const TRef<IPlaylist> hour = fDatabases[static_cast<size_t>(entry)]->GetPlaylist(
                slot, fDatabaseCombo->itemData(entry).toInt());
            // A null answer empties the list without an error, so the entries of the hour shown
            // before never remain under the new date.
            if (hour)
                Playlist()->Assign(hour);
            else
                Playlist()->Clear();
        }
        fError->hide();
    } catch (const std::exception& e) {
        // The list is cleared on failure too, because the date and hour controls already show the
        // new slot. The label stays until a later ShowSlot gets through without an exception.
        Playlist()->Clear();
        fError->setText(QString::fromStdString(fmt::sprintf(_(kDatabaseErrorFormat), e.what())));
        fError->show();
    }
}

// Asks the database again for the slot already on display, which picks up changes made there
// since.
void TDatabasePlaylistBrowserForm::Refresh() {
    ShowSlot(fSlot);
}

// Works on the slot rather than on the controls, so the date follows by itself: 45000 + 23/24 plus
// one hour is 45001.0, midnight of the next day, and one step back from there returns to 23:00.
void TDatabasePlaylistBrowserForm::StepHour(int iHours) {
    ShowSlot(fSlot + iHours / static_cast<double>(kHoursPerDay));
}

// Joins the two controls into one slot: 15 March 2023 and row 18 give 45000 + 18/24 = 45000.75. A
// combo without a current row reports -1, which counts as hour 0.
void TDatabasePlaylistBrowserForm::DateOrHourChanged() {
    if (fShowing) return;
    ShowSlot(DayOfDate(fDate->date()) +
             std::max(0, fHour->currentIndex()) / static_cast<double>(kHoursPerDay));
}

// Hands the whole list of the pane, whatever is selected in it, to the first playback control.
// Without an engine or a playback control nothing happens. The engine is fetched on each call
// instead of being kept.
void TDatabasePlaylistBrowserForm::LoadIntoPlaylist() {
    const TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine || engine->GetPlaybackControlCount() == 0) return;
    engine->GetPlaybackControl(0)->Copy(Playlist(), true);
}

void TDatabasePlaylistBrowserForm::AppendToPlaylist() {
    const TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine || engine->GetPlaybackControlCount() == 0) return;
    engine->GetPlaybackControl(0)->Append(Playlist(), true);
}

// Like the two actions above it takes the complete list of the hour, not the selection in the
// view.
void TDatabasePlaylistBrowserForm::CopyToClipboard() {
    CopyItemsToClipboard(Playlist());
}

// ---- Search pane -------------------------------------------------------------------

namespace {

// The request combo rebuilds its list each time it drops down.
class TRequestCombo final : public QComboBox {
public:
    TRequestCombo(QWidget* iParent, std::function<void()> iOnDropDown)
        : QComboBox(iParent), fOnDropDown(std::move(iOnDropDown)) {}
    // The callback has to run before the base class opens the popup, so that the popup already
    // shows the rebuilt entries.
    void showPopup() override {
        GuardGuiCall(fOnDropDown);
        QComboBox::showPopup();
    }

private:
    std::function<void()> fOnDropDown;
};

} // namespace

const TDatabaseSearchBrowserForm::TClass TDatabaseSearchBrowserForm::Class;

std::string TDatabaseSearchBrowserForm::TClass::GetClassDescription() const {
    return _("Database Search");
}

TBaseBrowserForm* TDatabaseSearchBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                             const TRef<IInstanceData>& iInstance) const {
    return new TDatabaseSearchBrowserForm(iOwner, iCaption, iInstance);
}

// Builds the search controls, reads the stored terms and history, and creates the message queue
// last. The queue's callback ends in UpdateSearchState, which uses the button and both combos, so
// these have to exist by then.
TDatabaseSearchBrowserForm::TDatabaseSearchBrowserForm(QWidget* iOwner, std::string iCaption,
                                                       const TRef<IInstanceData>& iInstance)
    : TBasePlaylistBrowserForm(Class, iOwner, std::move(iCaption), iInstance,
                               iInstance->GetFactory()->CreatePlaylist()) {
    SetUpListView(*View(), ColumnBit(tpcTitle) | ColumnBit(tpcArtist) | ColumnBit(tpcDuration), tpcTitle);
    View()->header()->resizeSection(tpcNumber, 30);

    auto* group = new QGroupBox(QString::fromStdString(_("Search")), this);
    group->setObjectName("gbSearch");
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    fDatabaseCombo = new QComboBox(group);
    fDatabaseCombo->setObjectName("cbDatabaseID");
    rows->addWidget(fDatabaseCombo);
    auto* requestRow = new QHBoxLayout;
    fRequest = new TRequestCombo(group, [this] { RebuildRequestList(); });
    fRequest->setObjectName("cbRequest");
    fRequest->setEditable(true);
    // Qt would otherwise add typed text to the combo on Enter. The entries come only from
    // RebuildRequestList, and StartSearch decides what enters the history.
    fRequest->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo brings a completer of its own. It is removed here so that text is
    // completed only when both the auto-complete and the history option are set.
    fRequest->setCompleter(nullptr);
    fRequest->installEventFilter(this);
    // Key presses go to whichever of the two has the focus, the combo or its line edit, so the
    // filter watches both.
    fRequest->lineEdit()->installEventFilter(this);
    fButton = new QPushButton(QString::fromStdString(_("Go")), group);
    fButton->setObjectName("btnSearch");
    requestRow->addWidget(fRequest, 1);
    requestRow->addWidget(fButton);
    rows->addLayout(requestRow);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, group);

    // This entry has to stay at index 0, which StartSearch reads as no restriction to one
    // database.
    fDatabaseCombo->addItem(QString::fromStdString(_(kAllDatabases)));
    for (const TRef<IDatabase>& database : ListedDatabases(*iInstance))
        if (database) fDatabaseCombo->addItem(QString::fromStdString(database->GetCaption()));
    fDatabaseCombo->setCurrentIndex(0);

    IConfiguration& config = *iInstance->GetConfig();
    fMinChars = config.ReadInteger(kBrowserGuiCategory, kDatabaseSearchSection, "MinChars", 0);
    fTerms = ReadNumberedList(config, kBrowserGuiCategory, kSearchTermsSection);
    if (Options().Contains(boSearchHistory))
        fHistory = ReadNumberedList(config, kPreferences, kSearchHistorySection);
    if (Options().Contains(boSearchAutoComplete) && Options().Contains(boSearchHistory)) {
        // Fills the combo once before its first drop-down, so that there is something to complete
        // from the start. The completer works on the combo's own model and therefore sees later
        // rebuilds without being set again.
        RebuildRequestList();
        auto* completer = new QCompleter(fRequest->model(), fRequest);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::InlineCompletion);
        fRequest->setCompleter(completer);
    }

    connect(fButton, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                if (fSearching)
                    CancelSearch();
                else
                    StartSearch();
            }));
    // An entry chosen from the list searches at once.
    connect(fRequest, &QComboBox::activated, this, GuardedSlot([this](int) { StartSearch(); }));

    fQueue = std::make_unique<TVCLMessageQueue>(iInstance, "TDatabaseSearchBrowserForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    UpdateSearchState();
}

TDatabaseSearchBrowserForm::~TDatabaseSearchBrowserForm() {
    // Without "SearchHistory" the history is empty and the stored one goes.
    GuardBackgroundGuiCall([&] {
        IConfiguration& config = *Instance()->GetConfig();
        // The whole section goes first: writing a shorter history over a longer one would leave
        // the old higher numbers behind, and ReadNumberedList would read them again at the next
        // start.
        config.EraseSection(kPreferences, kSearchHistorySection);
        for (size_t i = 0; i < fHistory.size(); ++i)
            config.WriteString(kPreferences, kSearchHistorySection, fmt::format("Item{}", i), fHistory[i]);
    });
    for (const TRef<IDatabaseSearchHandler>& search : fSearches)
        fQueue->Unsubscribe(search.Get());
    // Releasing a handler ends its search before the result list goes.
    fSearches.clear();
    // The callback of the queue captures this pane, so the queue is released while the members
    // that UpdateSearchState reads still exist.
    fQueue.reset();
}

// Lists the configured terms first, then the history in sorted order, and leaves the text being
// typed as it was. The terms are expanded anew on each call, because variables in them may depend
// on the current time.
void TDatabaseSearchBrowserForm::RebuildRequestList() {
    const TDateTime now = Instance()->FakeNow();
    fExpandedTerms.clear();
    for (const std::string& term : fTerms)
        fExpandedTerms.push_back(ExpandVariables(term, *Instance(), nullptr, now, 0, ""));
    // Sorts a copy: fHistory itself has to stay in order of entry, since StartSearch drops the
    // oldest request from its front.
    std::vector<std::string> history = fHistory;
    std::sort(history.begin(), history.end());
    const QString text = fRequest->currentText();
    fRequest->clear();
    for (const std::string& entry : fExpandedTerms)
        fRequest->addItem(QString::fromStdString(entry));
    for (const std::string& entry : history)
        fRequest->addItem(QString::fromStdString(entry));
    // Refilling an empty combo makes its first entry current and overwrites the edit text. The
    // selection is therefore removed first and the saved text set last, as index -1 clears the
    // text as well.
    fRequest->setCurrentIndex(-1);
    fRequest->setEditText(text);
}

// Checks the request, records it in the history, ends the earlier searches and then starts one
// search per matching database. A request that is too short returns before anything is touched, so
// earlier results stay on display.
void TDatabaseSearchBrowserForm::StartSearch() {
    const std::string request = fRequest->currentText().toStdString();
    // The length is counted in UTF-16 units, not in the UTF-8 bytes of the string: "äb" counts as
    // 2 although it has 3 bytes, so a minimum of 3 rejects it.
    if (static_cast<int>(QString::fromStdString(request).size()) < fMinChars) {
        TMessagePrompt prompt;
        prompt.Text = fmt::sprintf(_(kMinCharsFormat), fMinChars);
        prompt.Type = TPromptType::Information;
        prompt.Buttons = {_("OK")};
        ModalPrompts().ShowMessage(prompt);
        UpdateSearchState();
        return;
    }
    // Neither an expanded term nor a request already in the history is stored again, so a repeated
    // request keeps its old place. When the list is full, the oldest entries go from the front:
    // with a limit of 3, a, b, c followed by d becomes b, c, d.
    if (Options().Contains(boSearchHistory) &&
        std::find(fExpandedTerms.begin(), fExpandedTerms.end(), request) == fExpandedTerms.end() &&
        std::find(fHistory.begin(), fHistory.end(), request) == fHistory.end()) {
        while (static_cast<int>(fHistory.size()) >= kMaxSearchHistory)
            fHistory.erase(fHistory.begin());
        fHistory.push_back(request);
    }
    // The old handlers are released before the list is cleared. Releasing one ends its search, so
    // no late result of the previous request lands in the emptied list.
    for (const TRef<IDatabaseSearchHandler>& search : fSearches)
        fQueue->Unsubscribe(search.Get());
    fSearches.clear();
    Playlist()->Clear();
    const int chosen = fDatabaseCombo->currentIndex();
    const std::vector<TRef<IDatabase>> databases = ListedDatabases(*Instance());
    for (size_t i = 0; i < databases.size(); ++i) {
        const TRef<IDatabase>& database = databases[i];
        // Index 0 of the combo lets each listed database through, any other choice just the one at
        // chosen - 1: choice 2 takes only i == 1.
        if (!database || (chosen != 0 && chosen != static_cast<int>(i) + 1)) continue;
        if (database->GetState() != dsConnected) continue;
        // The try block surrounds a single database, so when one fails the error names it and the
        // loop goes on with the others.
        try {
            const TRef<IDatabaseSearchHandler> search = database->SearchItems(request, Playlist());
            if (!search) continue;
            fQueue->Subscribe(search.Get());
            fSearches.push_back(search);
        } catch (const std::exception& e) {
            ShowErrorMessage(fmt::sprintf(_(kSearchErrorFormat), database->GetCaption(), e.what()));
        }
    }
    fRequest->lineEdit()->selectAll();
    // A search may already have ended before it was subscribed. The state is read from the
    // handlers here and does not depend on a message arriving.
    UpdateSearchState();
}

// Results received so far stay in the list; only the searches end. With no handlers left,
// UpdateSearchState switches the button back to "Go".
void TDatabaseSearchBrowserForm::CancelSearch() {
    for (const TRef<IDatabaseSearchHandler>& search : fSearches)
        fQueue->Unsubscribe(search.Get());
    fSearches.clear();
    UpdateSearchState();
}

void TDatabaseSearchBrowserForm::UpdateSearchState() {
    const bool running =
        std::any_of(fSearches.begin(), fSearches.end(),
                    [](const TRef<IDatabaseSearchHandler>& iSearch) { return iSearch->IsActive(); });
    // Several databases can report one after another. Nothing is touched until the overall state
    // changes, so the button reads "Stop" until the last active search has ended and the focus
    // moves only once.
    if (running == fSearching) return;
    fSearching = running;
    fButton->setText(QString::fromStdString(running ? _("Stop") : _("Go")));
    fDatabaseCombo->setEnabled(!running);
    fRequest->setEnabled(!running);
    // Disabling the combo at the start of a search takes the focus away from it, so it is given
    // back at the end. A hidden pane does not claim it.
    if (!running && fRequest->isVisible()) fRequest->setFocus(Qt::OtherFocusReason);
}

// The base class is not called, so Escape ends the searches and does nothing else to the pane.
void TDatabaseSearchBrowserForm::reject() {
    // Escape, wherever the focus is in the pane.
    GuardGuiCall([this] { CancelSearch(); });
}

void TDatabaseSearchBrowserForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() == kMsgSearchDone) GuardGuiCall([this] { UpdateSearchState(); });
}

bool TDatabaseSearchBrowserForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    if ((iObject == fRequest || iObject == fRequest->lineEdit()) && iEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(iEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GuardGuiCall([this] { StartSearch(); });
            // Returning true consumes the key, so neither the combo nor the surrounding form acts
            // on the same Enter a second time.
            return true;
        }
        if (key == Qt::Key_Escape) {
            GuardGuiCall([this] { CancelSearch(); });
            return true;
        }
    }
    return TBasePlaylistBrowserForm::eventFilter(iObject, iEvent);
}

} // namespace korvandi
