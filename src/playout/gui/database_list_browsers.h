#pragma once

// Two browser panes that show items of the music databases as read-only
// playlists in the text playlist view:
// - the hour playlist pane ("Database Playlist"): the scheduled playlist of
//   one hour of one database and playlist category, stepped hour by hour,
//   loaded into, appended to or copied from playlist 1 through its menu;
// - the search pane ("Database Search"): a text search in one or all
//   connected databases, the results arriving as the searches deliver them,
//   with predefined requests and a history.
// A double click hands the selected rows to the host (AddPlaylist(0)).
//
// Configuration: "gui"/"DatabaseSearch"/"MinChars" (shortest request);
// "gui"/"SearchTerms"/"Item0", "Item1" ... (predefined requests, with
// placeholders); "preferences"/"SearchHistory"/"Item0" ... (the history,
// written back when the pane closes).
//
// GUI thread; SQL searches fill the result playlist from their own threads
// and say "SEARCH_DONE" through the pane's queue.

#include <memory>
#include <string>
#include <vector>

#include "core/contracts/database_contracts.h"
#include "playout/gui/file_browsers.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace korvandi {

class IBaseMessage;
class TVCLMessageQueue;

inline constexpr const char* kDatabaseErrorFormat = "Error: %s";
inline constexpr const char* kSearchErrorFormat = "Error searching %s: %s";
inline constexpr const char* kMinCharsFormat = "Please enter at least %d characters.";
inline constexpr const char* kAllDatabases = "(All databases)";
inline constexpr const char* kDatabaseSearchSection = "DatabaseSearch";
inline constexpr const char* kSearchTermsSection = "SearchTerms";
inline constexpr const char* kSearchHistorySection = "SearchHistory";
// The history holds at most this many requests, the oldest first.
inline constexpr int kMaxSearchHistory = 21;

class TDatabasePlaylistBrowserForm final : public TBasePlaylistBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TDatabasePlaylistBrowserForm") {}
        std::string GetClassID() const override { return "DatabasePlaylistBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biServer; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // The first hour shown is the instance's current one, once the event
    // loop runs next (a pane made while a desktop loads is made under the
    // engine's lock, which no database read may hold).
    TDatabasePlaylistBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);

    // Shows the hour holding iSlot (the start of that hour becomes the slot).
    void ShowSlot(TDateTime iSlot);
    TDateTime CurrentSlot() const { return fSlot; }
    // Shows the current slot again.
    void Refresh() override;
    void StepHour(int iHours);
    // The menu's commands.
    void LoadIntoPlaylist();
    void AppendToPlaylist();
    void CopyToClipboard();

    QComboBox* DatabaseCombo() const { return fDatabaseCombo; }
    QDateEdit* DateEdit() const { return fDate; }
    QComboBox* HourCombo() const { return fHour; }
    QLabel* ErrorLabel() const { return fError; }
    QMenu* ActionsMenu() const { return fActions; }

private:
    void DateOrHourChanged();

    TDateTime fSlot = 0;
    // Entry k of the combo belongs to database k; the entry's data is the category.
    std::vector<TRef<IDatabase>> fDatabases;
    QComboBox* fDatabaseCombo;
    QDateEdit* fDate;
    QComboBox* fHour;
    QToolButton* fPrevious;
    QToolButton* fNext;
    QToolButton* fMenuButton;
    QMenu* fActions;
    QLabel* fError;
    // Set while ShowSlot moves the controls, so their signals do not come back.
    bool fShowing = false;
};

class TDatabaseSearchBrowserForm final : public TBasePlaylistBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TDatabaseSearchBrowserForm") {}
        std::string GetClassID() const override { return "DatabaseSearchBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biServer; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TDatabaseSearchBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);
    // Writes the history back.
    ~TDatabaseSearchBrowserForm() override;

    void StartSearch();
    void CancelSearch();
    void UpdateSearchState();
    // The request combo's list: the predefined requests expanded, then the
    // history in alphabetical order.
    void RebuildRequestList();

    bool Searching() const { return fSearching; }
    int MinChars() const { return fMinChars; }
    const std::vector<std::string>& History() const { return fHistory; }
    QComboBox* DatabaseCombo() const { return fDatabaseCombo; }
    QComboBox* RequestCombo() const { return fRequest; }
    QPushButton* SearchButton() const { return fButton; }
    // Escape ends the searches.
    void reject() override;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);

    bool fSearching = false;
    int fMinChars = 0;
    std::vector<TRef<IDatabaseSearchHandler>> fSearches;
    std::vector<std::string> fTerms;
    std::vector<std::string> fExpandedTerms;
    std::vector<std::string> fHistory;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    QComboBox* fDatabaseCombo;
    QComboBox* fRequest;
    QPushButton* fButton;
};

} // namespace korvandi
