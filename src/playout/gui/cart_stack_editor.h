#pragma once

// The cart stack editor: a small tool window listing the stack of one cart
// (TCartStackTreeView), where the stack is edited by cut, copy, paste and
// drag and drop as in every text playlist view. Each cart window owns one.

#include <memory>

#include "gui/form_base.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

class ICartPlayerControl;
class TVCLMessageQueue;

inline constexpr const char* kCartStackCaption = "Cart Stack";

// The cart's stack as rows "#", "Title", "Artist", "Duration", kept in list
// order; the row of the cart's stack position is bold. It follows the cart
// and repaints on each of its changes.
class TCartStackTreeView final : public TTextPlaylistTreeView {
    Q_OBJECT
public:
    TCartStackTreeView(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart,
                       const TRef<IInstanceData>& iInstance);
    ~TCartStackTreeView() override;

    const TRef<ICartPlayerControl>& Cart() const { return fCart; }
    // The row drawn bold: the cart's stack position, -1 without one.
    int BoldRow() const { return fBoldRow; }

private:
    TRef<ICartPlayerControl> fCart;
    std::unique_ptr<TVCLMessageQueue> fCartQueue;
    int fBoldRow = -1;
};

// The stack editor: a resizable, always-on-top tool window holding the stack
// view above an empty bottom panel. Closing it only hides it.
class TEditCartStackForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;
    TEditCartStackForm(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart,
                       const TRef<IInstanceData>& iInstance);

    TCartStackTreeView* StackView() const { return fView; }

private:
    TCartStackTreeView* fView = nullptr;
};

} // namespace korvandi
