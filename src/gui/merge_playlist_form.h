#pragma once

// The merge dialog: what changed between a playlist on air and a fresh
// version of the same hour, one row per item with an icon for added,
// deleted and moved items. It only shows the comparison; neither playlist
// changes.

#include <QImage>

#include <vector>

#include "gui/form_base.h"
#include "gui/text_playlist_view.h"
#include "playlist/playlist_comparer.h"

class QWidget;

namespace korvandi {

// The 16-pixel icons of the change kinds, in the order of TPlaylistChangeKind
// (unchanged shows an empty picture). Made once for the program.
const std::vector<QImage>& ChangeKindIcons();

// The text playlist view over a comparer: no number and time columns, the
// change kind's icon beside the title.
class TPlaylistComparerTreeView : public TTextPlaylistTreeView {
    Q_OBJECT
public:
    TPlaylistComparerTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);
    QVariant GetNodeImage(TListTreeNode* iNode, int iColumn) override;
};

class TMergePlaylistForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;
    // Compares iOld with iNew and shows the result.
    TMergePlaylistForm(QWidget* iOwner, const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew,
                       const TRef<IInstanceData>& iInstance);
    ~TMergePlaylistForm() override;

    TPlaylistComparerTreeView* View() const { return fView; }
    QWidget* MainPanel() const { return fMainPanel; }
    QWidget* BottomPanel() const { return fBottomPanel; }

private:
    TRef<IPlaylistComparer> fComparer;
    QWidget* fMainPanel = nullptr;
    QWidget* fBottomPanel = nullptr;
    TPlaylistComparerTreeView* fView = nullptr;
};

} // namespace korvandi
