#pragma once

// The list of an item's further cue points (track markers with their title
// and artists, ...): the "Other" tab of every cue editor. The page edits the
// item's own cue data list; Add offers the cue point classes a user may add,
// Edit runs the cue point's dialog, and Import reads the tracks of a CUE sheet.
//
// Times are shown as "hh:nn:ss.zzz" with the hours going on past 23, so a
// point a day or more into a long recording reads as it is stored.

#include <string>

#include "core/base/time_value.h"
#include "gui/list_config_page.h"
#include "gui/persistent_list_tree_view.h"
#include "playlist/items/cue_data.h"

class QAction;
class QMenu;
class QToolButton;

namespace korvandi {

inline constexpr const char* kReplaceTrackMarkersText = "Replace existing track markers?";
inline constexpr const char* kCueSheetFilterName = "Cue Sheet";

// "hh:nn:ss.zzz" of a time in seconds, rounded to milliseconds; hours past 23
// are shown as they are (25:00:00.000), a negative time with a leading "-".
// With iStrip, leading zeros and separators go down to "n:ss.zzz".
std::string FormatCueTime(TTimeValue iSeconds, bool iStrip = false);

// The columns of the cue data view.
enum TCueDataColumn { cdcTime, cdcType, cdcParameter };

class TCueDataTreeView : public TPersistentListTreeView {
    Q_OBJECT
public:
    TCueDataTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);

    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    // By time, whatever the column clicked; ties by the column's text.
    int CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;

protected:
    void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) override;

private:
    // Copies what the row shows from its cue point.
    static void CopyNodeText(TListTreeNode& iNode);
};

class TEditCueDataForm : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    static const TBaseConfigPageForm::TClass Class;

    TEditCueDataForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, bool iRuntime);

    // Shows and edits the list from now on; none detaches the page.
    void SetCueData(const TRef<ICueData>& iCueData);
    TRef<ICueData> GetCueData() const;
    TCueDataTreeView* CueDataView() const { return fView; }

    QToolButton* ImportButton() const { return fImportButton; }
    QAction* ImportAction() const { return fImportAction; }

    // Import is enabled while the page shows a list.
    void alToolbarUpdate() override;
    // Asks for a CUE sheet and imports its tracks.
    void acImportExecute();
    // Imports the tracks of the sheet: asks first whether the track markers
    // already in the list go (and stops on Cancel), then appends the tracks
    // in one update bracket, so the list is never held while the question is
    // open. A sheet that cannot be read raises and leaves the list as it was.
    void ImportCueSheet(const std::string& iFilename);

private:
    TCueDataTreeView* fView = nullptr;
    QToolButton* fImportButton = nullptr;
    QMenu* fImportMenu = nullptr;
    QAction* fImportAction = nullptr;
    QAction* fCueSheetAction = nullptr;
};

} // namespace korvandi
